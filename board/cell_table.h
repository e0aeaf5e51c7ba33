#pragma once

#include <array>
#include <cstdint>

#include "platform/window_system.h"

namespace pellinor {

struct CapturedImage;

struct CellPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const CellPoint&) const = default;
};

constexpr int kColumns = 9;
constexpr int kRows = 10;
constexpr int kCells = 90;

// The 90 cell centres of a located board in image coordinates, index row × 9 + column, row 0 the
// top line of the board as seen in the window.
using CellTable = std::array<CellPoint, kCells>;

constexpr int CellIndex(int row, int column) {
  return row * kColumns + column;
}

// Finds the grid in the image and fills all 90 entries of `table`. The image is left unchanged.
void LocateBoard(const CapturedImage& image, CellTable& table);

// True when every point has 1 <= x <= 10000 and 1 <= y <= 10000.
bool IsValidCellTable(const CellTable& table);

// The deepest enabled, visible descendant of `window` whose rectangle contains the table's first
// cell, or `window` itself; with `toBoardWindow` the table is made relative to that window.
WindowHandle FindBoardWindow(WindowSystem& system, WindowHandle window, CellTable& table,
                             bool toBoardWindow);

}  // namespace pellinor
