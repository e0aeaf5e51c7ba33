/*
 * Picks the main dialog's first position so it sits beside a board window instead of on top of it.
 * It tries the four sides of the board in turn and falls back to the side with the most room,
 * clamped onto the screen. A separate helper finds the demo board by its exact title among visible
 * top-level windows.
 */
#include "ui/common/dialog_placement.h"

#include <algorithm>
#include <array>

namespace pellinor {

namespace {

// A gap between the board and the dialog, so that their frames do not touch.
constexpr int kGap = 8;

// When the dialog is larger than the screen, high is below low. Returning low then keeps the
// dialog's top-left corner on the screen.
int Clamp(int value, int low, int high) {
  return high < low ? low : std::clamp(value, low, high);
}

}  // namespace

Point PlaceBeside(const Rect& board, int width, int height, const Rect& screen) {
  const int maxX = screen.right - width;
  const int maxY = screen.bottom - height;
  const int alongY = Clamp(board.top, screen.top, maxY);
  const int alongX = Clamp(board.left, screen.left, maxX);
  struct Candidate {
    int room;  // free space on that side minus what the dialog needs
    Point place;
  };
  const std::array<Candidate, 4> sides = {{
      {screen.right - board.right - kGap - width, {board.right + kGap, alongY}},
      {board.left - kGap - width - screen.left, {board.left - kGap - width, alongY}},
      {screen.bottom - board.bottom - kGap - height, {alongX, board.bottom + kGap}},
      {board.top - kGap - height - screen.top, {alongX, board.top - kGap - height}},
  }};
  // The sides are tried as right, left, below, above. With a screen right edge of 1920, a board
  // right edge of 1400 and a width of 400, the room on the right is 1920−1400−8−400 = 112, so the
  // dialog goes at x = 1408.
  for (const Candidate& side : sides)
    if (side.room >= 0) return side.place;
  // On a tie, max_element keeps the earliest side in the order above.
  const Candidate& best = *std::max_element(
      sides.begin(), sides.end(), [](const auto& a, const auto& b) { return a.room < b.room; });
  return {Clamp(best.place.x, screen.left, maxX), Clamp(best.place.y, screen.top, maxY)};
}

std::optional<WindowHandle> FindDemoBoard(WindowSystem& system) {
  for (WindowHandle window : system.TopLevelWindows())
    if (system.IsVisible(window) && system.WindowTitle(window) == kDemoBoardTitle) return window;
  return std::nullopt;
}

}  // namespace pellinor
