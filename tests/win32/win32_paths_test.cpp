// Scheme names and paths on Windows: Chinese names become files of that name beside the .exe or
// in the chosen folder, and no name reaches a device, a stream of another file or another folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "board/recognition_scheme.h"
#include "platform/paths.h"
#include "tests/support/scoped_data_folder.h"

namespace pellinor {
namespace {

TEST(Win32SchemeNames, RejectsWhatWindowsWouldNotStoreAsAFileOfThatName) {
  for (const char* name :
       {"CON", "con", "NUL.txt", "Aux", "COM1", "lpt9.dat", "PRN ", "CONIN$", "a:b", "a\\b", "a/b",
        "a*",  "a?",  "a\"b",    "a<b", "a>b",  "a|b",      "a.",   "a ",     "..",  "."}) {
    EXPECT_FALSE(IsValidSchemeName(name)) << name;
  }
  for (const char* name :
       {"象棋方案", "天天象棋 1", "COM", "COM10", "CONSOLE", "nul2", "a.b", ".hidden", "方案.v2"}) {
    EXPECT_TRUE(IsValidSchemeName(name)) << name;
  }
}

TEST(Win32SchemeNames, AChineseNameIsStoredUnderThatNameAndListed) {
  test::ScopedDataFolder data;
  RecognitionScheme scheme{};
  scheme.dx = 40;
  ASSERT_EQ(SaveScheme("中国象棋·方案", scheme), SchemeSaveError::None);
  EXPECT_TRUE(std::filesystem::is_regular_file(data.Path() / Utf8Path("中国象棋·方案")));
  EXPECT_EQ(ListSchemes(), std::vector<std::string>{"中国象棋·方案"});
  RecognitionScheme loaded;
  ASSERT_EQ(LoadScheme("中国象棋·方案", loaded), SchemeLoadError::None);
  EXPECT_EQ(loaded.dx, 40);
}

TEST(Win32Paths, TheDefaultDataFolderIsBesideTheExecutable) {
  SetDataFolder({});
  EXPECT_EQ(DataFolder(), ExecutableDir() / "data");
  EXPECT_TRUE(std::filesystem::exists(ExecutableDir() / "win32_paths_test.exe"));
}

}  // namespace
}  // namespace pellinor
