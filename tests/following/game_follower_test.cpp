// Following a game from settled images drawn by the test renderer: the start, moves and gaps of
// several plies, positions no legal sequence explains, overlays and a turned view.
#include "following/game_follower.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "board/cell_reading.h"
#include "board/orientation.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"
#include "tests/support/board_renderer.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

constexpr MoveRecord kCannonToCentre{kRedCannon, 7, 7, 7, 4};  // h2e2
constexpr MoveRecord kHorseOut{kBlackHorse, 0, 7, 2, 6};       // h9g7
constexpr MoveRecord kRedHorseOut{kRedHorse, 9, 7, 7, 6};      // h0g2
constexpr MoveRecord kBlackRookSide{kBlackRook, 0, 8, 1, 8};   // i9i8
constexpr MoveRecord kRedPawnUp{kRedPawn, 6, 2, 5, 2};         // c3c4

class GameFollowerTest : public testing::Test {
 protected:
  GameFollowerTest() {
    const CapturedImage opening = test::RenderBoard(Drawing(OpeningPosition()));
    EXPECT_TRUE(LearnSchemeFromImage(opening, scheme));
    follower = std::make_unique<GameFollower>(scheme);
  }

  test::BoardDrawing Drawing(const BoardPosition& board,
                             Orientation view = Orientation::RedAtBottom) const {
    test::BoardDrawing drawing;
    drawing.position = ToWindowView(board, view);
    return drawing;
  }
  std::unique_ptr<CapturedImage> Image(const BoardPosition& board,
                                       Orientation view = Orientation::RedAtBottom) const {
    return std::make_unique<CapturedImage>(test::RenderBoard(Drawing(board, view)));
  }
  // The board after the moves, from the opening.
  static BoardPosition After(std::initializer_list<MoveRecord> moves) {
    GamePosition position;
    for (const MoveRecord& move : moves) position = ApplyMove(position, move);
    return position.board;
  }
  // Paints a block of a colour no board or piece has over the cells' squares.
  static void Cover(CapturedImage& image, std::initializer_list<std::pair<int, int>> cells,
                    std::int32_t half = 12) {
    const CellTable centres = test::DrawnCells(test::BoardDrawing{});
    for (auto [row, col] : cells) {
      const CellPoint c = centres[CellIndex(row, col)];
      for (std::int32_t y = c.y - half; y <= c.y + half; ++y)
        for (std::int32_t x = c.x - half; x <= c.x + half; ++x)
          test::SetPixel(image, x, y, {102, 204, 204});
    }
  }

  RecognitionScheme scheme;
  std::unique_ptr<GameFollower> follower;
};

TEST_F(GameFollowerTest, StartsAtTheOpeningAndRecordsMovesInBoardCoordinates) {
  EXPECT_TRUE(follower->Feed(Image(OpeningPosition())));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  EXPECT_EQ(follower->status().orientation, Orientation::RedAtBottom);
  EXPECT_EQ(follower->game().startPosition, OpeningPosition());
  EXPECT_TRUE(follower->Feed(Image(After({kCannonToCentre}))));
  EXPECT_FALSE(follower->Feed(Image(After({kCannonToCentre}))));  // the same position again
  EXPECT_TRUE(follower->Feed(Image(After({kCannonToCentre, kHorseOut}))));
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kCannonToCentre, kHorseOut}));
  EXPECT_EQ(follower->status().position.sideToMove, Side::Red);
}

TEST_F(GameFollowerTest, SeveralPliesBetweenTwoSettledImagesAreOrderedByWhenCellsChanged) {
  follower->Feed(Image(OpeningPosition()));
  // Red's two moves could come in either order; the images between tell which came first.
  follower->Feed(Image(After({kCannonToCentre})), Frame::Moving);
  follower->Feed(Image(After({kCannonToCentre, kHorseOut})), Frame::Moving);
  follower->Feed(Image(After({kCannonToCentre, kHorseOut, kRedHorseOut})), Frame::Moving);
  EXPECT_TRUE(
      follower->Feed(Image(After({kCannonToCentre, kHorseOut, kRedHorseOut, kBlackRookSide}))));
  EXPECT_EQ(follower->game().moves,
            (std::vector<MoveRecord>{kCannonToCentre, kHorseOut, kRedHorseOut, kBlackRookSide}));
}

