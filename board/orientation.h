#pragma once

// How a window shows a board: in board coordinates (red at the bottom) or turned by 180 degrees,
// rows and columns both reversed, as a program's flipped view draws it. Positions and moves are
// turned at the edge, when a window is read and when it is clicked.

#include <optional>

#include "board/types.h"

namespace pellinor {

enum class Orientation { RedAtBottom, RedAtTop };

// A window's view of a board in board coordinates, and back. Turning is its own inverse, so both
// directions are the same operation; the two names say which way a caller means.
BoardPosition ToBoardCoordinates(const BoardPosition& windowView, Orientation orientation);
BoardPosition ToWindowView(const BoardPosition& board, Orientation orientation);
MoveRecord ToBoardCoordinates(const MoveRecord& windowMove, Orientation orientation);
MoveRecord ToWindowView(const MoveRecord& boardMove, Orientation orientation);

// The orientation a window shows, told by where the kings stand: the red king in the bottom palace
// (rows 7..9, columns 3..5) and the black king in the top one, or the other way round. Empty when
// a king is missing, doubled or outside a palace, or both kings are in the same one.
std::optional<Orientation> FindOrientation(const BoardPosition& windowView);

}  // namespace pellinor
