#include "records/pgn_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "records/pgn_reader.h"
#include "rules/fen.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {
namespace {

GamePosition FromFen(const std::string& fen) {
  GamePosition position;
  EXPECT_EQ(ParseFen(fen, position), 0) << fen;
  return position;
}

std::vector<MoveRecord> Moves(GamePosition position, const std::vector<std::string>& iccs) {
  std::vector<MoveRecord> moves;
  for (const std::string& text : iccs) {
    const std::optional<MoveRecord> move = ParseIccs(text, position.board);
    EXPECT_TRUE(move && IsLegalMove(position, *move)) << text;
    moves.push_back(*move);
    position = ApplyMove(position, *move);
  }
  return moves;
}

// A game of `plies` random legal moves (fewer when it ends) from `start`.
std::vector<MoveRecord> RandomGame(GamePosition position, int plies, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<MoveRecord> moves;
  for (int k = 0; k < plies; ++k) {
    const std::vector<MoveRecord> legal = LegalMoves(position);
    if (legal.empty()) break;
    moves.push_back(legal[random() % legal.size()]);
    position = ApplyMove(position, moves.back());
  }
  return moves;
}

TEST(PgnRecordTest, GameFromTheOpening) {
  PgnGameInfo info;
  info.event = "Club match";
  info.date = "2026.12.13";
  info.red = "Red player";
  info.black = "Black player";
  std::string text;
  ASSERT_EQ(PgnRecord({}, Moves({}, {"h2e2", "h9g7", "h0g2"}), info, text), RecordError::None);
  EXPECT_EQ(text,
            "[Event \"Club match\"]\n"
            "[Site \"?\"]\n"
            "[Date \"2026.12.13\"]\n"
            "[Round \"-\"]\n"
            "[White \"Red player\"]\n"
            "[Black \"Black player\"]\n"
            "[Result \"*\"]\n"
            "[Game \"Chinese Chess\"]\n"
            "[Variant \"xiangqi\"]\n"
            "\n"
            "1. h2e2 h9g7 2. h0g2 *\n"
            "\n");
}

TEST(PgnRecordTest, CommentsFollowTheirMovesAndReadBack) {
  PgnGameInfo info;
  info.comments = {"+0.35 depth 9 炮8平5", "", "mate 2 }{ broken\nline"};
  const std::vector<MoveRecord> moves = Moves({}, {"h2e2", "h9g7", "h0g2"});
  std::string text;
  ASSERT_EQ(PgnRecord({}, moves, info, text), RecordError::None);
  EXPECT_NE(text.find("1. h2e2 {+0.35 depth 9 炮8平5} h9g7 2. h0g2 {mate 2    broken line} *"),
            std::string::npos)
      << text;
  PgnGame read;
  std::string error;
  ASSERT_EQ(ParsePgn(text, read, &error), RecordError::None) << error;
  EXPECT_EQ(read.moves, moves);
}

TEST(PgnRecordTest, SetUpPositionAndResults) {
  // A set-up position: SetUp and FEN tags.
  const GamePosition start = FromFen("4k4/9/4P4/9/9/9/9/9/9/3K1R3 w");
  std::string text;
  ASSERT_EQ(PgnRecord(start, Moves(start, {"f0f1"}), {}, text), RecordError::None);
  EXPECT_NE(text.find("[SetUp \"1\"]\n[FEN \"4k4/9/4P4/9/9/9/9/9/9/3K1R3 w - - 0 1\"]\n"),
            std::string::npos);
  // Black, to move, has no legal move left: red has won.
  EXPECT_NE(text.find("[Result \"1-0\"]"), std::string::npos);
  EXPECT_NE(text.find("\n1. f0f1 1-0\n"), std::string::npos);

  GamePosition blackToMove = start;
  blackToMove.sideToMove = Side::Black;
  ASSERT_EQ(PgnRecord(blackToMove, {}, {}, text), RecordError::None);
  EXPECT_NE(text.find("[Result \"1-0\"]"), std::string::npos);
  // Black to move first: its move is numbered "1...".
  GamePosition openingBlack;
  openingBlack.sideToMove = Side::Black;
  ASSERT_EQ(PgnRecord(openingBlack, Moves(openingBlack, {"h9g7", "h2e2"}), {}, text),
            RecordError::None);
  EXPECT_NE(text.find("[FEN \"rheakaehr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RHEAKAEHR b"),
            std::string::npos);
  EXPECT_NE(text.find("\n1... h9g7 2. h2e2 *\n"), std::string::npos);

  PgnGameInfo drawn;
  drawn.result = "1/2-1/2";
  ASSERT_EQ(PgnRecord({}, {}, drawn, text), RecordError::None);
  EXPECT_NE(text.find("[Result \"1/2-1/2\"]"), std::string::npos);
  EXPECT_NE(text.find("\n1/2-1/2\n"), std::string::npos);
}

TEST(PgnRecordTest, BadInputIsRefused) {
  std::string text = "unchanged";
  const MoveRecord cannon{kRedCannon, 7, 7, 7, 4};
  // A move that is not legal where it is made, the wrong side's move, a piece not on its cell.
  EXPECT_EQ(PgnRecord({}, {cannon, cannon}, {}, text), RecordError::BadGame);
  EXPECT_EQ(PgnRecord({}, {{kBlackHorse, 0, 7, 2, 6}}, {}, text), RecordError::BadGame);
  EXPECT_EQ(PgnRecord({}, {{kRedHorse, 7, 7, 7, 4}}, {}, text), RecordError::BadGame);
  EXPECT_EQ(PgnRecord({}, {{kRedCannon, 7, 7, 7, 12}}, {}, text), RecordError::BadGame);
  // A start the rules cannot play from.
  GamePosition noKing;
  noKing.board[CellIndex(9, 4)] = kEmpty;
  EXPECT_EQ(PgnRecord(noKing, {}, {}, text), RecordError::BadGame);
  PgnGameInfo info;
  info.result = "2-0";
  EXPECT_EQ(PgnRecord({}, {}, info, text), RecordError::BadGame);
  EXPECT_EQ(text, "unchanged");
}

TEST(PgnRecordTest, TagValuesCannotBreakOutOfTheirTag) {
  PgnGameInfo info;
  info.event = "A \"quoted\" \\ name";
  info.site = "line\n[Result \"1-0\"]";
  std::string text;
  ASSERT_EQ(PgnRecord({}, {}, info, text), RecordError::None);
  EXPECT_NE(text.find("[Event \"A \\\"quoted\\\" \\\\ name\"]\n"), std::string::npos);
  EXPECT_NE(text.find("[Site \"line [Result \\\"1-0\\\"]\"]\n"), std::string::npos);
  PgnGame game;
  ASSERT_EQ(ParsePgn(text, game), RecordError::None);
  EXPECT_EQ(game.tags["Event"], info.event);
  EXPECT_EQ(game.tags["Site"], "line [Result \"1-0\"]");
  EXPECT_EQ(game.tags["Result"], "*");
}

class WritePgnFileTest : public testing::Test {
 protected:
  WritePgnFileTest() {
    folder = std::filesystem::temp_directory_path() /
             ("pellinor-pgn-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  ~WritePgnFileTest() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
};

TEST_F(WritePgnFileTest, LongGamesReadBackMoveForMove) {
  struct Case {
    const char* fen;
    unsigned seed;
  };
  const Case cases[] = {
      {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w", 1},
      {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w", 2},
      {"r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 b", 3},
  };
  const auto path = folder / "game.pgn";
  std::ofstream(path) << std::string(10000, 'x');  // an older, longer file is replaced
  for (const Case& c : cases) {
    const GamePosition start = FromFen(c.fen);
    const std::vector<MoveRecord> moves = RandomGame(start, 300, c.seed);
    ASSERT_EQ(WritePgnFile(start, moves, path), RecordError::None);
    PgnGame game;
    std::string error;
    ASSERT_EQ(ReadPgnFile(path, game, &error), RecordError::None) << error;
    EXPECT_EQ(game.start, start);
    EXPECT_EQ(game.moves, moves);
    EXPECT_EQ(game.tags["Game"], "Chinese Chess");
    EXPECT_EQ(game.result, game.tags["Result"]);
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 79u) << line;
  }
}

TEST_F(WritePgnFileTest, Failures) {
  const std::vector<MoveRecord> moves = Moves({}, {"h2e2"});
  EXPECT_EQ(WritePgnFile({}, moves, folder / "missing" / "game.pgn"), RecordError::FileFailed);
  EXPECT_EQ(WritePgnFile({}, moves, folder), RecordError::FileFailed);
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(WritePgnFile({}, moves, "/dev/full"), RecordError::FileFailed);
  }
  // Bad input writes nothing.
  const auto path = folder / "bad.pgn";
  EXPECT_EQ(WritePgnFile({}, {moves[0], moves[0]}, path), RecordError::BadGame);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PgnReaderTest, ReadsWhatOtherProgramsWrite) {
  const std::string text =
      "[Event \"Computer Chess Game\"]\n"
      "[Variant \"xiangqi\"]\n"
      "[SetUp \"1\"]\n"
      "[FEN \"rheakaehr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RHEAKAEHR w - - 0 1\"]\n"
      "\n"
      "% an escaped line\n"
      "1.h2e2 {+0.71/14} H9-G7 $1 2. h0g2 (2. b0c2 b9c7) i9h9; a comment\n"
      "3. e2e6+ 1-0\n"
      "[Event \"The next game\"]\n"
      "1. a3a4 *\n";
  PgnGame game;
  std::string error;
  ASSERT_EQ(ParsePgn(text, game, &error), RecordError::None) << error;
  EXPECT_EQ(game.start, GamePosition{});
  std::vector<std::string> moves;
  for (const MoveRecord& move : game.moves) moves.push_back(FormatIccs(move));
  EXPECT_EQ(moves, (std::vector<std::string>{"h2e2", "h9g7", "h0g2", "i9h9", "e2e6"}));
  EXPECT_EQ(game.result, "1-0");
  EXPECT_EQ(game.tags["Event"], "Computer Chess Game");
}

TEST(PgnReaderTest, BadGamesFailWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "no game"},
      {"  \n ", "no game"},
      {"[Event \"x\"\n1. h2e2", "malformed tag"},
      {"[Event x]\n1. h2e2", "malformed tag"},
      {"[FEN \"rnbakabnr/9 w\"]\n1. h2e2", "FEN tag"},
      {"1. h2e3 *", "illegal move h2e3 at ply 1"},
      {"1. h2e2 h2e2 *", "illegal move h2e2 at ply 2"},
      {"1. Che2 Hg7 *", "not an ICCS move: Che2"},
      {"1. h2e2 {never closed", "unterminated comment"},
      {"1. h2e2 (1. b0c2", "unterminated variation"},
  };
  for (const Case& c : cases) {
    PgnGame game;
    std::string error;
    EXPECT_EQ(ParsePgn(c.text, game, &error), RecordError::BadGame) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
  }
  PgnGame game;
  EXPECT_EQ(ReadPgnFile("/nonexistent/game.pgn", game), RecordError::FileFailed);
  EXPECT_EQ(ReadPgnFile(std::filesystem::temp_directory_path(), game), RecordError::FileFailed);
}

}  // namespace
}  // namespace pellinor
