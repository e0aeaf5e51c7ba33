#include "board/recognition_scheme.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace pellinor {

namespace fs = std::filesystem;

namespace {

// The log's files share the data folder; a scheme of their name would overwrite or be the log.
// Compared without case, as Windows names files.
bool IsLogFileName(std::string_view name) {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      if (c != b[i]) return false;
    }
    return true;
  };
  return same(name, kLogFileName) || same(name, kOldLogFileName);
}

constexpr std::size_t kMaxNameUnits = 62;  // UTF-16 units, as the dialogs count them

bool IsControl(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

#ifdef _WIN32
// Windows file names cannot hold these characters (':' would name a stream of another file), and
// a name that starts with a device name ("CON", "NUL.txt", "com1") opens the device, not a file.
bool IsWindowsFileName(const std::string& name) {
  if (name.find_first_of("<>:\"|?*") != std::string::npos) return false;
  if (name.back() == '.' || name.back() == ' ') return false;  // Windows drops them silently
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return false;
  const bool numbered = stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT"));
  return !(numbered && stem[3] >= '0' && stem[3] <= '9');
}
#endif

fs::path PathFromUtf8(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path SchemePath(const std::string& name) {
  return DataFolder() / PathFromUtf8(name);
}

// The file holds the record's 32-bit fields little-endian, in order and without padding.
void SwapToLittleEndian(RecognitionScheme& scheme) {
  if constexpr (std::endian::native == std::endian::big) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&scheme);
    for (std::size_t i = 0; i < sizeof scheme; i += 4) {
      std::swap(bytes[i], bytes[i + 3]);
      std::swap(bytes[i + 1], bytes[i + 2]);
    }
  }
}

}  // namespace

std::int32_t TemplateHalfWidth(const RecognitionScheme& scheme) {
  return std::min(scheme.dx / 4, 10);
}

std::int32_t TemplateHalfHeight(const RecognitionScheme& scheme) {
  return std::min(scheme.dy / 4, 10);
}

bool IsValidSchemeName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (IsLogFileName(name)) return false;
  std::size_t units = 0;
  for (std::string_view rest = name; !rest.empty();) {
    char32_t point = 0;
    const std::size_t length = DecodeUtf8(rest, point);
    if (length == 0 || IsControl(point) || point == U'/' || point == U'\\') return false;
    units += point > 0xFFFF ? 2 : 1;
    rest.remove_prefix(length);
  }
#ifdef _WIN32
  if (!IsWindowsFileName(name)) return false;
#endif
  return units <= kMaxNameUnits;
}

std::filesystem::path SchemeFilePath(const std::string& name) {
  return SchemePath(name);
}

std::vector<std::string> ListSchemes() {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(DataFolder(), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code fileError;
    if (!it->is_regular_file(fileError)) continue;
    if (it->file_size(fileError) != kSchemeFileBytes || fileError) continue;
    std::string name = Utf8FromPath(it->path().filename());
    if (IsValidSchemeName(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsUsableScheme(const RecognitionScheme& scheme) {
  auto spacing = [](std::int32_t d) { return d >= 0 && d <= kMaxSchemeSpacing; };
  auto coordinate = [](std::int32_t c) { return c >= 0 && c <= kMaxSchemeCoordinate; };
  if (!spacing(scheme.dx) || !spacing(scheme.dy)) return false;
  for (const CellPoint& cell : scheme.cells)
    if (!coordinate(cell.x) || !coordinate(cell.y)) return false;
  for (const auto& slot : scheme.templates)
    for (std::uint32_t word : slot)
      if (word > 0xFFFFFF) return false;
  return true;
}

SchemeLoadError LoadScheme(const std::string& name, RecognitionScheme& scheme) {
  auto fail = [&name](SchemeLoadError reason) {
    PELLINOR_LOG(Warning) << "scheme '" << name << "' not loaded: "
                          << (reason == SchemeLoadError::BadName   ? "not a valid name"
                              : reason == SchemeLoadError::Missing ? "no such file"
                                                                   : "the file is damaged");
    return reason;
  };
  if (!IsValidSchemeName(name)) return fail(SchemeLoadError::BadName);
  std::ifstream file(SchemePath(name), std::ios::binary);
  if (!file) return fail(SchemeLoadError::Missing);
  RecognitionScheme loaded;
  file.read(reinterpret_cast<char*>(&loaded), sizeof loaded);
  if (file.gcount() != static_cast<std::streamsize>(sizeof loaded))
    return fail(SchemeLoadError::Damaged);
  if (file.peek() != std::ifstream::traits_type::eof()) return fail(SchemeLoadError::Damaged);
  SwapToLittleEndian(loaded);
  if (!IsUsableScheme(loaded)) return fail(SchemeLoadError::Damaged);
  scheme = loaded;
  return SchemeLoadError::None;
}

SchemeSaveError SaveScheme(const std::string& name, const RecognitionScheme& scheme) {
  if (!IsValidSchemeName(name)) return SchemeSaveError::BadName;
  const fs::path folder = DataFolder();
  std::error_code error;
  fs::create_directories(folder, error);
  // Written beside the target and renamed over it, so a failed write never destroys the scheme
  // that was there.
  const fs::path target = folder / PathFromUtf8(name);
  const fs::path partial = folder / PathFromUtf8("." + name + ".saving");
  RecognitionScheme stored = scheme;
  SwapToLittleEndian(stored);
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(&stored), sizeof stored);
    file.close();
    if (!file) {
      PELLINOR_LOG(Error) << "scheme '" << name << "' not saved: cannot write "
                          << Utf8FromPath(partial);
      fs::remove(partial, error);
      return SchemeSaveError::WriteFailed;
    }
  }
  fs::rename(partial, target, error);
  if (error) {
    PELLINOR_LOG(Error) << "scheme '" << name << "' not saved: cannot rename "
                        << Utf8FromPath(partial) << ": " << error.message();
    std::error_code ignored;
    fs::remove(partial, ignored);
    return SchemeSaveError::WriteFailed;
  }
  return SchemeSaveError::None;
}

}  // namespace pellinor
