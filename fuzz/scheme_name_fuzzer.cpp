// Scheme names as users type them and as they come from the data folder: any bytes, and names
// built from dots, slashes, backslashes, control characters, Chinese and astral characters.
// - A name the checks accept names one file directly in the data folder, with exactly that name:
//   a scheme saved under it loads back the same and is listed under that name.
// - A name they refuse is refused by loading and saving, which leave the folder empty.

#include <cstring>
#include <string>

#include "board/recognition_scheme.h"
#include "fuzz/fuzz_folder.h"
#include "fuzz/fuzz_input.h"
#include "platform/paths.h"

namespace {

using namespace pellinor;

std::string Name(fuzz::Input& in) {
  if (in.Byte() & 1) return std::string(reinterpret_cast<const char*>(in.Rest()), in.Left());
  const char* parts[] = {".",
                         "..",
                         "/",
                         "\\",
                         "a",
                         "\xE4\xB8\xAD",  // 中
                         "\xF0\x9F\x98\x80",
                         "\x7F",
                         "\n",
                         " ",
                         "pellinor.log",
                         "\xC2\x85",
                         "C:",
                         ":",
                         "\xED\xA0\x80",
                         "\xC0\xAF"};
  std::string name;
  for (int n = in.Range(0, 70); n > 0; --n) name += parts[in.Byte() % 16];
  return name;
}

bool Empty(const std::filesystem::path& folder) {
  return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& folder = fuzz::DataFolderForRun("scheme-name-fuzz");
  fuzz::Input in(data, size);
  const std::string name = Name(in);
  RecognitionScheme scheme;
  scheme.dx = in.Range(0, kMaxSchemeSpacing);
  scheme.cells[in.Range(0, kCells - 1)].x = in.Range(0, kMaxSchemeCoordinate);
  RecognitionScheme loaded;
  if (!IsValidSchemeName(name)) {
    if (LoadScheme(name, loaded) != SchemeLoadError::BadName) __builtin_trap();
    if (SaveScheme(name, scheme) != SchemeSaveError::BadName || !Empty(folder)) __builtin_trap();
    return 0;
  }
  const std::filesystem::path path = SchemeFilePath(name);
  if (path.parent_path() != folder || path.filename() != Utf8Path(name)) __builtin_trap();
  const std::u8string file = path.filename().u8string();
  if (std::string(file.begin(), file.end()) != name) __builtin_trap();
  if (SaveScheme(name, scheme) != SchemeSaveError::None) __builtin_trap();
  if (LoadScheme(name, loaded) != SchemeLoadError::None ||
      std::memcmp(&loaded, &scheme, sizeof scheme) != 0)
    __builtin_trap();
  if (ListSchemes() != std::vector<std::string>{name}) __builtin_trap();
  std::filesystem::remove(path);
  if (!Empty(folder)) __builtin_trap();  // no partial file left
  return 0;
}
