#include "board/cell_reading.h"

#include <algorithm>
#include <cmath>

#include "board/piece_recognition.h"

namespace pellinor {

namespace {

constexpr double kEmptyShare = 0.95;
// The marks a board draws at the cannons' and pawns' points grow with the board and cover much of
// a block's corners: on a board drawn larger they leave little more than a third of it bare.
constexpr double kBareShare = 0.25;
// A piece under a partial cover: at most this share of its block differs, and the next best
// template differs in clearly more pixels.
constexpr double kMostCovered = 0.45;
constexpr double kCoverMargin = 0.06;
// A tinted piece: its block correlates this well with one template and clearly less with the rest.
constexpr double kTintCorrelation = 0.85;
constexpr double kTintMargin = 0.1;
// A pixel differs from a template word when a channel differs by more than this.
constexpr int kPixelTolerance = 8;
constexpr std::int32_t kRobustReach = 2;

// Words 400 .. 511 of each slot are never template words (a template has at most 20 × 20), so an
// empty look fits in those of the last four slots, after a marker: the board colours, then the
// bare ones, 24 bits a word.
constexpr int kSpareFirst = 400;
constexpr std::uint32_t kEmptyLookMarker = 0x454D50;  // "EMP"
constexpr int kBitsPerWord = 24;
constexpr std::array<int, 4> kLookSlots = {10, 11, 12, 13};
constexpr int kBinWords = (EmptyLook::kBins + kBitsPerWord - 1) / kBitsPerWord;

// Counted in 64 bits: the centre may be anywhere.
bool BlockInside(const CapturedImage& image, CellPoint centre, std::int32_t hw, std::int32_t hh) {
  const std::int64_t x = centre.x;
  const std::int64_t y = centre.y;
  return x - hw >= 0 && x + hw <= image.width && y - hh >= 1 && y + hh - 1 <= image.height;
}

// True when a block near the centre (within the robust reach) may lie inside the image; further
// out nothing is read, and the offsets around the centre cannot overflow.
bool NearImage(const CapturedImage& image, CellPoint centre) {
  constexpr std::int32_t kMargin = 64;
  return centre.x >= -kMargin && centre.x <= image.width + kMargin && centre.y >= -kMargin &&
         centre.y <= image.height + kMargin;
}

std::uint32_t* SpareWord(RecognitionScheme& scheme, int index) {
  const int perSlot = kTemplateSlotWords - kSpareFirst;
  return &scheme.templates[kLookSlots[index / perSlot]][kSpareFirst + index % perSlot];
}

const std::uint32_t* SpareWord(const RecognitionScheme& scheme, int index) {
  return SpareWord(const_cast<RecognitionScheme&>(scheme), index);
}

constexpr int kLookWords = 1 + 2 * kBinWords;
static_assert(kLookWords <=
              static_cast<int>(kLookSlots.size()) * (kTemplateSlotWords - kSpareFirst));

}  // namespace

void EmptyLook::LearnBlock(const CapturedImage& image, CellPoint centre, std::int32_t hw,
                           std::int32_t hh, bool bare) {
  if (!IsReadable(image) || hw <= 0 || hh <= 0 || !BlockInside(image, centre, hw, hh)) return;
  // Lines through the centre stay within a third of the half block of it.
  const std::int32_t bandX = std::max(hw / 3, 2);
  const std::int32_t bandY = std::max(hh / 3, 2);
  for (std::int32_t y = centre.y - hh; y < centre.y + hh; ++y) {
    const std::uint8_t* p = PixelAt(image, centre.x - hw, y);
    for (std::int32_t x = centre.x - hw; x < centre.x + hw; ++x, p += kBytesPerPixel) {
      bins_.set(Bin(p));
      if (bare && std::abs(x - centre.x) > bandX && std::abs(y - centre.y) > bandY)
        bare_.set(Bin(p));
    }
  }
  learned_ = true;
}

void EmptyLook::Widen() {
  bins_ = Widened(bins_);
  bare_ = Widened(bare_);
}

EmptyLook::Bins EmptyLook::Widened(const Bins& bins_) {
  Bins wide;
  for (int bin = 0; bin < kBins; ++bin) {
    if (!bins_.test(bin)) continue;
    const int b = bin >> 8, g = bin >> 4 & 15, r = bin & 15;
    for (int db = -1; db <= 1; ++db)
      for (int dg = -1; dg <= 1; ++dg)
        for (int dr = -1; dr <= 1; ++dr) {
          const int nb = b + db, ng = g + dg, nr = r + dr;
          if (nb < 0 || nb > 15 || ng < 0 || ng > 15 || nr < 0 || nr > 15) continue;
          wide.set(nb << 8 | ng << 4 | nr);
        }
  }
  return wide;
}

bool EmptyLook::Shows(const CapturedImage& image, CellPoint centre, std::int32_t hw,
                      std::int32_t hh) const {
  if (!learned_ || !IsReadable(image) || hw <= 0 || hh <= 0 || !BlockInside(image, centre, hw, hh))
    return false;
  std::int32_t board = 0;
  std::int32_t bare = 0;
  for (std::int32_t y = centre.y - hh; y < centre.y + hh; ++y) {
    const std::uint8_t* p = PixelAt(image, centre.x - hw, y);
    for (std::int32_t i = 0; i < 2 * hw; ++i, p += kBytesPerPixel) {
      const int bin = Bin(p);
      board += bins_.test(bin);
      bare += bare_.test(bin);
    }
  }
  const double pixels = 4.0 * hw * hh;
  return board >= kEmptyShare * pixels && bare >= kBareShare * pixels;
}

void EmptyLook::StoreIn(RecognitionScheme& scheme) const {
  for (int i = 0; i < kLookWords; ++i) *SpareWord(scheme, i) = 0;
  if (!learned_) return;
  *SpareWord(scheme, 0) = kEmptyLookMarker;
  for (int bin = 0; bin < kBins; ++bin) {
    if (bins_.test(bin)) *SpareWord(scheme, 1 + bin / kBitsPerWord) |= 1u << (bin % kBitsPerWord);
    if (bare_.test(bin))
      *SpareWord(scheme, 1 + kBinWords + bin / kBitsPerWord) |= 1u << (bin % kBitsPerWord);
  }
}

EmptyLook EmptyLook::LoadFrom(const RecognitionScheme& scheme) {
  EmptyLook look;
  if (*SpareWord(scheme, 0) != kEmptyLookMarker) return look;
  for (int bin = 0; bin < kBins; ++bin) {
    if (*SpareWord(scheme, 1 + bin / kBitsPerWord) >> (bin % kBitsPerWord) & 1) look.bins_.set(bin);
    if (*SpareWord(scheme, 1 + kBinWords + bin / kBitsPerWord) >> (bin % kBitsPerWord) & 1)
      look.bare_.set(bin);
  }
  look.learned_ = look.bins_.any() && look.bare_.any();
  return look;
}

EmptyLook EmptyLook::FromImage(const CapturedImage& image, const CellTable& table,
                               const BoardPosition& position, std::int32_t hw, std::int32_t hh) {
  EmptyLook look;
  // Cells the palace diagonals cross have lines in their corners.
  auto onDiagonal = [](int row, int col) {
    const int palaceRow = row <= 2 ? row : row >= 7 ? row - 7 : -1;
    return palaceRow >= 0 && col >= 3 && col <= 5 && (palaceRow == 1) == (col == 4);
  };
  for (int k = 0; k < kCells; ++k) {
    if (position[k] != kEmpty) continue;
    look.LearnBlock(image, table[k], hw, hh, !onDiagonal(k / kColumns, k % kColumns));
  }
  look.Widen();
  return look;
}

CellReader::CellReader(const RecognitionScheme& scheme, const EmptyLook& emptyLook)
    : scheme_(scheme), emptyLook_(emptyLook) {
  hw_ = TemplateHalfWidth(scheme);
  hh_ = TemplateHalfHeight(scheme);
  const int words = 4 * hw_ * hh_;
  if (words <= 0) return;
  for (int code = 0; code < kPieceKinds; ++code) {
    const auto& slot = scheme.templates[code];
    TemplateStats& stats = stats_[code];
    for (int i = 0; i < words; ++i)
      for (int c = 0; c < 3; ++c) stats.mean[c] += slot[i] >> (16 - 8 * c) & 0xFF;
    for (double& mean : stats.mean) mean /= words;
    double squares = 0;
    for (int i = 0; i < words; ++i)
      for (int c = 0; c < 3; ++c) {
        const double d = (slot[i] >> (16 - 8 * c) & 0xFF) - stats.mean[c];
        squares += d * d;
      }
    stats.spread = std::sqrt(squares);
  }
}

std::int32_t CellReader::RobustMatch(const CapturedImage& image, CellPoint centre) const {
  const int words = 4 * hw_ * hh_;
  std::array<std::int32_t, kPieceKinds> fewestDiffering;
  fewestDiffering.fill(words);
  std::array<double, kPieceKinds> bestCorrelation;
  bestCorrelation.fill(-1);
  for (std::int32_t oy = -kRobustReach; oy <= kRobustReach; ++oy) {
    for (std::int32_t ox = -kRobustReach; ox <= kRobustReach; ++ox) {
      const CellPoint at{centre.x + ox, centre.y + oy};
      if (!BlockInside(image, at, hw_, hh_)) continue;
      std::array<double, 3> sum{}, squares{};
      for (std::int32_t y = at.y - hh_; y < at.y + hh_; ++y) {
        const std::uint8_t* p = PixelAt(image, at.x - hw_, y);
        for (std::int32_t i = 0; i < 2 * hw_; ++i, p += kBytesPerPixel)
          for (int c = 0; c < 3; ++c) {
            sum[c] += p[c];
            squares[c] += p[c] * p[c];
          }
      }
      double blockSquares = 0;
      for (int c = 0; c < 3; ++c) blockSquares += squares[c] - sum[c] * sum[c] / words;
      const double blockSpread = std::sqrt(std::max(blockSquares, 0.0));
      for (int code = 0; code < kPieceKinds; ++code) {
        const auto& slot = scheme_.templates[code];
        std::int32_t differing = 0;
        std::array<double, 3> products{};
        int word = 0;
        for (std::int32_t y = at.y - hh_; y < at.y + hh_; ++y) {
          const std::uint8_t* p = PixelAt(image, at.x - hw_, y);
          for (std::int32_t i = 0; i < 2 * hw_; ++i, p += kBytesPerPixel, ++word) {
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
              const int t = slot[word] >> (16 - 8 * c) & 0xFF;
              products[c] += p[c] * t;
              differs |= std::abs(p[c] - t) > kPixelTolerance;
            }
            differing += differs;
          }
        }
        fewestDiffering[code] = std::min(fewestDiffering[code], differing);
        const TemplateStats& stats = stats_[code];
        if (blockSpread <= 0 || stats.spread <= 0) continue;
        double covariance = 0;
        for (int c = 0; c < 3; ++c) covariance += products[c] - sum[c] * stats.mean[c];
        bestCorrelation[code] =
            std::max(bestCorrelation[code], covariance / (blockSpread * stats.spread));
      }
    }
  }
  auto twoBest = [](const auto& scores, auto better) {
    int first = 0, second = 1;
    if (better(scores[second], scores[first])) std::swap(first, second);
    for (int code = 2; code < kPieceKinds; ++code) {
      if (better(scores[code], scores[first])) {
        second = first;
        first = code;
      } else if (better(scores[code], scores[second])) {
        second = code;
      }
    }
    return std::pair{first, second};
  };
  const auto [covered, coveredNext] = twoBest(fewestDiffering, std::less<>());
  if (fewestDiffering[covered] <= kMostCovered * words &&
      fewestDiffering[coveredNext] - fewestDiffering[covered] >= kCoverMargin * words)
    return covered;
  const auto [tinted, tintedNext] = twoBest(bestCorrelation, std::greater<>());
  if (bestCorrelation[tinted] >= kTintCorrelation &&
      bestCorrelation[tinted] - bestCorrelation[tintedNext] >= kTintMargin)
    return tinted;
  return -1;
}

CellReading CellReader::Read(const CapturedImage& image, CellPoint centre) const {
  if (!IsReadable(image) || hw_ <= 0 || hh_ <= 0 || !NearImage(image, centre)) return {};
  const std::int32_t exact = ReadCell(image, scheme_, centre);
  if (exact != kEmpty) return {CellLook::Piece, exact};
  if (emptyLook_.Shows(image, centre, hw_, hh_)) return {CellLook::Empty, kEmpty};
  const std::int32_t robust = RobustMatch(image, centre);
  if (robust >= 0) return {CellLook::Piece, robust};
  return {};
}

}  // namespace pellinor
