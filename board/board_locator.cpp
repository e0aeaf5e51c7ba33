#include "board/board_locator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "board/captured_image.h"
#include "board/cell_table.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellinor {

namespace {

// The edge map: per channel the strength floor(sqrt(d1² + d2²)) of the two diagonal differences,
// weighted 0.587 for red and green and 0.114 for blue (each product truncated), the sum compared
// with the threshold. Nothing wraps: a stronger edge never counts less than a weaker one.
constexpr int kEdgeThreshold = 48;

// The grid fit: crossings this close in x (or y) lie on one line.
constexpr int kSameLine = 5;
constexpr std::int32_t kSentinel = 65535;

constexpr int IntegerRoot(int n) {
  int root = 0;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root;
}

// 0.587 × e and 0.114 × e are never within 0.001 of an integer for 0 < e <= 360, so these integer
// quotients equal the truncated floating-point products.
constexpr int RedGreenShare(int strength) {
  return strength * 587 / 1000;
}
constexpr int BlueShare(int strength) {
  return strength * 114 / 1000;
}

// When no byte differs from its diagonal partner by more than this, every channel's strength is
// too weak for the weighted sum to pass the threshold: the pixel is no edge.
constexpr int kQuietDifference = 28;
static_assert(2 * RedGreenShare(IntegerRoot(2 * kQuietDifference * kQuietDifference)) +
                      BlueShare(IntegerRoot(2 * kQuietDifference * kQuietDifference)) <=
                  kEdgeThreshold,
              "a quiet pixel must never be an edge");

// The weighted strength of one channel, looked up by its two absolute differences.
struct EdgeTables {
  std::array<std::uint8_t, 256 * 256> redGreen;
  std::array<std::uint8_t, 256 * 256> blue;

  EdgeTables() {
    for (int a = 0; a < 256; ++a) {
      int root = 0;
      for (int b = 0; b < 256; ++b) {
        while ((root + 1) * (root + 1) <= a * a + b * b) ++root;
        const int strength = root;
        redGreen[a * 256 + b] = static_cast<std::uint8_t>(RedGreenShare(strength));
        blue[a * 256 + b] = static_cast<std::uint8_t>(BlueShare(strength));
      }
    }
  }
};

const EdgeTables& Tables() {
  static const EdgeTables tables;
  return tables;
}

int TableIndex(int d1, int d2) {
  return std::abs(d1) * 256 + std::abs(d2);
}

// Pixel x of image row y (`row`), compared with row y - 1 (`above`).
bool IsEdge(const EdgeTables& t, const std::uint8_t* row, const std::uint8_t* above,
            std::int32_t x) {
  const std::uint8_t* p = row + 3 * x;
  const std::uint8_t* q = above + 3 * x;
  const int blue = t.blue[TableIndex(p[0] - q[3], p[3] - q[0])];
  const int green = t.redGreen[TableIndex(p[1] - q[4], p[4] - q[1])];
  const int red = t.redGreen[TableIndex(p[2] - q[5], p[5] - q[2])];
  return red + green + blue > kEdgeThreshold;
}

bool IsQuiet(const std::uint8_t* row, const std::uint8_t* above, std::int32_t x) {
  for (int c = 3 * x; c < 3 * x + 3; ++c) {
    if (std::abs(row[c] - above[c + 3]) > kQuietDifference ||
        std::abs(row[c + 3] - above[c]) > kQuietDifference)
      return false;
  }
  return true;
}

// Fills one row of the map: its bits and its list of edge columns.
class RowBuilder {
 public:
  RowBuilder(EdgeMap& map, std::int32_t y, const std::uint8_t* row, const std::uint8_t* above)
      : map_(map),
        bits_(map.bits.data() + static_cast<std::size_t>(y - 1) * map.wordsPerRow),
        row_(row),
        above_(above),
        tables_(Tables()) {}

  void Build() {
    const std::int32_t last = map_.width - 2;  // the rightmost column has no edge strength
    std::int32_t x = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: the 48 bytes whose differences are all quiet need nothing more.
    constexpr int kBlock = 16;
    for (; x + kBlock - 1 <= last; x += kBlock) {
      std::uint64_t loud =
          LoudBytes(3 * x) | LoudBytes(3 * x + 16) << 16 | LoudBytes(3 * x + 32) << 32;
      while (loud != 0) {
        const int pixel = std::countr_zero(loud) / 3;
        Examine(x + pixel);
        loud &= ~(std::uint64_t{7} << 3 * pixel);
      }
    }
#endif
    for (; x <= last; ++x) {
      if (!IsQuiet(row_, above_, x)) Examine(x);
    }
  }

