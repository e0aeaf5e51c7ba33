#include "board/cell_table.h"

namespace pellinor {

namespace {

constexpr std::int32_t kMaxCoordinate = 10000;

bool StrictlyInside(const Rect& rect, std::int32_t x, std::int32_t y) {
  return rect.left < x && x < rect.right && rect.top < y && y < rect.bottom;
}

// The first enabled, visible descendant of `parent` whose rectangle holds the point, or 0.
WindowHandle DescendantAt(WindowSystem& system, WindowHandle parent, std::int32_t x,
                          std::int32_t y) {
  for (WindowHandle child : system.Descendants(parent)) {
    Rect rect;
    if (!system.GetWindowRect(child, rect)) continue;
    if (!system.IsEnabled(child) || !system.IsVisible(child)) continue;
    if (StrictlyInside(rect, x, y)) return child;
  }
  return 0;
}

}  // namespace

bool IsValidCellTable(const CellTable& table) {
  for (const CellPoint& p : table) {
    if (p.x < 1 || p.x > kMaxCoordinate || p.y < 1 || p.y > kMaxCoordinate) return false;
  }
  return true;
}

WindowHandle FindBoardWindow(WindowSystem& system, WindowHandle window, CellTable& table,
                             bool toBoardWindow) {
  Rect top;
  if (window == 0 || !system.GetWindowRect(window, top)) return window;
  const std::int32_t probeX = table[0].x + top.left;
  const std::int32_t probeY = table[0].y + top.top;
  // Each step descends into the window found last; a descendant lies deeper than its ancestor,
  // so the loop ends.
  WindowHandle found = window;
  while (WindowHandle deeper = DescendantAt(system, found, probeX, probeY)) found = deeper;
  if (toBoardWindow) {
    Rect board;
    if (system.GetWindowRect(found, board)) {
      for (CellPoint& p : table) {
        p.x -= board.left - top.left;
        p.y -= board.top - top.top;
      }
    }
  }
  return found;
}

}  // namespace pellinor
