#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board/types.h"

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

// Scheme files live in the data folder (DataFolder in platform/paths.h), one file per scheme named
// after it.

// True when the name may become a file name in the data folder: well-formed UTF-8 of 1 to 62
// UTF-16 units (as the dialogs count characters), no control character, no slash or backslash,
// and neither "." nor "..", nor the name of the log's files (kLogFileName, any case).
bool IsValidSchemeName(const std::string& name);

// The file of a scheme with a valid name (IsValidSchemeName): its name in the data folder.
std::filesystem::path SchemeFilePath(const std::string& name);

// The names of the files in the data folder that are schemes (exactly 29,400 bytes), sorted.
std::vector<std::string> ListSchemes();

// The largest spacing and cell coordinate a scheme may hold: a board of 9 × 10 lines inside the
// largest image.
constexpr std::int32_t kMaxSchemeSpacing = 4095;
constexpr std::int32_t kMaxSchemeCoordinate = 32767;

// True when reading can use the record safely: spacings of 0 to kMaxSchemeSpacing, cells with
// coordinates of 0 to kMaxSchemeCoordinate, and every template word a 24-bit pixel word.
bool IsUsableScheme(const RecognitionScheme& scheme);

// Why a scheme could not be loaded; None when it was.
enum class SchemeLoadError : std::uint8_t {
  None,
  BadName,  // not a valid scheme name
  Missing,  // no such file, or it cannot be opened
  Damaged,  // the file is not 29,400 bytes or holds values reading cannot use
};

// Reads the scheme file `name` whole into `scheme`, which stays unchanged on any failure: a bad
// name, a missing, short or longer file, or a file with values reading cannot use (see
// IsUsableScheme).
SchemeLoadError LoadScheme(const std::string& name, RecognitionScheme& scheme);

// Why a scheme could not be saved; None when its file was written whole.
enum class SchemeSaveError : std::uint8_t {
  None,
  BadName,      // not a valid scheme name
  WriteFailed,  // the data folder or the file could not be made or written
};

// Writes the scheme file `name`; a failed write leaves the scheme that was there.
SchemeSaveError SaveScheme(const std::string& name, const RecognitionScheme& scheme);

}  // namespace pellinor