 private:
#if defined(__SSE2__)
  // Bit i set when byte `offset` + i or its partner differs by more than the quiet limit.
  std::uint64_t LoudBytes(std::int32_t offset) const {
    const auto load = [](const std::uint8_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const auto distance = [](__m128i a, __m128i b) {
      return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    };
    const __m128i d1 = distance(load(row_ + offset), load(above_ + offset + 3));
    const __m128i d2 = distance(load(row_ + offset + 3), load(above_ + offset));
    const __m128i excess = _mm_subs_epu8(_mm_max_epu8(d1, d2), _mm_set1_epi8(kQuietDifference));
    const int quiet = _mm_movemask_epi8(_mm_cmpeq_epi8(excess, _mm_setzero_si128()));
    return static_cast<std::uint64_t>(~quiet & 0xFFFF);
  }
#endif

  void Examine(std::int32_t x) {
    if (!IsEdge(tables_, row_, above_, x)) return;
    bits_[x / 64] |= std::uint64_t{1} << (x % 64);
    map_.edgeColumns.push_back(x);
  }

  EdgeMap& map_;
  std::uint64_t* bits_;
  const std::uint8_t* row_;
  const std::uint8_t* above_;
  const EdgeTables& tables_;
};

// Edges among the `count` pixels of row y from column x on.
int CountRun(const EdgeMap& map, std::int32_t x, std::int32_t y, int count) {
  const std::uint64_t* row = map.bits.data() + static_cast<std::size_t>(y - 1) * map.wordsPerRow;
  const std::int32_t word = x / 64;
  const int shift = x % 64;
  std::uint64_t run = row[word] >> shift;
  if (shift + count > 64) run |= row[word + 1] << (64 - shift);
  return std::popcount(run & ((std::uint64_t{1} << count) - 1));
}

// The crossing scan at one scale: an arm of `arm` pixels each way holds more than 82.5 % edges
// (the centre counts twice), and each of the four open squares, `arm / 2` on a side and between
// arm / 2 and arm pixels from the crossing, holds at most 10 % edges. At arm 20: 33 of 40, squares
// of 10 × 10 with at most 10 edges, skips of 11.
struct ScanGeometry {
  explicit ScanGeometry(int armLength)
      : arm(armLength),
        armMinimum((2 * armLength * 33 + 39) / 40),
        side(armLength / 2),
        maxEdges(side * side / 10),
        skip(side + 1) {}
  int arm;
  int armMinimum;
  int side;
  int maxEdges;
  int skip;  // after an accepted crossing, in columns and in rows
};

bool VerticalArmHolds(const EdgeMap& map, const ScanGeometry& g, std::int32_t x, std::int32_t y) {
  int count = 0;
  for (int i = 0; i < g.arm; ++i) count += map.At(x, y + i) + map.At(x, y - i);
  return count >= g.armMinimum;
}

bool QuadrantsOpen(const EdgeMap& map, const ScanGeometry& g, std::int32_t x, std::int32_t y) {
  for (std::int32_t left : {x - g.arm, x + g.side}) {
    for (std::int32_t top : {y - g.arm + 1, y + g.side + 1}) {
      int edges = 0;
      for (std::int32_t row = top; row < top + g.side; ++row)
        edges += CountRun(map, left, row, g.side);
      if (edges > g.maxEdges) return false;
    }
  }
  return true;
}

// Scans row y; appends its accepted crossings and says whether there was one.
bool ScanRow(const EdgeMap& map, const ScanGeometry& g, std::int32_t y,
             std::vector<CellPoint>& crossings) {
  const std::int32_t* first = map.edgeColumns.data() + map.rowStart[y - 1];
  const std::int32_t* last = map.edgeColumns.data() + map.rowStart[y];
  const std::int32_t count = static_cast<std::int32_t>(last - first);
  // A horizontal arm needs armMinimum - 1 edges within 2 × arm - 1 columns (the centre counts
  // twice).
  const int windowMinimum = g.armMinimum - 1;
  const int reach = g.arm - 1;
  const std::int32_t lowest = g.arm;
  const std::int32_t highest = map.width - g.arm - 1;
  bool accepted = false;
  std::int32_t next = lowest;        // no candidate left of this (skips after accepted crossings)
  const std::int32_t* low = first;   // first edge at or right of x - reach
  const std::int32_t* high = first;  // first edge right of x + reach
  for (std::int32_t i = 0; i + windowMinimum <= count; ++i) {
    // Columns whose window holds edges first[i] … first[i + windowMinimum - 1].
    if (first[i + windowMinimum - 1] - first[i] > 2 * reach) continue;
    std::int32_t x = std::max({next, lowest, first[i + windowMinimum - 1] - reach});
    const std::int32_t end = std::min(highest, first[i] + reach);
    for (; x <= end; ++x) {
      while (low != last && *low < x - reach) ++low;
      while (high != last && *high <= x + reach) ++high;
      const int horizontal = static_cast<int>(high - low) + (map.At(x, y) ? 1 : 0);
      if (horizontal >= g.armMinimum && VerticalArmHolds(map, g, x, y) &&
          QuadrantsOpen(map, g, x, y)) {
        crossings.push_back({x, y});
        accepted = true;
        x += g.skip - 1;
      }
    }
    next = std::max(next, x);
  }
  return accepted;
}

// The smallest positive spacing to another crossing on the same line, per crossing; of those the
// smallest that another one confirms (within a tenth), averaged with its confirmations, or the
// smallest when none is confirmed. 0 when no two crossings share a line.
double TypicalSpacing(const std::vector<CellPoint>& crossings, bool alongRows) {
  std::vector<std::int32_t> spacings;
  for (const CellPoint& a : crossings) {
    std::int32_t nearest = kSentinel;
    for (const CellPoint& b : crossings) {
      const std::int32_t along = alongRows ? b.x - a.x : b.y - a.y;
      const std::int32_t across = alongRows ? b.y - a.y : b.x - a.x;
      if (std::abs(across) < kSameLine && along >= kSameLine) nearest = std::min(nearest, along);
    }
    if (nearest != kSentinel) spacings.push_back(nearest);
  }
  if (spacings.empty()) return 0;
  std::sort(spacings.begin(), spacings.end());
  for (std::int32_t candidate : spacings) {
    const std::int32_t tolerance = std::max(2, candidate / 10);
    double sum = 0;
    int support = 0;
    for (std::int32_t s : spacings) {
      if (std::abs(s - candidate) <= tolerance) {
        sum += s;
        ++support;
      }
    }
    if (support >= 2) return sum / support;
  }
  return spacings.front();
}

// True when the lines through the crossing go on for `reach` pixels each way, within a pixel of
// its row and column, with at most a fifth missing (where the other line crosses). A stroke of a
// piece's glyph is shorter than the grid's lines between two pieces.
bool LinesGoOn(const EdgeMap& map, CellPoint p, std::int32_t reachX, std::int32_t reachY) {
  auto edgeNear = [&](std::int32_t x, std::int32_t y, bool vertical) {
    for (std::int32_t d = -1; d <= 1; ++d) {
      const std::int32_t px = vertical ? x + d : x;
      const std::int32_t py = vertical ? y : y + d;
      if (px >= 0 && px < map.width && py >= 1 && py <= map.height && map.At(px, py)) return true;
    }
    return false;
  };
  int horizontal = 0;
  for (std::int32_t t = -reachX; t <= reachX; ++t) horizontal += edgeNear(p.x + t, p.y, false);
  int vertical = 0;
  for (std::int32_t t = -reachY; t <= reachY; ++t) vertical += edgeNear(p.x, p.y + t, true);
  return 5 * horizontal >= 4 * (2 * reachX + 1) && 5 * vertical >= 4 * (2 * reachY + 1);
}

// Coordinates within kSameLine of their neighbour in sorted order form one line. A thick line is
// met on either of its edges; the scan meets it first at its left edge (columns) or its bottom edge
// (rows), so that edge stands for the line: the smallest coordinate, or with `largest` the
// largest.
struct LineGroup {
  double at = 0;
  int count = 0;
};
std::vector<LineGroup> GroupLines(std::vector<std::int32_t> values, bool largest) {
  std::sort(values.begin(), values.end());
  std::vector<LineGroup> groups;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i == 0 || values[i] - values[i - 1] >= kSameLine) groups.push_back({double(values[i]), 0});
    if (largest) groups.back().at = values[i];
    ++groups.back().count;
  }
  return groups;
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// A fit of line positions against their index in pitches from an anchor line, sharing one pitch
// across sets of lines with their own anchors: the median of the pitches between any two lines of
// a set, and per set the median of the anchors the lines give. A line found a pixel off moves
// neither.
struct LatticeFit {
  double pitch = 0;
  std::vector<double> anchors;  // the fitted position of index 0 of each set
  int highestIndex = 0;
  bool ok = false;
};
LatticeFit FitLattice(const std::vector<std::vector<LineGroup>>& sets,
                      const std::vector<int>& signs, double pitchGuess) {
  LatticeFit fit;
  if (pitchGuess <= 0) return fit;
  std::vector<std::vector<int>> indices(sets.size());
  std::vector<double> pitches;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    for (const LineGroup& g : sets[s]) {
      const int index =
          static_cast<int>(std::lround(signs[s] * (g.at - sets[s][0].at) / pitchGuess));
      indices[s].push_back(index);
      fit.highestIndex = std::max(fit.highestIndex, std::abs(index));
    }
    for (std::size_t i = 0; i < sets[s].size(); ++i)
      for (std::size_t j = i + 1; j < sets[s].size(); ++j)
        if (indices[s][j] != indices[s][i])
          pitches.push_back(signs[s] * (sets[s][j].at - sets[s][i].at) /
                            (indices[s][j] - indices[s][i]));
  }
  fit.pitch = pitches.empty() ? pitchGuess : Median(pitches);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    std::vector<double> anchors;
    for (std::size_t i = 0; i < sets[s].size(); ++i)
      anchors.push_back(sets[s][i].at - signs[s] * fit.pitch * indices[s][i]);
    fit.anchors.push_back(anchors.empty() ? 0 : Median(anchors));
  }
  fit.ok = fit.pitch > 0;
  return fit;
}

