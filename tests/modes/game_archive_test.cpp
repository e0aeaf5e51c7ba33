// The archive that keeps a run's games saved as they go, fed events as a run sends them.

#include "modes/game_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "records/pgn_reader.h"
#include "rules/game_position.h"

namespace pellinor {
namespace {

class Counter : public RunListener {
 public:
  void MoveRecorded(int, const FollowedGame&, std::size_t) override { ++moves; }
  void RunEnded(RunEnd, int) override { ++ends; }
  void EngineStarted(const std::string&, EngineProtocol) override { ++engineEvents; }
  void EngineFailed(const std::string&) override { ++engineEvents; }
  void PositionAnalysed(std::uint32_t, std::size_t, const Analysis&, const std::string&) override {
    ++engineEvents;
  }
  int moves = 0;
  int ends = 0;
  int engineEvents = 0;
};

FollowedGame Opening(std::vector<MoveRecord> moves) {
  return {GamePosition{}.board, std::move(moves), Side::Red};
}

std::vector<MoveRecord> Read(const std::filesystem::path& pgn) {
  PgnGame game;
  std::string error;
  EXPECT_EQ(ReadPgnFile(pgn, game, &error), RecordError::None) << error;
  return game.moves;
}

TEST(GameArchiveTest, KeepsEachGameOfTheRunSavedAsItGoes) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("pellinor-archive-" + std::to_string(::getpid())) / "棋谱";
  Counter next;
  GameArchive archive(next, folder, "XBoard: 象棋/对局*");
  EXPECT_TRUE(archive.CurrentFile().empty());

  const MoveRecord cannon{kRedCannon, 7, 1, 7, 4}, horse{kBlackHorse, 0, 1, 2, 2};
  archive.MoveRecorded(1, Opening({cannon}), 0);  // the live window's game is not archived
  EXPECT_TRUE(archive.CurrentFile().empty());
  archive.MoveRecorded(0, Opening({cannon}), 0);
  archive.MoveRecorded(0, Opening({cannon, horse}), 1);
  const std::filesystem::path first = archive.CurrentFile();
  ASSERT_TRUE(std::filesystem::exists(first)) << first;
  EXPECT_EQ(first.parent_path(), folder);
  EXPECT_NE(first.filename().u8string().find(u8"XBoard_ 象棋_对局_.xqf"), std::u8string::npos);
  std::filesystem::path firstPgn = first;
  EXPECT_EQ(Read(firstPgn.replace_extension(".pgn")), (std::vector<MoveRecord>{cannon, horse}));

  archive.MovesTakenBack(0, 1, Opening({cannon}));
  EXPECT_EQ(Read(firstPgn), (std::vector<MoveRecord>{cannon}));

  // A new game in the same second gets files of its own; the finished one keeps its moves.
  archive.NewGameStarted(0, 1, Opening({cannon, horse}));
  archive.MoveRecorded(0, Opening({horse}), 0);
  const std::filesystem::path second = archive.CurrentFile();
  EXPECT_NE(second, first);
  EXPECT_EQ(Read(firstPgn), (std::vector<MoveRecord>{cannon, horse}));
  EXPECT_TRUE(std::filesystem::exists(second));

  archive.EngineStarted("test-engine", EngineProtocol::Ucci);
  archive.PositionAnalysed(1, 1, Analysis{}, "");
  archive.EngineFailed("引擎没有回应");
  archive.RunEnded(RunEnd::Stopped, -1);
  EXPECT_EQ(next.moves, 4);  // every event handed on
  EXPECT_EQ(next.engineEvents, 3);
  EXPECT_EQ(next.ends, 1);
  std::filesystem::remove_all(folder.parent_path());
}

TEST(GameArchiveTest, FileNamePartsAreSafeAndShort) {
  const struct {
    const char* title;
    const char* part;
  } cases[] = {
      {"", "棋盘"},         {"..", "棋盘"},       {"../../etc/passwd", "_.._etc_passwd"},
      {" 象棋 ", "象棋"},   {"a\tb\nc", "a_b_c"}, {"C:\\games\\x?y", "C__games_x_y"},
      {"\xE4\xB8", "棋盘"},  // a character cut short is dropped
  };
  for (const auto& c : cases) EXPECT_EQ(FileNamePart(c.title), c.part) << c.title;
  EXPECT_EQ(FileNamePart(std::string(60, 'x')), std::string(40, 'x'));
  std::string chinese;
  for (int i = 0; i < 50; ++i) chinese += "象";
  EXPECT_EQ(FileNamePart(chinese).size(), 40u * 3);
}

}  // namespace
}  // namespace pellinor
