// The protocol text: moves in both rank forms, position commands, info lines and scores.

#include "engines/engine_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "rules/fen.h"
#include "rules/legal_moves.h"

namespace pellinor {
namespace {

// The piece comes from the board's from-cell, and no legality check is made (e5e6 moves an empty
// cell, giving kEmpty). For Zero, row = 9 − rank; for One, row = 10 − rank. For example, "h2e2"
// gives column 7, row 7 → column 4, row 7, and "b10c8" gives column 1, row 0 → column 2, row 2.
TEST(EngineMoves, BothRankFormsNameTheSameCells) {
  const BoardPosition board = OpeningPosition();
  struct Case {
    const char* text;
    RankBase ranks;
    MoveRecord move;
  };
  const Case cases[] = {
      {"h2e2", RankBase::Zero, {kRedCannon, 7, 7, 7, 4}},
      {"h3e3", RankBase::One, {kRedCannon, 7, 7, 7, 4}},
      {"b9c7", RankBase::Zero, {kBlackHorse, 0, 1, 2, 2}},
      {"b10c8", RankBase::One, {kBlackHorse, 0, 1, 2, 2}},
      {"a0a1", RankBase::Zero, {kRedRook, 9, 0, 8, 0}},
      {"a1a2", RankBase::One, {kRedRook, 9, 0, 8, 0}},
      {"e5e6", RankBase::Zero, {kEmpty, 4, 4, 3, 4}},
  };
  for (const Case& c : cases) {
    const std::optional<MoveRecord> move = ParseEngineMove(c.text, board, c.ranks);
    ASSERT_TRUE(move) << c.text;
    EXPECT_EQ(*move, c.move) << c.text;
    EXPECT_EQ(FormatEngineMove(c.move, c.ranks), c.text);
  }
  // Rejected: input that is too short or too long, the file letter j, rank 10 in the 0..9 form,
  // rank 11, a negative rank, trailing text, "(none)", "0000" and capital letters.
  for (const char* bad :
       {"", "h2", "h2e", "j2e2", "h2e10", "a11a1", "a0a-1", "h2e2x", "(none)", "0000", "H2E2"})
    EXPECT_FALSE(ParseEngineMove(bad, board, RankBase::Zero)) << bad;
  EXPECT_FALSE(ParseEngineMove("a0a1", board, RankBase::One)) << "rank 0 in 1..10 form";
}

TEST(EngineMoves, PositionCommandCarriesTheStartAndEveryMove) {
  // A default GamePosition is the opening. The "moves" part is added only when there are moves,
  // and each move is written in the requested rank form: {kBlackHorse, 0, 7, 2, 6} becomes h9g7 in
  // the Zero form and h10g8 in the One form.
  const GamePosition start;
  const std::vector<MoveRecord> moves = {{kRedCannon, 7, 7, 7, 4}, {kBlackHorse, 0, 7, 2, 6}};
  EXPECT_EQ(FormatPositionCommand(start, moves, RankBase::Zero),
            std::string("position fen ") + kOpeningFen + " - - 0 1 moves h2e2 h9g7");
  EXPECT_EQ(FormatPositionCommand(start, moves, RankBase::One),
            std::string("position fen ") + kOpeningFen + " - - 0 1 moves h3e3 h10g8");
  EXPECT_EQ(FormatPositionCommand(start, {}, RankBase::Zero),
            std::string("position fen ") + kOpeningFen + " - - 0 1");
}

// Scores are turned to Red's side. With Black to move, "cp 28" becomes −28 and "mate −2" becomes
// mate 2 for Red. The pv keeps moves only up to the first illegal one: a0a5 is blocked by Red's
// own pawn on a3, so two moves stay. Lines with multipv 2, info strings, currmove and bestmove are
// not taken, and the Analysis keeps its defaults.
TEST(EngineInfo, ScoresTurnToRedsSideAndTheLineKeepsItsLegalPrefix) {
  const GamePosition red;
  GamePosition black = red;
  black = ApplyMove(black, {kRedCannon, 7, 7, 7, 4});
  using Kind = EngineScore::Kind;
  struct Case {
    const char* line;
    const GamePosition* position;
    RankBase ranks;
    bool taken;
    std::int32_t depth;
    EngineScore score;
    std::size_t pvLength;
  };
  const Case cases[] = {
      {"info depth 8 seldepth 9 multipv 1 score cp 28 nodes 1 pv h3e3 h10g8",
       &red,
       RankBase::One,
       true,
       8,
       {Kind::Centipawns, 28},
       2},
      {"info depth 8 score cp 28 pv b10c8 h1g3",
       &black,
       RankBase::One,
       true,
       8,
       {Kind::Centipawns, -28},
       2},
      {"info depth 3 score mate 2 pv h3e3", &red, RankBase::One, true, 3, {Kind::Mate, 2}, 1},
      {"info depth 3 score mate -2 pv b10c8", &black, RankBase::One, true, 3, {Kind::Mate, 2}, 1},
      // UCCI: a bare score.
      {"info depth 6 score 57 pv h2e2 h9g7",
       &red,
       RankBase::Zero,
       true,
       6,
       {Kind::Centipawns, 57},
       2},
      // An illegal third move ends the line there; an unreadable one too.
      {"info depth 4 score cp 10 pv h2e2 h9g7 a0a5 b0c2",
       &red,
       RankBase::Zero,
       true,
       4,
       {Kind::Centipawns, 10},
       2},
      {"info depth 4 score cp 10 pv h2e2 zz h9g7",
       &red,
       RankBase::Zero,
       true,
       4,
       {Kind::Centipawns, 10},
       1},
      // The lowest int32 has no negation: taken as one above it (a fuzzer's reproducer).
      {"info depth 1 score cp -2147483648",
       &black,
       RankBase::Zero,
       true,
       1,
       {Kind::Centipawns, 2147483647},
       0},
      {"info depth 1 score cp -2147483648",
       &red,
       RankBase::Zero,
       true,
       1,
       {Kind::Centipawns, -2147483647},
       0},
      {"info depth 5 multipv 2 score cp 99 pv b2e2", &red, RankBase::Zero, false, 0, {}, 0},
      {"info string NNUE evaluation enabled", &red, RankBase::Zero, false, 0, {}, 0},
      {"info depth 9 currmove h2e2 currmovenumber 1", &red, RankBase::Zero, false, 0, {}, 0},
      {"bestmove h2e2", &red, RankBase::Zero, false, 0, {}, 0},
  };
  for (const Case& c : cases) {
    Analysis analysis;
    EXPECT_EQ(ParseInfoLine(c.line, *c.position, c.ranks, analysis), c.taken) << c.line;
    EXPECT_EQ(analysis.depth, c.depth) << c.line;
    EXPECT_EQ(analysis.score, c.score) << c.line;
    EXPECT_EQ(analysis.pv.size(), c.pvLength) << c.line;
  }
}

// DescribeLine fills pvChinese from the pv already parsed. The expected strings show Red's moves
// with Chinese numerals and Black's with full-width digits.
TEST(EngineInfo, TheBestLineReadsInChineseNotation) {
  Analysis analysis;
  ASSERT_TRUE(ParseInfoLine("info depth 2 score 30 pv h2e2 h9g7 h0g2", GamePosition(),
                            RankBase::Zero, analysis));
  DescribeLine(GamePosition(), analysis);
  EXPECT_EQ(analysis.pvChinese, (std::vector<std::string>{"炮二平五", "马８进７", "马二进三"}));
}

TEST(EngineInfo, ScoresPrintInPawnsOrAsMate) {
  using Kind = EngineScore::Kind;
  EXPECT_EQ(FormatScore({Kind::Centipawns, 35}), "+0.35");
  EXPECT_EQ(FormatScore({Kind::Centipawns, -120}), "-1.20");
  EXPECT_EQ(FormatScore({Kind::Centipawns, 0}), "+0.00");
  // INT32_MIN prints without being negated, so formatting itself cannot overflow.
  EXPECT_EQ(FormatScore({Kind::Centipawns, INT32_MIN}), "-21474836.48");
  EXPECT_EQ(FormatScore({Kind::Mate, 3}), "mate 3");
  EXPECT_EQ(FormatScore({Kind::Mate, -2}), "mate -2");
  // A default score has no kind and prints as an empty string.
  EXPECT_EQ(FormatScore({}), "");
}

}  // namespace
}  // namespace pellinor
