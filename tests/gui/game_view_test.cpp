// What the dialogs show without Qt: the followed game as numbered lines and the status line of a
// watched window.

#include <gtest/gtest.h>

#include "ui/common/board_diagram.h"
#include "ui/common/game_view.h"

#include "rules/fen.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

constexpr MoveRecord kCannonToCentre{kRedCannon, 7, 7, 7, 4};  // h2e2 炮二平五
constexpr MoveRecord kHorseOut{kBlackHorse, 0, 7, 2, 6};       // h9g7 马８进７
constexpr MoveRecord kRedHorseOut{kRedHorse, 9, 7, 7, 6};      // h0g2 马二进三
constexpr MoveRecord kRookAcross{kBlackRook, 0, 8, 0, 7};      // i9h9 车９平８
constexpr MoveRecord kCannonTakes{kRedCannon, 7, 4, 3, 4};     // e2e6 炮五进四

FollowedGame Game(std::vector<MoveRecord> moves, Side firstMover = Side::Red) {
  FollowedGame game;
  game.startPosition = OpeningPosition();
  game.moves = std::move(moves);
  game.firstMover = firstMover;
  return game;
}

TEST(GameViewTest, GameLinesNumberRoundsInEitherNotation) {
  const FollowedGame game =
      Game({kCannonToCentre, kHorseOut, kRedHorseOut, kRookAcross, kCannonTakes});
  EXPECT_EQ(GameLines(game, MoveNotation::Chinese),
            (std::vector<std::string>{"1. 炮二平五\u3000马８进７", "2. 马二进三\u3000车９平８",
                                      "3. 炮五进四"}));
  EXPECT_EQ(GameLines(game, MoveNotation::Iccs),
            (std::vector<std::string>{"1. h2e2  h9g7", "2. h0g2  i9h9", "3. e2e6"}));
  EXPECT_EQ(GameText(game, MoveNotation::Iccs), "1. h2e2  h9g7\n2. h0g2  i9h9\n3. e2e6\n");
  EXPECT_TRUE(GameLines(Game({}), MoveNotation::Chinese).empty());
  EXPECT_EQ(GameText(Game({}), MoveNotation::Chinese), "");
}

TEST(GameViewTest, AGameBlackBeginsLeavesRedsFirstHalfEmpty) {
  const FollowedGame game = Game({kHorseOut, kCannonToCentre, kRookAcross}, Side::Black);
  EXPECT_EQ(GameLines(game, MoveNotation::Chinese),
            (std::vector<std::string>{"1. ……\u3000马８进７", "2. 炮二平五\u3000车９平８"}));
}

// Moves worked out from the position found when following began are marked, and a note says how
// many; the clipboard's text stays plain.
TEST(GameViewTest, ReconstructedMovesAreMarked) {
  FollowedGame game = Game({kCannonToCentre, kHorseOut, kRedHorseOut, kRookAcross});
  game.reconstructed = 3;
  EXPECT_EQ(
      GamePanelLines(game, MoveNotation::Chinese),
      (std::vector<std::string>{"※ 为推算：跟踪开始前已走的 3 着", "1. ※炮二平五\u3000※马８进７",
                                "2. ※马二进三\u3000车９平８"}));
  EXPECT_EQ(GameText(game, MoveNotation::Iccs), "1. h2e2  h9g7\n2. h0g2  i9h9\n");
  // After a takeback below the mark, only the moves left count.
  game.moves.resize(1);
  EXPECT_EQ(GamePanelLines(game, MoveNotation::Iccs).front(), "※ 为推算：跟踪开始前已走的 1 着");
  game.reconstructed = 0;
  EXPECT_EQ(GamePanelLines(game, MoveNotation::Iccs), GameLines(game, MoveNotation::Iccs));
}

