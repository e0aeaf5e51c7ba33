/*
 * Tests how schemes are stored as files in the data folder. SaveScheme writes the
 * RecognitionScheme record's bytes as they are, under the given name. LoadScheme reads them back
 * only when the file has exactly kSchemeFileBytes bytes and passes IsUsableScheme, and ListSchemes
 * lists the files of that size. Each fixture points the data folder at a ScopedDataFolder, so
 * tests share no files. Names must pass IsValidSchemeName before any file is touched, and a failed
 * load leaves the caller's record unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "board/recognition_scheme.h"
#include "platform/paths.h"
#include "tests/support/scoped_data_folder.h"

namespace pellinor {
namespace {

namespace fs = std::filesystem;

// Random values within what a usable scheme may hold.
RecognitionScheme RandomScheme(std::uint32_t seed) {
  // Seeded, so the same seed always gives the same scheme. The bad-name test relies on this when
  // it compares against a second RandomScheme(8).
  std::mt19937 random(seed);
  RecognitionScheme scheme;
  // The modulo keeps dx, dy and each coordinate between 0 and their limits, all of which
  // IsUsableScheme accepts.
  scheme.dx = static_cast<std::int32_t>(random() % (kMaxSchemeSpacing + 1));
  scheme.dy = static_cast<std::int32_t>(random() % (kMaxSchemeSpacing + 1));
  for (CellPoint& cell : scheme.cells) {
    cell.x = static_cast<std::int32_t>(random() % (kMaxSchemeCoordinate + 1));
    cell.y = static_cast<std::int32_t>(random() % (kMaxSchemeCoordinate + 1));
  }
  // The mask keeps each word within 24 bits, since larger words make a file count as damaged.
  for (auto& slot : scheme.templates)
    for (std::uint32_t& word : slot) word = random() & 0xFFFFFF;
  return scheme;
}

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A missing file gives an empty vector.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::size_t size, char fill = 'x') {
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
  // Little-endian: byte 0 holds the lowest bits.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool SameBytes(const RecognitionScheme& a, const RecognitionScheme& b) {
  // Compares every byte of the record, so even a partly written record fails.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class SchemeFiles : public ::testing::Test {
 protected:
  test::ScopedDataFolder folder;
};

TEST_F(SchemeFiles, SaveThenLoadGivesTheRecordBackByteForByte) {
  RecognitionScheme saved = RandomScheme(1);
  saved.dx = 57;
  // 0xF02 checks the byte order: it is stored as 02 0F 00 00.
  saved.dy = 0xF02;
  ASSERT_EQ(SaveScheme("天天象棋", saved), SchemeSaveError::None);
  // u8 keeps the name UTF-8 encoded when it becomes a path.
  const std::vector<std::uint8_t> bytes = FileBytes(folder.Path() / u8"天天象棋");
  ASSERT_EQ(bytes.size(), kSchemeFileBytes);
  // Little-endian fields in the record's order.
  EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8)),
            (std::vector<std::uint8_t>{57, 0, 0, 0, 0x02, 0x0F, 0, 0}));
  // cells[0].x follows dx and dy, at byte 8.
  EXPECT_EQ(ReadLe32(bytes.data() + 8), static_cast<std::uint32_t>(saved.cells[0].x));
  // Templates start at 8 + 90 cells × 8 bytes = 728. Each slot is 512 words, or 2048 bytes, so
  // slot 13 starts at 728 + 26624.
  EXPECT_EQ(ReadLe32(bytes.data() + 728 + 2048 * 13), saved.templates[13][0]);
  RecognitionScheme loaded;
  ASSERT_EQ(LoadScheme("天天象棋", loaded), SchemeLoadError::None);
  EXPECT_TRUE(SameBytes(loaded, saved));
}

TEST_F(SchemeFiles, NamesAreUsedAsTheWholeFileName) {
  for (const char* name : {"board.dat", "plain", " spaced name ", "-dash", "...x"}) {
    ASSERT_EQ(SaveScheme(name, RandomScheme(2)), SchemeSaveError::None) << name;
    EXPECT_TRUE(fs::is_regular_file(folder.Path() / name)) << name;
  }
  // Sorted by byte value: space (0x20) comes before '-' (0x2D), which comes before '.' (0x2E),
  // which comes before the letters.
  EXPECT_EQ(ListSchemes(),
            (std::vector<std::string>{" spaced name ", "-dash", "...x", "board.dat", "plain"}));
}

TEST_F(SchemeFiles, SavingReplacesAnExistingScheme) {
  ASSERT_EQ(SaveScheme("one", RandomScheme(3)), SchemeSaveError::None);
  const RecognitionScheme second = RandomScheme(4);
  ASSERT_EQ(SaveScheme("one", second), SchemeSaveError::None);
  RecognitionScheme loaded;
  ASSERT_EQ(LoadScheme("one", loaded), SchemeLoadError::None);
  EXPECT_TRUE(SameBytes(loaded, second));
  EXPECT_EQ(ListSchemes(), std::vector<std::string>{"one"});  // nothing left beside it
  // The folder holds only that one file after the replacement.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST_F(SchemeFiles, OnlyFilesOfExactlyTheSchemeSizeAreListed) {
  WriteFile(folder.Path() / "short", kSchemeFileBytes - 1);
  WriteFile(folder.Path() / "long", kSchemeFileBytes + 1);
  // Listing checks only the size. This file of 'x' bytes has template words above 24 bits and
  // would not load, yet it is listed.
  WriteFile(folder.Path() / "exact", kSchemeFileBytes);
  WriteFile(folder.Path() / "empty", 0);
  fs::create_directory(folder.Path() / "a folder");
  ASSERT_EQ(SaveScheme("saved", RandomScheme(5)), SchemeSaveError::None);
  EXPECT_EQ(ListSchemes(), (std::vector<std::string>{"exact", "saved"}));
}

TEST_F(SchemeFiles, LoadingAnUnusableFileLeavesTheRecordUnchanged) {
  WriteFile(folder.Path() / "short", kSchemeFileBytes - 1);
  WriteFile(folder.Path() / "long", kSchemeFileBytes + 1);
  fs::create_directory(folder.Path() / "a folder");
  const RecognitionScheme before = RandomScheme(6);
  for (const char* name : {"short", "long", "missing", "a folder"}) {
    RecognitionScheme scheme = before;
    // Too short, too long, missing and a folder all fail without touching the record.
    EXPECT_NE(LoadScheme(name, scheme), SchemeLoadError::None) << name;
    EXPECT_TRUE(SameBytes(scheme, before)) << name;
  }
}

// Writes the record's bytes as they are, little-endian as on every machine Pellinor builds for.
void WriteRaw(const fs::path& path, const RecognitionScheme& scheme) {
  // Bypasses SaveScheme, so records that fail IsUsableScheme can be put on disk.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(&scheme), sizeof scheme);
}

TEST_F(SchemeFiles, FilesWithValuesReadingCannotUseAreRefusedAsDamaged) {
  const RecognitionScheme good = RandomScheme(7);
  struct Case {
    const char* what;
    void (*damage)(RecognitionScheme&);
  };
  // 0x01000000 is the smallest word above 24 bits. Word 511 lies past any template's pixels, yet
  // spare words are checked too.
  const Case cases[] = {
      {"a template word above 24 bits",
       [](RecognitionScheme& s) { s.templates[0][0] = 0xFFFF0000; }},
      {"a word of 0x01000000", [](RecognitionScheme& s) { s.templates[13][399] = 0x01000000; }},
      {"a spare word above 24 bits",
       [](RecognitionScheme& s) { s.templates[12][511] = 0x80000000; }},
      {"a negative dx", [](RecognitionScheme& s) { s.dx = -1; }},
      {"a huge dx", [](RecognitionScheme& s) { s.dx = 0x7FFFFFFF; }},
      {"dy beyond any board", [](RecognitionScheme& s) { s.dy = kMaxSchemeSpacing + 1; }},
      {"a negative cell", [](RecognitionScheme& s) { s.cells[45].x = -5; }},
      {"a cell at INT32_MIN", [](RecognitionScheme& s) { s.cells[0].y = INT32_MIN; }},
      {"a cell beyond any image",
       [](RecognitionScheme& s) { s.cells[89].y = kMaxSchemeCoordinate + 1; }},
  };
  for (const Case& c : cases) {
    RecognitionScheme damaged = good;
    // Applies one fault to a copy of the good scheme, so each case holds exactly one fault.
    c.damage(damaged);
    EXPECT_FALSE(IsUsableScheme(damaged)) << c.what;
    WriteRaw(folder.Path() / "damaged", damaged);
    const RecognitionScheme before = RandomScheme(8);
    RecognitionScheme scheme = before;
    // The file has the right size but unusable values, which counts as Damaged, and the record
    // keeps its earlier bytes.
    EXPECT_EQ(LoadScheme("damaged", scheme), SchemeLoadError::Damaged) << c.what;
    EXPECT_TRUE(SameBytes(scheme, before)) << c.what;
  }
  // A wrong size is damage too; a missing file is not.
  WriteFile(folder.Path() / "short", kSchemeFileBytes - 1);
  RecognitionScheme scheme;
  EXPECT_EQ(LoadScheme("short", scheme), SchemeLoadError::Damaged);
  EXPECT_EQ(LoadScheme("missing", scheme), SchemeLoadError::Missing);
  // A name with a path part is refused before any lookup.
  EXPECT_EQ(LoadScheme("../x", scheme), SchemeLoadError::BadName);
}

TEST_F(SchemeFiles, TheLimitsAndTheEmptyBoardsLookAreAccepted) {
  RecognitionScheme edge;  // all zeros: no spacing, no empty board's look
  WriteRaw(folder.Path() / "zeros", edge);
  RecognitionScheme loaded = RandomScheme(9);
  // Zero spacing and cells at 0 lie within the limits, so the all-zero file loads.
  EXPECT_EQ(LoadScheme("zeros", loaded), SchemeLoadError::None);
  EXPECT_TRUE(SameBytes(loaded, edge));

  edge.dx = edge.dy = kMaxSchemeSpacing;
  for (CellPoint& cell : edge.cells) cell = {kMaxSchemeCoordinate, kMaxSchemeCoordinate};
  // 0xFFFFFF is the largest word allowed.
  for (auto& slot : edge.templates) slot.fill(0xFFFFFF);
  // The empty board's look in the spare words of the last four slots: a marker, then bit sets.
  edge.templates[10][400] = 0x454D50;
  ASSERT_EQ(SaveScheme("edge", edge), SchemeSaveError::None);
  EXPECT_EQ(LoadScheme("edge", loaded), SchemeLoadError::None);
  EXPECT_TRUE(SameBytes(loaded, edge));
}

TEST_F(SchemeFiles, BadNamesNeverReachTheFileSystem) {
  // A scheme outside the data folder that a bad name could otherwise reach.
  const fs::path outside = folder.Path() / "outside";
  // A data folder inside the scoped one, with a scheme-sized file next to it that
  // "../outside/victim" would reach.
  fs::create_directory(outside);
  SetDataFolder(folder.Path() / "data");
  fs::create_directory(folder.Path() / "data");
  WriteFile(outside / "victim", kSchemeFileBytes, 'v');
  // Names may be at most 62 UTF-16 units long. 63 'n' fails, and so do 61 'n' plus one four-byte
  // UTF-8 character, because that character takes two UTF-16 units and makes 63. The log's names
  // are refused whatever their case.
  const std::vector<std::string> bad = {
      "",
      ".",
      "..",
      "../outside/victim",
      "a/b",
      "a\\b",
      "/tmp/x",
      std::string("nul\0x", 5),
      "tab\there",
      "line\nbreak",
      "del\x7f",
      "c1\xc2\x85",
      "bad utf-8 \xff",
      "overlong \xc0\xaf",
      std::string(63, 'n'),
      std::string(61, 'n') + "\xf0\x9f\x80\x84",  // 63 UTF-16 units
      "pellinor.log",                             // the log's files
      "Pellinor.LOG.1"};
  for (const std::string& name : bad) {
    EXPECT_FALSE(IsValidSchemeName(name)) << name;
    EXPECT_EQ(SaveScheme(name, RandomScheme(7)), SchemeSaveError::BadName) << name;
    RecognitionScheme scheme = RandomScheme(8);
    EXPECT_EQ(LoadScheme(name, scheme), SchemeLoadError::BadName) << name;
    // Seeding makes RandomScheme(8) equal the record's starting value.
    EXPECT_TRUE(SameBytes(scheme, RandomScheme(8))) << name;
  }
  // No bad name created anything inside the data folder.
  EXPECT_TRUE(fs::is_empty(folder.Path() / "data"));
  EXPECT_EQ(FileBytes(outside / "victim"), std::vector<std::uint8_t>(kSchemeFileBytes, 'v'));
  // 60 'n' plus the two-unit character makes 62 units and is allowed. "pellinor.log.2" passes,
  // although "Pellinor.LOG.1" above does not.
  for (const std::string& name : {std::string(62, 'n'), std::string(60, 'n') + "\xf0\x9f\x80\x84",
                                  std::string("象") + "棋", std::string("pellinor.log.2")}) {
    EXPECT_TRUE(IsValidSchemeName(name)) << name;
  }
  std::string longChinese;
  for (int i = 0; i < 62; ++i) longChinese += "象";
  EXPECT_TRUE(IsValidSchemeName(longChinese));
  // Each "象" is three UTF-8 bytes but one UTF-16 unit, so 62 of them pass even at 186 bytes, and
  // 63 fail.
  EXPECT_FALSE(IsValidSchemeName(longChinese + "棋"));
  EXPECT_EQ(SaveScheme(longChinese, RandomScheme(9)), SchemeSaveError::None);
}

TEST_F(SchemeFiles, SaveFailsWhenTheFolderCannotBeMade) {
  // A regular file stands where the data folder should be, so no folder can be made there.
  WriteFile(folder.Path() / "not a folder", 10);
  SetDataFolder(folder.Path() / "not a folder");
  EXPECT_EQ(SaveScheme("x", RandomScheme(10)), SchemeSaveError::WriteFailed);
  // Without a folder, listing returns nothing.
  EXPECT_TRUE(ListSchemes().empty());
}

TEST_F(SchemeFiles, SaveCreatesTheFolder) {
  // Both levels are missing, and saving creates them.
  SetDataFolder(folder.Path() / "new" / "data");
  ASSERT_EQ(SaveScheme("x", RandomScheme(11)), SchemeSaveError::None);
  EXPECT_EQ(ListSchemes(), std::vector<std::string>{"x"});
}

TEST(DataFolder, DefaultsToDataBesideTheExecutable) {
  // An empty path brings back the default folder.
  SetDataFolder({});
  EXPECT_EQ(DataFolder(), ExecutableDir() / "data");
  // A ScopedDataFolder made afterwards replaces that default.
  test::ScopedDataFolder folder;
  EXPECT_EQ(DataFolder(), folder.Path());
}

}  // namespace
}  // namespace pellinor
