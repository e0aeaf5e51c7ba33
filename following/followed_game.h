#pragma once

#include <cstddef>
#include <vector>

#include "board/types.h"

namespace pellinor {

// The game followed in one window, in board coordinates (red at the bottom): the position it
// started from, the side that moved first and the moves after it, in order.
struct FollowedGame {
  BoardPosition startPosition = EmptyBoard();
  std::vector<MoveRecord> moves;
  Side firstMover = Side::Red;
  // How many of the first moves were worked out from the position found when following began
  // (a game joined after its opening), not seen played.
  std::size_t reconstructed = 0;

  static constexpr BoardPosition EmptyBoard() {
    BoardPosition empty{};
    empty.fill(kEmpty);
    return empty;
  }
  bool operator==(const FollowedGame&) const = default;
};

}  // namespace pellinor
