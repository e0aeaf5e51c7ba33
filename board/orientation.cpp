#include "board/orientation.h"

namespace pellinor {

namespace {

enum class Palace { None, Top, Bottom };

// The palace the only king of `code` stands in; None when there is no such king, more than one,
// or it stands outside both palaces.
Palace KingPalace(const BoardPosition& view, std::int32_t code) {
  std::int32_t found = -1;
  for (std::int32_t cell = 0; cell < kCells; ++cell) {
    if (view[cell] != code) continue;
    if (found >= 0) return Palace::None;
    found = cell;
  }
  if (found < 0) return Palace::None;
  const std::int32_t row = found / kColumns;
  const std::int32_t col = found % kColumns;
  if (col < 3 || col > 5) return Palace::None;
  if (row <= 2) return Palace::Top;
  if (row >= 7) return Palace::Bottom;
  return Palace::None;
}

BoardPosition Turned(const BoardPosition& position) {
  BoardPosition turned;
  for (std::int32_t cell = 0; cell < kCells; ++cell) turned[kCells - 1 - cell] = position[cell];
  return turned;
}

MoveRecord Turned(const MoveRecord& move) {
  return {move.piece, kRows - 1 - move.fromRow, kColumns - 1 - move.fromCol, kRows - 1 - move.toRow,
          kColumns - 1 - move.toCol};
}

}  // namespace

BoardPosition ToBoardCoordinates(const BoardPosition& windowView, Orientation orientation) {
  return orientation == Orientation::RedAtTop ? Turned(windowView) : windowView;
}

BoardPosition ToWindowView(const BoardPosition& board, Orientation orientation) {
  return orientation == Orientation::RedAtTop ? Turned(board) : board;
}

MoveRecord ToBoardCoordinates(const MoveRecord& windowMove, Orientation orientation) {
  return orientation == Orientation::RedAtTop ? Turned(windowMove) : windowMove;
}

MoveRecord ToWindowView(const MoveRecord& boardMove, Orientation orientation) {
  return orientation == Orientation::RedAtTop ? Turned(boardMove) : boardMove;
}

std::optional<Orientation> FindOrientation(const BoardPosition& windowView) {
  const Palace red = KingPalace(windowView, kRedKing);
  const Palace black = KingPalace(windowView, kBlackKing);
  if (red == Palace::Bottom && black == Palace::Top) return Orientation::RedAtBottom;
  if (red == Palace::Top && black == Palace::Bottom) return Orientation::RedAtTop;
  return std::nullopt;
}

}  // namespace pellinor
