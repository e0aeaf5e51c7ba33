#pragma once

// The small board the game panel draws beside the moves: which piece stands on which cell of the
// followed position and where the last move went. Plain C++, so that every dialog set draws the
// same diagram.

#include <array>
#include <optional>
#include <string>

#include "board/types.h"
#include "following/followed_game.h"

namespace pellinor {

struct BoardDiagram {
  // The position in board coordinates: row 0 is black's back rank at the top, red at the bottom.
  BoardPosition board = FollowedGame::EmptyBoard();
  // The last move played, for its from and to cells to be marked.
  std::optional<MoveRecord> lastMove;
  Side sideToMove = Side::None;
  // False before a game was followed: the diagram then shows an empty board.
  bool known = false;
};

// The diagram of the game's position after its last move.
BoardDiagram DiagramOf(const FollowedGame& game);

// The character a diagram shows for a piece: 车马相仕帅炮兵 for red, 车马象士将炮卒 for black;
// empty for kEmpty or an unknown code.
std::string DiagramGlyph(std::int32_t piece);

}  // namespace pellinor