TEST(GameViewTest, TheDiagramShowsThePositionAfterTheLastMoveAndMarksIt) {
  EXPECT_FALSE(DiagramOf(FollowedGame{}).known);
  EXPECT_EQ(DiagramOf(FollowedGame{}).board, FollowedGame::EmptyBoard());

  const BoardDiagram opening = DiagramOf(Game({}));
  EXPECT_TRUE(opening.known);
  EXPECT_FALSE(opening.lastMove);
  EXPECT_EQ(opening.sideToMove, Side::Red);

  const BoardDiagram diagram = DiagramOf(Game({kCannonToCentre, kHorseOut, kCannonTakes}));
  ASSERT_TRUE(diagram.lastMove);
  EXPECT_EQ(*diagram.lastMove, kCannonTakes);
  EXPECT_EQ(diagram.board[CellIndex(3, 4)], kRedCannon);  // took the centre pawn
  EXPECT_EQ(diagram.board[CellIndex(7, 4)], kEmpty);
  EXPECT_EQ(diagram.board[CellIndex(7, 7)], kEmpty);
  EXPECT_EQ(diagram.board[CellIndex(2, 6)], kBlackHorse);
  EXPECT_EQ(diagram.sideToMove, Side::Black);

  const struct {
    std::int32_t piece;
    const char* glyph;
  } glyphs[] = {{kRedKing, "帅"},      {kBlackKing, "将"},
                {kRedElephant, "相"},  {kBlackElephant, "象"},
                {kRedPawn, "兵"},      {kBlackPawn, "卒"},
                {kBlackAdvisor, "士"}, {kRedRook, "车"},
                {kEmpty, ""},          {-1, ""}};
  for (const auto& c : glyphs) EXPECT_EQ(DiagramGlyph(c.piece), c.glyph) << c.piece;
}

TEST(GameViewTest, GameStateNamesTheSideToMoveOrTheResult) {
  EXPECT_EQ(GameStateText(FollowedGame{}), "");
  EXPECT_EQ(GameStateText(Game({})), "红方走");
  EXPECT_EQ(GameStateText(Game({kCannonToCentre})), "黑方走");
  const struct {
    const char* fen;
    const char* state;
  } ends[] = {
      {"R3k4/R8/9/9/9/9/9/9/9/3K5 b - - 0 1", "红胜（将死）"},   // two rooks on the top ranks
      {"3k5/R8/9/9/4R4/9/9/9/9/5K3 b - - 0 1", "红胜（困毙）"},  // no move, not in check
  };
  for (const auto& end : ends) {
    GamePosition position;
    ASSERT_EQ(ParseFen(end.fen, position), 0) << end.fen;
    EXPECT_EQ(GameStateText({position.board, {}, position.sideToMove}), end.state) << end.fen;
  }
}

TEST(GameViewTest, StatusLines) {
  FollowStatus following;
  following.state = FollowState::Following;
  following.orientation = Orientation::RedAtBottom;
  FollowStatus flipped = following;
  flipped.orientation = Orientation::RedAtTop;
  FollowStatus lost;
  lost.state = FollowState::Lost;
  lost.reason = LostReason::Unexplained;
  FollowStatus ambiguous = lost;
  ambiguous.reason = LostReason::Ambiguous;
  const FollowStatus searching;

  struct Case {
    WatchView view;
    std::string line;
  };
  const Case cases[] = {
      {{WatchPhase::Idle, searching, 0, {}}, "对局窗口：未开始"},
      {{WatchPhase::Waiting, searching, 0, {}}, "对局窗口：未跟踪"},
      {{WatchPhase::Tracking, searching, 0, {}}, "对局窗口：正在寻找棋盘"},
      {{WatchPhase::Tracking, following, 0, {}}, "对局窗口：跟踪中（红方在下），已记 0 着"},
      {{WatchPhase::Tracking, flipped, 12, 3s},
       "对局窗口：跟踪中（红方在上），已记 12 着，最后一着在 3 秒前"},
      {{WatchPhase::Tracking, lost, 4, 125s},
       "对局窗口：跟丢了：没有合法的走法能走成棋盘上的局面，已记 4 着，最后一着在 2 分 5 秒前"},
      {{WatchPhase::Tracking, ambiguous, 4, 3725s},
       "对局窗口：跟丢了：有几种走法都能走成棋盘上的局面，无法断定，已记 4 着，"
       "最后一着在 1 小时 2 分前"},
      {{WatchPhase::WindowGone, following, 7, {}}, "对局窗口：窗口已关闭，已记 7 着"},
      {{WatchPhase::Ended, following, 7, {}}, "对局窗口：跟踪已结束，已记 7 着"},
  };
  for (const Case& c : cases) EXPECT_EQ(WatchStatusLine("对局窗口", c.view), c.line);
  EXPECT_EQ(WatchedWindowName(0, 1), "直播窗口");
  EXPECT_EQ(WatchedWindowName(1, 0), "甲窗口");
}

}  // namespace
}  // namespace pellinor
