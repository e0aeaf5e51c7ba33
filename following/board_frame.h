#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <vector>

#include "board/cell_reading.h"
#include "board/types.h"
#include "rules/game_position.h"

namespace pellinor {

// How long the board in an image had stayed the same when it was taken: still moving, steady for
// a moment (perhaps a frame of an animation), or settled.
enum class Frame : std::uint8_t { Moving, Steady, Settled };

// A move Pellinor clicked into the window, and the position it was clicked in (board
// coordinates).
struct ClickedMove {
  GamePosition from;
  MoveRecord move;
  bool operator==(const ClickedMove&) const = default;
};

// One image of a window as read: what each cell shows (window view, row 0 at the top), which
// cells' pixels changed since the image before (none for the first image, or one of another
// size), how long the board had stayed the same, when the image was taken, and the moves clicked
// into the window meanwhile. Following infers moves from these alone, so a recorded sequence of
// frames replays without images.
struct BoardFrame {
  using Clock = std::chrono::steady_clock;

  Frame kind = Frame::Settled;
  Clock::time_point time{};
  std::array<CellReading, kCells> cells{};
  std::bitset<kCells> changed;
  // Set on the first frame read after the board was located again in an image of another size
  // (the window resized); `unreadable` when the board could not be read at that size (located
  // nowhere, or drawn at a size whose pieces could not be learned from the position known), and
  // then on every frame until a size it can read returns. An unreadable frame's cells are unknown.
  bool relocated = false;
  bool unreadable = false;
  // The moves clicked into the window since the image before.
  std::vector<ClickedMove> clicked;

  bool operator==(const BoardFrame&) const = default;
};

}  // namespace pellinor