// Positions the window showed for a while are waypoints the game passed through: they split a
// long gap into short steps, and keep a piece's detour from being cut short.
TEST_F(GameFollowerTest, ManyPliesBetweenSettledImagesAreFollowedThroughSteadyOnes) {
  follower->Feed(Image(OpeningPosition()));
  const std::vector<MoveRecord> plies = {
      {kRedRook, 9, 0, 8, 0},  // a0a1, then on to a2: a0a2 at once would explain the board too
      kHorseOut,
      {kRedRook, 8, 0, 7, 0},
      {kBlackHorse, 0, 1, 2, 2},
      kRedPawnUp,
      {kBlackRook, 0, 8, 1, 8},
      kCannonToCentre,
      {kBlackRook, 0, 0, 1, 0}};
  GamePosition position;
  for (std::size_t i = 0; i < plies.size(); ++i) {
    position = ApplyMove(position, plies[i]);
    follower->Feed(Image(position.board), Frame::Moving);
    if (i == 0 || i == 4) follower->Feed(Image(position.board), Frame::Steady);
  }
  EXPECT_TRUE(follower->Feed(Image(position.board)));
  EXPECT_EQ(follower->game().moves, plies);
  EXPECT_EQ(follower->status().state, FollowState::Following);
}

TEST_F(GameFollowerTest, MovesThatReturnToTheSamePositionAreFollowedThroughSteadyOnes) {
  follower->Feed(Image(OpeningPosition()));
  const std::vector<MoveRecord> plies = {
      kCannonToCentre, kHorseOut, {kRedCannon, 7, 4, 7, 7}, {kBlackHorse, 2, 6, 0, 7}};
  GamePosition position;
  for (const MoveRecord& move : plies) {
    position = ApplyMove(position, move);
    follower->Feed(Image(position.board), Frame::Moving);
    follower->Feed(Image(position.board), Frame::Steady);
  }
  EXPECT_TRUE(follower->Feed(Image(position.board)));
  EXPECT_EQ(follower->game().moves, plies);
}

// A program that showed its last moves each in one step draws no frames in between: a steady
// board is taken as settled. A move that came with frames between waits for the settled board when
// it may be a rook stopped on its way further; one whose rook could go no further is followed once
// the board has stayed the same for 100 ms.
TEST_F(GameFollowerTest, ASteadyBoardIsSettledOnlyWhereItCannotBeAPieceOnItsWay) {
  follower->Feed(Image(OpeningPosition()));
  GamePosition position;
  for (const MoveRecord& move : {kCannonToCentre, kHorseOut, kRedHorseOut}) {
    position = ApplyMove(position, move);
    EXPECT_FALSE(follower->Feed(Image(position.board), Frame::Moving));
    follower->Feed(Image(position.board), Frame::Steady);
    follower->Feed(Image(position.board), Frame::Settled);
  }
  ASSERT_EQ(follower->game().moves.size(), 3u);
  // Images as the capture thread queues them while the board changes: 25 ms apart.
  GameFollower::Clock::time_point now = GameFollower::Clock::now();
  const auto feed = [&](const BoardPosition& board, Frame frame) {
    now += 25ms;
    return follower->Feed(Image(board), frame, now);
  };
  const MoveRecord rookDown{kBlackRook, 0, 8, 1, 8};  // i9i8, which could go on to i7
  BoardPosition lifted = position.board;
  lifted[CellIndex(0, 8)] = kEmpty;
  position = ApplyMove(position, rookDown);
  feed(lifted, Frame::Moving);
  feed(position.board, Frame::Moving);
  feed(position.board, Frame::Moving);
  EXPECT_FALSE(feed(position.board, Frame::Steady));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(feed(position.board, Frame::Moving));
  EXPECT_TRUE(feed(position.board, Frame::Settled));
  EXPECT_EQ(follower->game().moves.back(), rookDown);

  const MoveRecord redRook{kRedRook, 9, 0, 7, 0};  // a0a2, passing a1: a3 holds red's pawn
  GamePosition passing = position;
  passing.board[CellIndex(9, 0)] = kEmpty;
  passing.board[CellIndex(8, 0)] = kRedRook;
  position = ApplyMove(position, redRook);
  feed(passing.board, Frame::Moving);
  feed(position.board, Frame::Moving);
  feed(position.board, Frame::Moving);
  EXPECT_FALSE(feed(position.board, Frame::Steady));
  EXPECT_FALSE(feed(position.board, Frame::Moving));
  EXPECT_TRUE(feed(position.board, Frame::Moving));  // 100 ms the same
  EXPECT_EQ(follower->game().moves.back(), redRook);
  EXPECT_FALSE(feed(position.board, Frame::Settled));

  const MoveRecord rookBack{kBlackRook, 1, 8, 0, 8};  // i8i9: shown at once again
  for (int i = 0; i < 3; ++i) {
    const MoveRecord move = i % 2 == 0 ? rookBack : MoveRecord{kBlackRook, 0, 8, 1, 8};
    const MoveRecord reply =
        i % 2 == 0 ? MoveRecord{kRedRook, 7, 0, 8, 0} : MoveRecord{kRedRook, 8, 0, 7, 0};
    for (const MoveRecord& ply : {move, reply}) {
      position = ApplyMove(position, ply);
      follower->Feed(Image(position.board), Frame::Moving);
      follower->Feed(Image(position.board), Frame::Steady);
      follower->Feed(Image(position.board), Frame::Settled);
    }
  }
  position = ApplyMove(position, rookDown);
  follower->Feed(Image(position.board), Frame::Moving);
  EXPECT_TRUE(follower->Feed(Image(position.board), Frame::Steady));
  EXPECT_EQ(follower->game().moves.back(), rookDown);
  EXPECT_EQ(follower->game().moves.size(), 12u);
}

