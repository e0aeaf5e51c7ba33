#include "tests/e2e/game_notation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "board/orientation.h"
#include "board/types.h"
#include "records/xqf_writer.h"

namespace pellinor::test {
namespace {

// A whole engine game as XBoard saved it: comments, disambiguation by file (Ece7, Hfg5) and by
// rank (C6g4), pawn captures (ixi3), check and mate marks.
TEST(PgnTest, ReadsAnEngineGameSavedByXBoard) {
  std::string error;
  const auto games = ReadPgnFile(PELLINOR_E2E_DATA_DIR "/xboard_engine_game.pgn", &error);
  ASSERT_TRUE(games) << error;
  ASSERT_EQ(games->size(), 1u);
  const PgnGame& game = games->front();
  EXPECT_EQ(game.tags.at("Result"), "0-1");
  ASSERT_EQ(game.plies.size(), 134u);
  const std::vector<std::pair<std::size_t, std::string>> plies = {
      {1, "g3g4"},    // 1. g4
      {2, "b9c7"},    // 1... Hc7
      {4, "c9e7"},    // 2... Ece7: the elephant of file c, not the one of g9
      {34, "i4i3"},   // 17... ixi3
      {43, "g6g4"},   // 22. C6g4: the cannon of rank 6, not the one on g0
      {106, "f7g5"},  // 53... Hfg5: of the two horses that reach g5, the one of file f
      {134, "g3e3"},  // 67... Re3#
  };
  for (const auto& [number, text] : plies)
    EXPECT_EQ(PlyText(game.plies[number - 1]), text) << number;
}

// A SAN without disambiguation where a second piece could reach the square but is pinned: only
// the legal move is meant.
TEST(PgnTest, ResolvesSanByLegalMovesOnly) {
  std::string error;
  const auto games = ParsePgn("1. Che2 Che7 2. Cxe6+ Ade8 3. Hc2 Cd7 *\n", &error);
  ASSERT_TRUE(games) << error;
  ASSERT_EQ(games->size(), 1u);
  EXPECT_EQ(GameText(games->front().plies), "h2e2 h7e7 e2e6 d9e8 b0c2 b7d7");
}

// "e5" could be the pawn from e4 or the crossed one from d5 stepping sideways: as in chess, a
// pawn move that names no file of departure is the one on the file.
TEST(PgnTest, APawnMoveWithoutAFileStaysOnItsFile) {
  std::string error;
  const auto games = ParsePgn("1. c4 Ra8 2. c5 Ra9 3. cd5 Ri8 4. e4 Ri9 5. e5 *\n", &error);
  ASSERT_TRUE(games) << error;
  EXPECT_EQ(GameText(games->front().plies), "c3c4 a9a8 c4c5 a8a9 c5d5 i9i8 e3e4 i8i9 e4e5");
}

TEST(PgnTest, RejectsSanThatNamesNoOrSeveralMoves) {
  for (const char* text : {"1. Ce2 *", "1. Rb1 *", "1. g4 g4 *"}) {
    std::string error;
    EXPECT_FALSE(ParsePgn(text, &error)) << text;
    EXPECT_NE(error.find("ply"), std::string::npos) << text << ": " << error;
  }
}

TEST(XqfTest, ReadsTheWritersRecordBack) {
  const std::vector<MoveRecord> moves = {
      {kRedCannon, 7, 1, 7, 4},   // b2e2
      {kBlackHorse, 0, 1, 2, 2},  // b9c7
      {kRedHorse, 9, 1, 7, 2},    // b0c2
  };
  std::string error;
  const auto game = ParseXqf(XqfRecord(OpeningPosition(), moves), &error);
  ASSERT_TRUE(game) << error;
  EXPECT_EQ(game->version, 10);
  EXPECT_EQ(game->pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(game->plies), "b2e2 b9c7 b0c2");
  std::vector<Ply> asRecorded;
  for (const MoveRecord& move : moves) asRecorded.push_back(PlyOfMove(move));
  EXPECT_EQ(game->plies, asRecorded);
}

TEST(XqfTest, AGameWithoutMovesEndsAtItsRoot) {
  for (const BoardPosition& start :
       {OpeningPosition(), ToWindowView(OpeningPosition(), Orientation::RedAtTop)}) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("pellinor-no-moves-" + std::to_string(::getpid()) + ".xqf");
    ASSERT_EQ(WriteXqfFile(start, {}, path), RecordError::None);
    std::string error;
    const auto game = ReadXqfFile(path, &error);
    std::error_code ignored;
    EXPECT_EQ(std::filesystem::file_size(path, ignored), 1032u);  // header and root only
    std::filesystem::remove(path, ignored);
    ASSERT_TRUE(game) << error;
    EXPECT_TRUE(game->plies.empty());
    EXPECT_EQ(game->pieceSquares, OpeningPieceSquares());
  }
}

TEST(XqfTest, RejectsWhatIsNoRecord) {
  std::vector<std::uint8_t> bytes = XqfRecord(OpeningPosition(), {{kRedCannon, 7, 1, 7, 4}});
  std::string error;
  EXPECT_FALSE(ParseXqf(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1030), &error));
  bytes[0] = 'P';
  EXPECT_FALSE(ParseXqf(bytes, &error));
  EXPECT_FALSE(ParseXqf({}, &error));
}

TEST(PrintedMoveTest, SplitsTheWindowLabel) {
  const auto plain = ParsePrintedMove("12 7 1 7 4");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->window, "");
  EXPECT_EQ(plain->move, (MoveRecord{12, 7, 1, 7, 4}));
  const auto relayed = ParsePrintedMove("B 1 0 1 2 2");
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->window, "B");
  EXPECT_EQ(PlyText(PlyOfMove(relayed->move)), "b9c7");
  for (const char* line : {"", "A", "C 1 0 1 2 2", "1 2 3 4", "1 2 3 4 5 6", "错误: 请选择窗口！"})
    EXPECT_FALSE(ParsePrintedMove(line)) << line;
}

}  // namespace
}  // namespace pellinor::test
