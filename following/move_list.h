#pragma once

#include <cstdint>

#include "following/move_record.h"

namespace pellinor {

struct BoardWatcher;

// 0 with the next move at the output cursor that passes the watcher's side filter; -1 when there
// is nothing new or one move of the other side was passed over for good.
std::int32_t TakeNextMove(BoardWatcher& watcher, MoveRecord& move);

// Clicks the move into the watcher's board window: press and release on the departure cell, then
// on the destination, at the centres of the watcher's scheme. 0, or -1 (nothing sent) for a move
// with a cell off the board.
std::int32_t ReplayMove(BoardWatcher& watcher, MoveRecord move);

// lParam of a mouse message at (x, y): (y & 0xFFFF) << 16 | (x & 0xFFFF).
std::uint32_t PackPointParam(std::int32_t x, std::int32_t y);

}  // namespace pellinor