// A person drags a rook about, over cells it could move to and over some more than once: that is
// no move until the rook is put down.
TEST_F(GameFollowerTest, APieceDraggedAboutIsNoMoveUntilItIsPutDown) {
  follower->Feed(Image(OpeningPosition()));
  BoardPosition lifted = OpeningPosition();
  lifted[CellIndex(9, 0)] = kEmpty;
  const std::pair<int, int> overCells[] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {7, 2}, {7, 3},
                                           {5, 3}, {4, 4}, {5, 5}, {8, 5}, {8, 6}, {4, 2}};
  for (int pass = 0; pass < 4; ++pass) {
    for (const auto& [row, col] : overCells) {
      BoardPosition board = lifted;
      board[CellIndex(row, col)] = kRedRook;
      follower->Feed(Image(board), Frame::Moving);
    }
  }
  EXPECT_TRUE(follower->game().moves.empty());
  const MoveRecord putDown{kRedRook, 9, 0, 7, 0};
  EXPECT_TRUE(follower->Feed(Image(ApplyMove(GamePosition{}, putDown).board)));
  EXPECT_EQ(follower->game().moves, std::vector<MoveRecord>{putDown});
}

TEST_F(GameFollowerTest, PliesInAnOrderNothingShowsAreNotGuessed) {
  follower->Feed(Image(OpeningPosition()));
  EXPECT_TRUE(follower->Feed(Image(After({kCannonToCentre, kHorseOut, kRedPawnUp}))));
  EXPECT_EQ(follower->status().state, FollowState::Lost);
  EXPECT_EQ(follower->status().reason, LostReason::Ambiguous);
  EXPECT_TRUE(follower->game().moves.empty());
}

TEST_F(GameFollowerTest, ANoteOverAGameInProgressIsWaitedOut) {
  auto noted = Image(After({kRedPawnUp, kHorseOut}));
  Cover(*noted, {{3, 2}, {3, 4}, {5, 2}});  // the pawn that moved is under the note
  EXPECT_FALSE(follower->Feed(std::move(noted)));
  EXPECT_EQ(follower->status().state, FollowState::Searching);
  const MoveRecord pawnOn{kRedPawn, 5, 2, 4, 2};
  follower->Feed(Image(After({kRedPawnUp, kHorseOut, pawnOn})));
  EXPECT_EQ(follower->game().startPosition, OpeningPosition());
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kRedPawnUp, kHorseOut, pawnOn}));
}

TEST_F(GameFollowerTest, AnUnexplainedPositionRecordsNothingUntilFollowingCanGoOn) {
  follower->Feed(Image(OpeningPosition()));
  BoardPosition vanished = OpeningPosition();
  vanished[CellIndex(6, 4)] = kEmpty;  // a red pawn gone without a capture
  EXPECT_TRUE(follower->Feed(Image(vanished)));
  EXPECT_EQ(follower->status().state, FollowState::Lost);
  EXPECT_EQ(follower->status().reason, LostReason::Unexplained);
  EXPECT_TRUE(follower->game().moves.empty());
  EXPECT_TRUE(follower->Feed(Image(After({kCannonToCentre, kHorseOut}))));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kCannonToCentre, kHorseOut}));
}

