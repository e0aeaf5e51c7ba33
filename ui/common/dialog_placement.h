#pragma once

// Where the main dialog opens the first time (no remembered position): beside the board window it
// is meant to watch (the demo board that the run script starts with it), not over it.

#include <optional>
#include <string>

#include "platform/window_system.h"

namespace pellinor {

// The title of the demo board as the run script starts it.
inline constexpr char kDemoBoardTitle[] = "演示棋盘";

// The top-left corner for a dialog of `width` × `height` (its frame included) on `screen` that
// leaves `board` uncovered: to the right of the board when it fits, else to its left, below,
// above; when none fits, the side with the most room, kept on the screen.
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};
Point PlaceBeside(const Rect& board, int width, int height, const Rect& screen);

// The first listed window titled as the demo board, if any.
std::optional<WindowHandle> FindDemoBoard(WindowSystem& system);

}  // namespace pellinor
