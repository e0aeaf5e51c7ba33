#include "tests/support/oracle.h"

#include <cmath>
#include <cstdlib>

#include "board/recognition_scheme.h"

namespace pellinor::oracle {

namespace {

// The channel byte of a pixel in image coordinates, read from the working copy.
int Channel(const std::vector<std::uint8_t>& pixels, std::size_t stride, std::int32_t x,
            std::int32_t y, int channel) {
  return pixels[static_cast<std::size_t>(y - 1) * stride + 3 * x + channel];
}

std::uint8_t EdgeAt(const std::vector<std::uint8_t>& edges, std::int32_t width, std::int32_t x,
                    std::int32_t y) {
  return edges[static_cast<std::size_t>(y - 1) * width + x];
}

bool Accept(const std::vector<std::uint8_t>& edges, std::int32_t width, std::int32_t x,
            std::int32_t y) {
  int count = 0;
  for (int i = 0; i <= 19; ++i) {
    if (EdgeAt(edges, width, x + i, y) == 255) ++count;
    if (EdgeAt(edges, width, x - i, y) == 255) ++count;
  }
  if (!(count > 32)) return false;
  count = 0;
  for (int i = 0; i <= 19; ++i) {
    if (EdgeAt(edges, width, x, y + i) == 255) ++count;
    if (EdgeAt(edges, width, x, y - i) == 255) ++count;
  }
  if (!(count > 32)) return false;
  const std::int32_t columnStarts[2] = {x - 20, x + 10};
  const std::int32_t rowStarts[2] = {y - 19, y + 11};
  for (std::int32_t left : columnStarts) {
    for (std::int32_t top : rowStarts) {
      int zeros = 0;
      for (std::int32_t qy = top; qy <= top + 9; ++qy)
        for (std::int32_t qx = left; qx <= left + 9; ++qx)
          if (EdgeAt(edges, width, qx, qy) == 0) ++zeros;
      if (zeros < 90) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> EdgeMap(const CapturedImage& image) {
  const std::int32_t width = image.width;
  const std::int32_t height = image.height;
  const std::size_t stride = image.Stride();
  const std::vector<std::uint8_t> copy = image.pixels;
  std::vector<std::uint8_t> edges(static_cast<std::size_t>(width) * height, 0);
  for (std::int32_t y = 2; y <= height; ++y) {
    for (std::int32_t x = 0; x <= width - 2; ++x) {
      int strength[3];
      for (int c = 0; c < 3; ++c) {
        const int d1 = Channel(copy, stride, x, y, c) - Channel(copy, stride, x + 1, y - 1, c);
        const int d2 = Channel(copy, stride, x + 1, y, c) - Channel(copy, stride, x, y - 1, c);
        const int e = static_cast<int>(std::sqrt(static_cast<double>(d1 * d1 + d2 * d2)));
        strength[c] = e % 256;
      }
      const int b = strength[0], g = strength[1], r = strength[2];
      const int s = (static_cast<int>(0.587 * r) + static_cast<int>(0.587 * g) +
                     static_cast<int>(0.114 * b)) %
                    256;
      edges[static_cast<std::size_t>(y - 1) * width + x] = s > 48 ? 255 : 0;
    }
  }
  return edges;
}

std::vector<CellPoint> Crossings(const std::vector<std::uint8_t>& edges, std::int32_t width,
                                 std::int32_t height) {
  std::vector<CellPoint> crossings;
  if (height <= 40 || width <= 40) return crossings;
  std::int32_t y = height - 20;
  while (y >= 21) {
    bool any = false;
    std::int32_t x = 20;
    while (x <= width - 21) {
      if (Accept(edges, width, x, y)) {
        crossings.push_back({x, y});
        any = true;
        x += 11;
      } else {
        x += 1;
      }
    }
    y = any ? y - 11 : y - 1;
  }
  return crossings;
}

CellTable FitGrid(const std::vector<CellPoint>& crossings) {
  std::int32_t minX = 65535, minY = 65535, maxY = 0, pitchX = 65535, pitchY = 65535;
  for (const CellPoint& p : crossings) {
    if (p.x < minX) minX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
  }
  for (std::size_t a = 0; a < crossings.size(); ++a) {
    for (std::size_t b = a + 1; b < crossings.size(); ++b) {
      const std::int32_t ax = crossings[a].x, ay = crossings[a].y;
      const std::int32_t bx = crossings[b].x, by = crossings[b].y;
      if (std::abs(ay - by) < 5 && std::abs(ax - bx) < pitchX) pitchX = std::abs(ax - bx);
      if (std::abs(ax - bx) < 5 && std::abs(ay - by) < pitchY) pitchY = std::abs(ay - by);
    }
  }
  CellTable table;
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 9; ++c) {
      table[r * 9 + c].x = minX + (c - 1) * pitchX;
      table[r * 9 + c].y = r <= 4 ? minY + (r - 1) * pitchY : maxY + (r - 8) * pitchY;
    }
  }
  return table;
}

void LocateBoard(const CapturedImage& image, CellTable& table) {
  if (!IsReadable(image)) {
    table = FitGrid({});
    return;
  }
  table = FitGrid(Crossings(EdgeMap(image), image.width, image.height));
}

bool MatchPiece(const CapturedImage& image, const RecognitionScheme& scheme, std::int32_t x,
                std::int32_t y, std::int32_t code) {
  if (!IsReadable(image) || code < 0 || code > 13) return false;
  const std::int32_t hw = std::min(scheme.dx / 4, 10);
  const std::int32_t hh = std::min(scheme.dy / 4, 10);
  const std::uint32_t* words = scheme.templates[code].data();
  for (std::int32_t oy = -20; oy <= 20; ++oy) {
    for (std::int32_t ox = -20; ox <= 20; ++ox) {
      bool equal = true;
      for (std::int32_t j = 0; j < 2 * hh && equal; ++j) {
        for (std::int32_t i = 0; i < 2 * hw && equal; ++i) {
          const std::int32_t px = x + ox - hw + i;
          const std::int32_t py = y + oy - hh + j;
          // A position outside the image never matches.
          if (!image.Contains(px, py) || PixelWord(image, px, py) != words[j * 2 * hw + i])
            equal = false;
        }
      }
      if (equal) return true;
    }
  }
  return false;
}

void ReadPosition(const CellTable& table, const CapturedImage& image,
                  const RecognitionScheme& scheme, BoardPosition& position) {
  for (int k = 0; k < 90; ++k) {
    position[k] = 14;
    for (std::int32_t code = 0; code <= 13; ++code) {
      if (oracle::MatchPiece(image, scheme, table[k].x, table[k].y, code)) {
        position[k] = code;
        break;
      }
    }
  }
}

}  // namespace pellinor::oracle
