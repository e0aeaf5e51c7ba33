#pragma once

// Puts captured images into a FakeWindowSystem as the pixels of a top-level window, with child
// windows where a test wants the board drawn in one.

#include <cstdint>
#include <string>
#include <vector>

#include "board/captured_image.h"
#include "tests/support/fake_window_system.h"

namespace pellinor::test {

// What a capture of a window showing the image delivers: 24-bit top-down rows, the width rounded
// up to a multiple of 4 with black columns.
WindowPixels ToWindowPixels(const CapturedImage& image);

struct ChildWindow {
  // Relative to the top-left corner of the top-level window, right and bottom exclusive.
  Rect rect;
  // Index of the parent in the list of children; -1 for the top-level window. Parents come first.
  int parent = -1;
  bool visible = true;
  bool enabled = true;
  std::string className = "BoardChild";
};

struct BoardWindows {
  WindowHandle top = 0;
  std::vector<WindowHandle> children;  // in the order of the ChildWindow list
};

// A top-level window at (screenLeft, screenTop) whose capture is `image`; the window is as wide
// and as high as the image.
BoardWindows AddBoardWindow(FakeWindowSystem& system, const CapturedImage& image,
                            std::int32_t screenLeft = 100, std::int32_t screenTop = 50,
                            const std::vector<ChildWindow>& children = {},
                            const std::string& title = "象棋");

}  // namespace pellinor::test
