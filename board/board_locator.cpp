#include "board/board_locator.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "board/captured_image.h"

namespace pellinor {

namespace {

constexpr int kArmLength = 20;         // pixels on each side of a crossing, centre included
constexpr int kArmMinimum = 33;        // edge pixels of 40 that make an arm
constexpr int kQuadrantMaxEdges = 10;  // of the 100 pixels of an open quadrant
constexpr int kCrossingSkip = 11;      // after an accepted crossing, in columns and in rows
constexpr int kEdgeThreshold = 48;
constexpr int kSameLine = 5;
constexpr std::int32_t kSentinel = 65535;

// Edge strength per channel and its weighted share, looked up by the two absolute differences.
struct EdgeTables {
  // floor(sqrt(d1² + d2²)) mod 256 weighted by 0.587 (red and green) and by 0.114 (blue).
  std::array<std::uint8_t, 256 * 256> redGreen;
  std::array<std::uint8_t, 256 * 256> blue;

  EdgeTables() {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const int sum = a * a + b * b;
        int root = 0;
        while ((root + 1) * (root + 1) <= sum) ++root;
        const int strength = root & 255;
        // 0.587 × e and 0.114 × e are never within 0.001 of an integer for e < 256, so the
        // integer quotients equal the truncated floating-point products.
        redGreen[a * 256 + b] = static_cast<std::uint8_t>(strength * 587 / 1000);
        blue[a * 256 + b] = static_cast<std::uint8_t>(strength * 114 / 1000);
      }
    }
  }
};

const EdgeTables& Tables() {
  static const EdgeTables tables;
  return tables;
}

int Index(int d1, int d2) {
  return std::abs(d1) * 256 + std::abs(d2);
}

// Edges of image row y (`row`) against row y - 1 (`above`) for columns 0 … width - 2.
void EdgeRow(const std::uint8_t* row, const std::uint8_t* above, std::int32_t width,
             std::uint8_t* out) {
  const EdgeTables& t = Tables();
  for (std::int32_t x = 0; x + 1 < width; ++x) {
    const std::uint8_t* p = row + 3 * x;
    const std::uint8_t* q = above + 3 * x;
    const int blue = t.blue[Index(p[0] - q[3], p[3] - q[0])];
    const int green = t.redGreen[Index(p[1] - q[4], p[4] - q[1])];
    const int red = t.redGreen[Index(p[2] - q[5], p[5] - q[2])];
    out[x] = ((red + green + blue) & 255) > kEdgeThreshold;
  }
  out[width - 1] = 0;
}

bool ArmsAndQuadrantsHold(const EdgeMap& map, std::int32_t x, std::int32_t y) {
  int vertical = 0;
  for (int i = 0; i < kArmLength; ++i) vertical += map.At(x, y + i) + map.At(x, y - i);
  if (vertical < kArmMinimum) return false;
  for (std::int32_t left : {x - 20, x + 10}) {
    for (std::int32_t top : {y - 19, y + 11}) {
      int edges = 0;
      for (std::int32_t qy = top; qy < top + 10; ++qy)
        for (std::int32_t qx = left; qx < left + 10; ++qx) edges += map.At(qx, qy);
      if (edges > kQuadrantMaxEdges) return false;
    }
  }
  return true;
}

}  // namespace

void BuildEdgeMap(const CapturedImage& image, EdgeMap& map) {
  const std::int32_t width = image.Width();
  const std::int32_t height = image.Height();
  const std::size_t needed = static_cast<std::size_t>(image.Stride()) * std::max(height, 0);
  if (image.BitCount() != 24 || width <= 0 || height <= 0 || image.pixels.size() < needed) {
    map = EdgeMap{};
    return;
  }
  map.width = width;
  map.height = height;
  map.edges.assign(static_cast<std::size_t>(width) * height, 0);
  for (std::int32_t y = 2; y <= height; ++y) {
    EdgeRow(PixelAt(image, 0, y), PixelAt(image, 0, y - 1), width,
            map.edges.data() + static_cast<std::size_t>(y - 1) * width);
  }
}

std::vector<CellPoint> FindCrossings(const EdgeMap& map) {
  std::vector<CellPoint> crossings;
  const std::int32_t width = map.width;
  const std::int32_t height = map.height;
  if (width <= 40 || height <= 40) return crossings;
  // prefix[x] = edges in columns 0 … x - 1 of the scanned row.
  std::vector<std::int32_t> prefix(static_cast<std::size_t>(width) + 1);
  std::int32_t y = height - kArmLength;
  while (y >= 21) {
    const std::uint8_t* row = map.edges.data() + static_cast<std::size_t>(y - 1) * width;
    prefix[0] = 0;
    for (std::int32_t x = 0; x < width; ++x) prefix[x + 1] = prefix[x] + row[x];
    bool accepted = false;
    if (prefix[width] >= kArmMinimum - 1) {
      std::int32_t x = kArmLength;
      while (x <= width - 21) {
        const int horizontal = prefix[x + kArmLength] - prefix[x - kArmLength + 1] + row[x];
        if (horizontal >= kArmMinimum && ArmsAndQuadrantsHold(map, x, y)) {
          crossings.push_back({x, y});
          accepted = true;
          x += kCrossingSkip;
        } else {
          ++x;
        }
      }
    }
    y -= accepted ? kCrossingSkip : 1;
  }
  return crossings;
}

CellTable FitGrid(const std::vector<CellPoint>& crossings) {
  std::int32_t minX = kSentinel;
  std::int32_t minY = kSentinel;
  std::int32_t maxY = 0;
  std::int32_t pitchX = kSentinel;
  std::int32_t pitchY = kSentinel;
  for (const CellPoint& p : crossings) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  for (std::size_t a = 0; a < crossings.size(); ++a) {
    for (std::size_t b = a + 1; b < crossings.size(); ++b) {
      const std::int32_t dx = std::abs(crossings[a].x - crossings[b].x);
      const std::int32_t dy = std::abs(crossings[a].y - crossings[b].y);
      if (dy < kSameLine && dx < pitchX) pitchX = dx;
      if (dx < kSameLine && dy < pitchY) pitchY = dy;
    }
  }
  CellTable table;
  for (int row = 0; row < kRows; ++row) {
    const std::int32_t y = row <= 4 ? minY + (row - 1) * pitchY : maxY + (row - 8) * pitchY;
    for (int column = 0; column < kColumns; ++column)
      table[CellIndex(row, column)] = {minX + (column - 1) * pitchX, y};
  }
  return table;
}

void LocateBoard(const CapturedImage& image, CellTable& table) {
  EdgeMap map;
  BuildEdgeMap(image, map);
  table = FitGrid(FindCrossings(map));
}

}  // namespace pellinor