// The fit of the crossings' columns and rows, with what the plausibility check needs.
struct GridFit {
  CellTable table{};
  double pitchX = 0;
  double pitchY = 0;
  bool plausible = false;
};

GridFit FitGridChecked(const std::vector<CellPoint>& crossings) {
  GridFit result;
  for (CellPoint& p : result.table) p = {0, 0};
  double guessX = TypicalSpacing(crossings, true);
  double guessY = TypicalSpacing(crossings, false);
  if (guessX <= 0 || guessY <= 0) return result;
  std::vector<std::int32_t> xs, ys;
  for (const CellPoint& p : crossings) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  // Column 1 is the leftmost line with a crossing; row 1 the top one and row 8 the bottom one,
  // each half fitted on its own rows so that the river may be wider than the other rows.
  const std::vector<LineGroup> columns = GroupLines(xs, false);
  const std::vector<LineGroup> rows = GroupLines(ys, true);
  // Pieces on the crossings next to each other along a line leave twice the spacing as the
  // nearest crossing on that line; lines met in between show the true one.
  const auto lineSpacing = [](double guess, const std::vector<LineGroup>& lines) {
    int halfSteps = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
      halfSteps += std::abs(lines[i].at - lines[i - 1].at - guess / 2) <= guess / 20 + 1;
    return halfSteps >= 2 ? guess / 2 : guess;
  };
  guessX = lineSpacing(guessX, columns);
  guessY = lineSpacing(guessY, rows);
  const double middle = (rows.front().at + rows.back().at) / 2;
  std::vector<LineGroup> upper, lower;
  for (const LineGroup& g : rows) (g.at <= middle ? upper : lower).push_back(g);
  std::reverse(lower.begin(), lower.end());
  const LatticeFit fx = FitLattice({columns}, {1}, guessX);
  const LatticeFit fy = FitLattice({upper, lower}, {1, -1}, guessY);
  if (!fx.ok || !fy.ok) return result;
  const double row1 = fy.anchors[0];
  const double row8 = lower.empty() ? row1 : fy.anchors[1];
  for (int row = 0; row < kRows; ++row) {
    const double y = row <= 4 ? row1 + (row - 1) * fy.pitch : row8 + (row - 8) * fy.pitch;
    for (int column = 0; column < kColumns; ++column) {
      const double x = fx.anchors[0] + (column - 1) * fx.pitch;
      result.table[CellIndex(row, column)] = {static_cast<std::int32_t>(std::lround(x)),
                                              static_cast<std::int32_t>(std::lround(y))};
    }
  }
  result.pitchX = fx.pitch;
  result.pitchY = fy.pitch;
  // Crossings are found on columns 1 … 7 and rows 1 … 3 and 6 … 8 only, the spacings are alike,
  // and the river is no narrower than half a row.
  const double river = row8 - 3 * fy.pitch - (row1 + 3 * fy.pitch);
  result.plausible = fx.highestIndex <= 6 && fy.highestIndex <= 2 && fx.pitch <= 2 * fy.pitch &&
                     fy.pitch <= 2 * fx.pitch && (lower.empty() || river >= fy.pitch / 2);
  return result;
}

}  // namespace