TEST_F(GameFollowerTest, AnUnexplainedPositionWithUnknownCellsIsLostOnlyWhenItLasts) {
  const auto start = GameFollower::Clock::now();
  follower->Feed(Image(OpeningPosition()), Frame::Settled, start);
  auto inFlight = Image(After({kCannonToCentre}));
  Cover(*inFlight, {{7, 4}});  // the cannon not yet down
  EXPECT_FALSE(follower->Feed(std::move(inFlight), Frame::Settled, start));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  EXPECT_FALSE(follower->Tick(start + GameFollower::kUntrustedGrace / 2));
  EXPECT_TRUE(follower->Tick(start + GameFollower::kUntrustedGrace));
  EXPECT_EQ(follower->status().state, FollowState::Lost);
  EXPECT_TRUE(follower->Feed(Image(After({kCannonToCentre})), Frame::Settled, start));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kCannonToCentre}));
}

TEST_F(GameFollowerTest, ATurnedViewIsFollowedAndRecordedRedAtTheBottom) {
  follower->Feed(Image(OpeningPosition(), Orientation::RedAtTop));
  EXPECT_EQ(follower->status().orientation, Orientation::RedAtTop);
  follower->Feed(Image(After({kCannonToCentre}), Orientation::RedAtTop));
  EXPECT_EQ(follower->game().startPosition, OpeningPosition());
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kCannonToCentre}));
}

TEST_F(GameFollowerTest, AViewTurnedDuringTheGameIsFollowedOn) {
  follower->Feed(Image(OpeningPosition()));
  follower->Feed(Image(After({kCannonToCentre}), Orientation::RedAtTop));
  EXPECT_EQ(follower->status().orientation, Orientation::RedAtTop);
  follower->Feed(Image(After({kCannonToCentre, kHorseOut}), Orientation::RedAtTop));
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kCannonToCentre, kHorseOut}));
}

TEST_F(GameFollowerTest, ANoteOverTheOpeningIsTheOpening) {
  auto noted = Image(OpeningPosition());
  Cover(*noted, {{3, 2}, {3, 4}, {3, 6}, {4, 3}});
  EXPECT_TRUE(follower->Feed(std::move(noted)));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  // The note goes with the first move.
  follower->Feed(Image(After({kRedPawnUp})));
  EXPECT_EQ(follower->game().startPosition, OpeningPosition());
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kRedPawnUp}));
}

TEST_F(GameFollowerTest, MarksOnEmptyCellsDoNotStopFollowing) {
  follower->Feed(Image(OpeningPosition()));
  auto marked = Image(After({kCannonToCentre}));
  Cover(*marked, {{7, 7}, {7, 6}, {7, 5}}, 6);  // an arrow's tail over the emptied cell and its way
  follower->Feed(std::move(marked));
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kCannonToCentre}));
}

TEST_F(GameFollowerTest, ABlankCaptureChangesNothing) {
  follower->Feed(Image(OpeningPosition()));
  auto blank = std::make_unique<CapturedImage>();
  AllocateImage(*blank, 480, 520);
  EXPECT_FALSE(follower->Feed(std::move(blank)));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  follower->Feed(Image(After({kCannonToCentre})));
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{kCannonToCentre}));
}

TEST_F(GameFollowerTest, AGameJoinedLateTellsWhoMovesFromTheFirstMove) {
  const BoardPosition middle =
      After({kCannonToCentre, kHorseOut, kRedHorseOut, kBlackRookSide, kRedPawnUp});
  follower->Feed(Image(middle));  // black to move, which the board does not show
  ASSERT_EQ(follower->status().state, FollowState::Following);
  const MoveRecord reply{kBlackRook, 1, 8, 1, 6};
  GamePosition position{middle, Side::Black};
  ASSERT_TRUE(IsLegalMove(position, reply));
  follower->Feed(Image(ApplyMove(position, reply).board));
  EXPECT_EQ(follower->game().startPosition, middle);
  EXPECT_EQ(follower->game().firstMover, Side::Black);
  EXPECT_EQ(follower->game().moves, (std::vector<MoveRecord>{reply}));
}

TEST_F(GameFollowerTest, ASchemeWithoutTheEmptyLookLearnsItFromTheOpening) {
  RecognitionScheme old = scheme;
  EmptyLook{}.StoreIn(old);
  ASSERT_FALSE(EmptyLook::LoadFrom(old).IsLearned());
  GameFollower follower(old);
  auto noted = Image(OpeningPosition());
  Cover(*noted, {{3, 2}});
  follower.Feed(std::move(noted));
  EXPECT_EQ(follower.status().state, FollowState::Searching);
  follower.Feed(Image(OpeningPosition()));
  EXPECT_EQ(follower.status().state, FollowState::Following);
  follower.Feed(Image(After({kCannonToCentre})));
  EXPECT_EQ(follower.game().moves, (std::vector<MoveRecord>{kCannonToCentre}));
}

}  // namespace
}  // namespace pellinor

