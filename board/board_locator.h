#pragma once

#include <cstdint>
#include <vector>

#include "board/cell_table.h"

namespace pellinor {

struct CapturedImage;

// The stages of LocateBoard, exposed for tests and benchmarks.

// One byte per pixel, 1 where the image has an edge and 0 elsewhere; rows from the top.
struct EdgeMap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> edges;

  // (x, y) in image coordinates: 0 <= x < width, 1 <= y <= height.
  std::uint8_t At(std::int32_t x, std::int32_t y) const {
    return edges[static_cast<std::size_t>(y - 1) * width + x];
  }
};

// The edge map of a 24-bit image; an empty map for any other image.
void BuildEdgeMap(const CapturedImage& image, EdgeMap& map);

// The accepted line crossings in scan order: rows from the bottom up, columns left to right.
std::vector<CellPoint> FindCrossings(const EdgeMap& map);

// The 90 cell centres fitted to the accepted crossings.
CellTable FitGrid(const std::vector<CellPoint>& crossings);

}  // namespace pellinor