void BuildEdgeMap(const CapturedImage& image, EdgeMap& map) {
  map.edgeColumns.clear();
  if (!IsReadable(image)) {
    map.width = map.height = map.wordsPerRow = 0;
    map.bits.clear();
    map.rowStart.assign(1, 0);
    return;
  }
  const std::int32_t width = image.width;
  const std::int32_t height = image.height;
  map.width = width;
  map.height = height;
  map.wordsPerRow = (width + 63) / 64 + 1;  // one spare word for runs read across a word end
  map.bits.assign(static_cast<std::size_t>(height) * map.wordsPerRow, 0);
  map.rowStart.assign(static_cast<std::size_t>(height) + 1, 0);
  for (std::int32_t y = 2; y <= height; ++y) {
    RowBuilder(map, y, PixelAt(image, 0, y), PixelAt(image, 0, y - 1)).Build();
    map.rowStart[y] = static_cast<std::uint32_t>(map.edgeColumns.size());
  }
}

std::vector<CellPoint> FindCrossings(const EdgeMap& map, int arm) {
  std::vector<CellPoint> crossings;
  const ScanGeometry geometry(arm);
  if (arm < 2 || map.width <= 2 * arm || map.height <= 2 * arm) return crossings;
  for (std::int32_t y = map.height - arm; y >= arm + 1;)
    y -= ScanRow(map, geometry, y, crossings) ? geometry.skip : 1;
  return crossings;
}

