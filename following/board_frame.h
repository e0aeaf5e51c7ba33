#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>

#include "board/cell_reading.h"
#include "board/types.h"

namespace pellinor {

// How long the board in an image had stayed the same when it was taken: still moving, steady for
// a moment (perhaps a frame of an animation), or settled.
enum class Frame : std::uint8_t { Moving, Steady, Settled };

// One image of a window as read: what each cell shows (window view, row 0 at the top), which
// cells' pixels changed since the image before (none for the first image, or one of another
// size), how long the board had stayed the same and when the image was taken. Following infers
// moves from these alone, so a recorded sequence of frames replays without images.
struct BoardFrame {
  using Clock = std::chrono::steady_clock;

  Frame kind = Frame::Settled;
  Clock::time_point time{};
  std::array<CellReading, kCells> cells{};
  std::bitset<kCells> changed;
  // Set on the first frame read after the board was located again at another size.
  bool relocated = false;

  bool operator==(const BoardFrame&) const = default;
};

}  // namespace pellinor
