#include "board/orientation.h"

#include <gtest/gtest.h>

#include "rules/fen.h"

namespace pellinor {
namespace {

BoardPosition Board(const char* fen) {
  GamePosition position;
  EXPECT_EQ(ParseFen(fen, position), 0) << fen;
  return position.board;
}

TEST(OrientationTest, TurningReversesRowsAndColumns) {
  const BoardPosition board = OpeningPosition();
  const BoardPosition view = ToWindowView(board, Orientation::RedAtTop);
  // Red's right rook (board row 9, column 8) is drawn at the top left of a flipped view.
  EXPECT_EQ(view[CellIndex(0, 0)], kRedRook);
  EXPECT_EQ(view[CellIndex(0, 4)], kRedKing);
  EXPECT_EQ(view[CellIndex(2, 7)], kRedCannon);
  EXPECT_EQ(view[CellIndex(9, 4)], kBlackKing);
  EXPECT_EQ(ToBoardCoordinates(view, Orientation::RedAtTop), board);
  EXPECT_EQ(ToWindowView(board, Orientation::RedAtBottom), board);
  EXPECT_EQ(ToBoardCoordinates(board, Orientation::RedAtBottom), board);

  const MoveRecord move{kRedCannon, 7, 7, 7, 4};  // h2e2
  const MoveRecord seen = ToWindowView(move, Orientation::RedAtTop);
  EXPECT_EQ(seen, (MoveRecord{kRedCannon, 2, 1, 2, 4}));
  EXPECT_EQ(view[CellIndex(seen.fromRow, seen.fromCol)], kRedCannon);
  EXPECT_EQ(ToBoardCoordinates(seen, Orientation::RedAtTop), move);
  EXPECT_EQ(ToWindowView(move, Orientation::RedAtBottom), move);
}

TEST(OrientationTest, FoundFromTheKingsPalaces) {
  const BoardPosition endgame = Board("5a3/3k5/3aR4/9/5r3/5n3/9/3A1A3/5K3/2BC2B2 w");
  EXPECT_EQ(FindOrientation(OpeningPosition()), Orientation::RedAtBottom);
  EXPECT_EQ(FindOrientation(ToWindowView(OpeningPosition(), Orientation::RedAtTop)),
            Orientation::RedAtTop);
  EXPECT_EQ(FindOrientation(endgame), Orientation::RedAtBottom);
  EXPECT_EQ(FindOrientation(ToWindowView(endgame, Orientation::RedAtTop)), Orientation::RedAtTop);

  auto with = [](BoardPosition board, int row, int col, std::int32_t code) {
    board[CellIndex(row, col)] = code;
    return board;
  };
  BoardPosition noRedKing = OpeningPosition();
  noRedKing[CellIndex(9, 4)] = kEmpty;
  EXPECT_EQ(FindOrientation(noRedKing), std::nullopt);
  // Two red kings: a misread, not an orientation.
  EXPECT_EQ(FindOrientation(with(OpeningPosition(), 8, 4, kRedKing)), std::nullopt);
  // The red king outside both palaces.
  EXPECT_EQ(FindOrientation(with(noRedKing, 5, 4, kRedKing)), std::nullopt);
  EXPECT_EQ(FindOrientation(with(noRedKing, 8, 6, kRedKing)), std::nullopt);
  // Both kings in one palace.
  EXPECT_EQ(FindOrientation(with(noRedKing, 1, 3, kRedKing)), std::nullopt);
  BoardPosition empty;
  empty.fill(kEmpty);
  EXPECT_EQ(FindOrientation(empty), std::nullopt);
}

}  // namespace
}  // namespace pellinor