std::vector<CellPoint> KeepGridCrossings(const EdgeMap& map,
                                         const std::vector<CellPoint>& crossings) {
  const double pitchX = TypicalSpacing(crossings, true);
  const double pitchY = TypicalSpacing(crossings, false);
  if (pitchX <= 0 || pitchY <= 0) return crossings;
  const auto reachX = static_cast<std::int32_t>(pitchX * 2 / 5);
  const auto reachY = static_cast<std::int32_t>(pitchY * 2 / 5);
  std::vector<CellPoint> kept;
  for (const CellPoint& p : crossings)
    if (LinesGoOn(map, p, reachX, reachY)) kept.push_back(p);
  return kept;
}

CellTable FitGrid(const std::vector<CellPoint>& crossings) {
  return FitGridChecked(crossings).table;
}

void LocateBoard(const CapturedImage& image, CellTable& table) {
  EdgeMap map;
  BuildEdgeMap(image, map);
  // Arms of 20 pixels suit spacings from about 31 pixels up; smaller boards need shorter ones,
  // whose open squares still fall between a crossing and the pieces around it. A scale counts
  // only when the spacing it finds is at least 1.5 times its arm.
  std::optional<CellTable> first;
  for (int arm : kScanArms) {
    const GridFit fit = FitGridChecked(KeepGridCrossings(map, FindCrossings(map, arm)));
    if (!first) first = fit.table;
    if (fit.plausible && IsValidCellTable(fit.table) &&
        std::min(fit.pitchX, fit.pitchY) * 2 >= 3 * arm) {
      table = fit.table;
      return;
    }
  }
  table = *first;
}

}  // namespace pellinor
