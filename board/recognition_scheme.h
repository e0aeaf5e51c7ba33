#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board/cell_table.h"

namespace pellinor {

constexpr int kTemplateSlotWords = 512;
constexpr std::size_t kSchemeFileBytes = 29400;

// What was learned about one program's board drawing; byte for byte the content of a scheme file
// (all fields signed 32-bit little-endian).
struct RecognitionScheme {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  CellTable cells{};  // relative to the board window's top-left corner
  std::array<std::array<std::uint32_t, kTemplateSlotWords>, 14> templates{};
};
static_assert(sizeof(RecognitionScheme) == kSchemeFileBytes);

// Template half sizes for the spacings: min(d / 4, 10).
std::int32_t TemplateHalfWidth(const RecognitionScheme& scheme);
std::int32_t TemplateHalfHeight(const RecognitionScheme& scheme);

// The folder that holds the scheme files: data/ beside the executable, or
// $XDG_DATA_HOME/pellinor/data where that cannot be created.
std::filesystem::path DataFolder();
// Tests and tools may point the data folder elsewhere; an empty path restores the default.
void SetDataFolder(const std::filesystem::path& folder);

// True when the name may become a file name in the data folder.
bool IsValidSchemeName(const std::string& name);

// The names of the files in the data folder that are schemes (exactly 29,400 bytes), sorted.
std::vector<std::string> ListSchemes();

// 0 when the record was read whole; -1 (record unchanged) for a bad name or a missing, short or
// longer file.
std::int32_t LoadScheme(const std::string& name, RecognitionScheme& scheme);
// 0 when the file was written whole; -1 for a bad name or a failed write.
std::int32_t SaveScheme(const std::string& name, const RecognitionScheme& scheme);

// Learns the spacings, the 14 templates and the cell table (in image coordinates) from a 24-bit
// image of the opening position (black at the top). False, with the record unchanged, when no
// valid grid is found or a sample block leaves the image.
bool LearnSchemeFromImage(const CapturedImage& image, RecognitionScheme& scheme);

// Learns a scheme from a window showing the opening position (black at the top) and saves it.
// 0 on success; -1 (record unchanged, no file written) when no valid grid was found or a sample
// block leaves the image; -2 (record unchanged) when the scheme file could not be written.
std::int32_t LearnScheme(WindowSystem& system, WindowHandle window, RecognitionScheme& scheme,
                         const std::string& name);

// Learning attempts per request, and the smallest grid spacing that counts as learned.
constexpr int kLearnAttempts = 10;
constexpr std::int32_t kMinLearnedSpacing = 10;

// LearnScheme up to kLearnAttempts times, until both spacings are at least kMinLearnedSpacing.
// 0 when learned; -1 when not; -2 as soon as the scheme file could not be written.
std::int32_t LearnSchemeWithRetries(WindowSystem& system, WindowHandle window,
                                    RecognitionScheme& scheme, const std::string& name);

}  // namespace pellinor