namespace pellinor {
namespace {

// A window that draws its board at another size: the pieces are learned again there from the
// position known (also when a move was made meanwhile) and following goes on; where the board
// changed beyond that, following says so and goes on once the old size returns. The scheme given
// stays as it was.
TEST_F(GameFollowerTest, ABoardDrawnAtAnotherSizeIsLearnedAgainFromThePositionKnown) {
  const RecognitionScheme given = scheme;
  const auto drawn = [](const BoardPosition& board, std::int32_t spacing) {
    test::BoardDrawing drawing;
    drawing.position = board;
    drawing.spacingX = drawing.spacingY = spacing;
    drawing.imageWidth = 9 * spacing + 2 * drawing.left;
    drawing.imageHeight = 10 * spacing + 2 * drawing.top;
    return std::make_unique<CapturedImage>(test::RenderBoard(drawing));
  };
  follower->Feed(Image(OpeningPosition()));
  const BoardPosition first = After({kCannonToCentre});
  follower->Feed(Image(first));
  ASSERT_EQ(follower->game().moves.size(), 1u);

  follower->Feed(drawn(first, 52));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  const BoardPosition second = After({kCannonToCentre, kHorseOut});
  follower->Feed(drawn(second, 52));
  EXPECT_EQ(follower->game().moves.size(), 2u);
  EXPECT_EQ(follower->game().moves.back(), kHorseOut);

  // Smaller again, and a move made while the window changed: the pieces are learned from the
  // cells it left alone, and the move is followed.
  const BoardPosition third = After({kCannonToCentre, kHorseOut, kRedHorseOut});
  follower->Feed(drawn(third, 34));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  ASSERT_EQ(follower->game().moves.size(), 3u);
  EXPECT_EQ(follower->game().moves.back(), kRedHorseOut);

  // Another size and a board that changed beyond what moves since could explain: nothing to
  // learn from.
  BoardPosition changed = third;
  for (int k = 0; k < 3 * kColumns; ++k) changed[k] = kEmpty;
  follower->Feed(drawn(changed, 44));
  EXPECT_EQ(follower->status().state, FollowState::Lost);
  EXPECT_EQ(follower->status().reason, LostReason::Resized);
  EXPECT_EQ(follower->game().moves.size(), 3u);
  // The size the scheme was learned at comes back.
  follower->Feed(Image(third));
  EXPECT_EQ(follower->status().state, FollowState::Following);
  EXPECT_EQ(follower->game().moves.size(), 3u);
  EXPECT_EQ(std::memcmp(&scheme, &given, sizeof scheme), 0);
}

// Every image of a fast engine game with animation and the last-move arrow, as read, drawn again:
// pieces caught in flight over a cell, positions shown for one image only and few settled boards.
TEST_F(GameFollowerTest, AFastAnimatedGameIsFollowedImageByImage) {
  std::ifstream file(PELLINOR_TEST_DATA "/fast_game_frames.txt");
  ASSERT_TRUE(file);
  const std::string codes = "rheakcpRHEAKCP";
  std::vector<std::string> played;
  std::string line;
  int images = 0;
  while (std::getline(file, line)) {
    if (line.rfind("# played ", 0) == 0) {
      std::istringstream moves(line.substr(9));
      for (std::string move; moves >> move;) played.push_back(move);
    }
    if (line.empty() || line[0] == '#') continue;
    const char kind = line[0];
    BoardPosition view;
    std::vector<std::pair<int, int>> unknown;
    int k = 0;
    for (char c : line.substr(2)) {
      if (c == '/') continue;
      const std::size_t code = codes.find(c);
      view[k] = code == std::string::npos ? kEmpty : static_cast<std::int32_t>(code);
      if (c == '?') unknown.emplace_back(k / kColumns, k % kColumns);
      ++k;
    }
    ASSERT_EQ(k, kCells) << line;
    auto image = Image(view);
    for (const auto& cell : unknown) Cover(*image, {cell});
    follower->Feed(std::move(image), kind == 'S'   ? Frame::Settled
                                     : kind == 'T' ? Frame::Steady
                                                   : Frame::Moving);
    ++images;
  }
  ASSERT_GT(images, 200);
  std::vector<std::string> recorded;
  for (const MoveRecord& move : follower->game().moves) recorded.push_back(FormatIccs(move));
  ASSERT_LE(recorded.size(), played.size());
  EXPECT_EQ(recorded, std::vector<std::string>(played.begin(), played.begin() + recorded.size()));
  EXPECT_GE(recorded.size(), 40u);
}

}  // namespace
}  // namespace pellinor
