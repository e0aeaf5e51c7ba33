// The archive that keeps a run's games saved as they go, fed events as a run sends them.

#include "modes/game_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "records/pgn_reader.h"
#include "rules/game_position.h"
#include "rules/notation.h"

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

// A file's text with its lines joined (the PGN writer wraps long lines).
std::string Text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The PGN copy keeps each analysis after its move, whichever comes first, drops those of moves
// taken back, and keeps a new game's analyses to its own file.
TEST(GameArchiveTest, ThePgnCopyKeepsTheAnalysesAsComments) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("pellinor-archive-comments-" + std::to_string(::getpid())) / "棋谱";
  Counter next;
  GameArchive archive(next, folder, "对局");
  const MoveRecord cannon{kRedCannon, 7, 1, 7, 4}, horse{kBlackHorse, 0, 1, 2, 2};
  Analysis first;
  first.depth = 12;
  first.score = {EngineScore::Kind::Centipawns, 35};
  first.pvChinese = {"马８进７", "马二进三"};
  Analysis second = first;
  second.score = {EngineScore::Kind::Centipawns, -20};
  second.pvChinese = {"马二进三"};

  archive.PositionAnalysed(0, 0, first, "");  // the opening's: no move to follow
  archive.MoveRecorded(0, Opening({cannon}), 0);
  archive.PositionAnalysed(0, 1, first, "");
  // The analysis of the second move may come before the move's own event.
  archive.PositionAnalysed(0, 2, second, "");
  archive.MoveRecorded(0, Opening({cannon, horse}), 1);
  archive.PositionAnalysed(0, 2, Analysis{}, "分析引擎出错");  // a failure keeps nothing
  std::filesystem::path pgn = archive.CurrentFile();
  pgn.replace_extension(".pgn");
  EXPECT_EQ(Read(pgn), (std::vector<MoveRecord>{cannon, horse}));
  const std::string cannonText = FormatIccs(cannon), horseText = FormatIccs(horse);
  std::string text = Text(pgn);
  EXPECT_NE(text.find(cannonText + " {+0.35 depth 12 马８进７ 马二进三}"), std::string::npos)
      << text;
  EXPECT_NE(text.find(horseText + " {-0.20 depth 12 马二进三}"), std::string::npos) << text;

  archive.MovesTakenBack(0, 1, Opening({cannon}));
  text = Text(pgn);
  EXPECT_NE(text.find("{+0.35 depth 12"), std::string::npos) << text;
  EXPECT_EQ(text.find("{-0.20"), std::string::npos) << text;
  // The move played again has no analysis until one comes.
  archive.MoveRecorded(0, Opening({cannon, horse}), 1);
  EXPECT_EQ(Text(pgn).find("{-0.20"), std::string::npos);

  archive.NewGameStarted(0, 1, Opening({cannon, horse}));
  archive.MoveRecorded(0, Opening({cannon}), 0);
  archive.PositionAnalysed(1, 1, second, "");
  std::filesystem::path newPgn = archive.CurrentFile();
  newPgn.replace_extension(".pgn");
  ASSERT_NE(newPgn, pgn);
  EXPECT_NE(Text(newPgn).find(cannonText + " {-0.20 depth 12 马二进三}"), std::string::npos)
      << Text(newPgn);
  EXPECT_EQ(Text(pgn).find("{-0.20"), std::string::npos) << Text(pgn);
  EXPECT_EQ(Read(pgn), (std::vector<MoveRecord>{cannon, horse}));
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
