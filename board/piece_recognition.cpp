#include "board/captured_image.h"
#include "board/position.h"
#include "board/recognition_scheme.h"

#include <algorithm>
#include <array>

namespace pellinor {

namespace {

constexpr std::int32_t kSearchReach = 20;  // largest offset from the cell centre, each direction

std::uint32_t WordAt(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// Looks for templates around a cell centre. The search visits the top-left corners of the
// compared block that keep the whole block inside the image (an offset whose block would leave
// the image never matches). The answer is only whether a template is found, so the order of the
// offsets and of the compared words is free: a corner is tried only when its pixel equals a
// template's first word and the block's centre pixel equals the template's centre word.
class TemplateSearch {
 public:
  TemplateSearch(const CapturedImage& image, std::int32_t x, std::int32_t y)
      : image_(image), scheme_(*image.scheme) {
    hw_ = TemplateHalfWidth(scheme_);
    hh_ = TemplateHalfHeight(scheme_);
    if (Empty()) return;
    left_ = std::max(x - kSearchReach - hw_, 0);
    right_ = std::min(x + kSearchReach - hw_, image.Width() - 2 * hw_);
    top_ = std::max(y - kSearchReach - hh_, 1);
    bottom_ = std::min(y + kSearchReach - hh_, image.Height() - 2 * hh_ + 1);
  }

  // An empty template (a scheme with a spacing below 4) matches at once.
  bool Empty() const { return hw_ <= 0 || hh_ <= 0; }

  // The lowest code in [first, limit) whose template is found, or `limit` when none is.
  std::int32_t LowestMatch(std::int32_t first, std::int32_t limit) const {
    if (Empty()) return first;
    std::array<std::uint32_t, kPieceKinds> firstWords{};
    std::array<std::uint64_t, kFilterBits / 64> filter{};
    for (std::int32_t code = first; code < limit; ++code) {
      firstWords[code] = scheme_.templates[code][0];
      const unsigned bucket = Bucket(firstWords[code]);
      filter[bucket / 64] |= std::uint64_t{1} << bucket % 64;
    }
    const std::int32_t centre = hh_ * 2 * hw_ + hw_;
    // Rows are stored bottom-up: the centre row of the block is stored hh rows before its top.
    const std::ptrdiff_t centreOffset =
        3 * static_cast<std::ptrdiff_t>(hw_) - static_cast<std::ptrdiff_t>(hh_) * image_.Stride();
    std::int32_t best = limit;
    for (std::int32_t top = top_; top <= bottom_; ++top) {
      const std::uint8_t* p = PixelAt(image_, left_, top);
      for (std::int32_t left = left_; left <= right_; ++left, p += 3) {
        const std::uint32_t word = WordAt(p);
        const unsigned bucket = Bucket(word);
        if (!(filter[bucket / 64] >> bucket % 64 & 1)) continue;
        for (std::int32_t code = first; code < best; ++code) {
          if (firstWords[code] != word) continue;
          if (WordAt(p + centreOffset) != scheme_.templates[code][centre]) continue;
          if (BlockEquals(code, left, top)) {
            best = code;
            if (best == first) return best;
          }
        }
      }
    }
    return best;
  }

 private:
  static constexpr unsigned kFilterBits = 4096;
  static unsigned Bucket(std::uint32_t word) { return (word * 0x9E3779B1u) >> 20; }

  bool BlockEquals(std::int32_t code, std::int32_t left, std::int32_t top) const {
    const std::uint32_t* words = scheme_.templates[code].data();
    for (std::int32_t j = 0; j < 2 * hh_; ++j) {
      const std::uint8_t* p = PixelAt(image_, left, top + j);
      for (std::int32_t i = 0; i < 2 * hw_; ++i, p += 3, ++words)
        if (WordAt(p) != *words) return false;
    }
    return true;
  }

  const CapturedImage& image_;
  const RecognitionScheme& scheme_;
  std::int32_t hw_ = 0;
  std::int32_t hh_ = 0;
  // Inclusive bounds of the block's top-left corner; empty when left_ > right_ or top_ > bottom_.
  std::int32_t left_ = 0;
  std::int32_t right_ = -1;
  std::int32_t top_ = 0;
  std::int32_t bottom_ = -1;
};

// Recognition reads 24-bit images only; any other image shows no piece.
bool Readable(const CapturedImage& image) {
  if (image.scheme == nullptr || image.BitCount() != 24) return false;
  const std::int32_t height = image.Height();
  return image.Width() > 0 && height > 0 &&
         image.pixels.size() >= static_cast<std::size_t>(image.Stride()) * height;
}

}  // namespace

std::int32_t PieceSide(std::int32_t code) {
  if (code >= kBlackRook && code <= kBlackPawn) return kBlack;
  if (code >= kRedRook && code <= kRedPawn) return kRed;
  return kNoSide;
}

BoardPosition OpeningPosition() {
  BoardPosition position;
  position.fill(kEmpty);
  constexpr std::array<std::int32_t, kColumns> backRank = {
      kBlackRook,    kBlackHorse,    kBlackElephant, kBlackAdvisor, kBlackKing,
      kBlackAdvisor, kBlackElephant, kBlackHorse,    kBlackRook};
  constexpr std::int32_t kRedOffset = kRedRook - kBlackRook;
  for (int column = 0; column < kColumns; ++column) {
    position[CellIndex(0, column)] = backRank[column];
    position[CellIndex(9, column)] = backRank[column] + kRedOffset;
  }
  for (int column : {1, 7}) {
    position[CellIndex(2, column)] = kBlackCannon;
    position[CellIndex(7, column)] = kRedCannon;
  }
  for (int column = 0; column < kColumns; column += 2) {
    position[CellIndex(3, column)] = kBlackPawn;
    position[CellIndex(6, column)] = kRedPawn;
  }
  return position;
}

bool MatchPiece(const CapturedImage& image, std::int32_t x, std::int32_t y, std::int32_t code) {
  if (code < 0 || code >= kPieceKinds || !Readable(image)) return false;
  return TemplateSearch(image, x, y).LowestMatch(code, code + 1) == code;
}

std::int32_t ReadCell(const CapturedImage& image, CellPoint centre) {
  if (!Readable(image)) return kEmpty;
  return TemplateSearch(image, centre.x, centre.y).LowestMatch(0, kPieceKinds);
}

void ReadPosition(const CellTable& table, const CapturedImage& image, BoardPosition& position) {
  for (int k = 0; k < kCells; ++k) position[k] = ReadCell(image, table[k]);
}

}  // namespace pellinor
