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

// Where one code's template is looked for around a cell centre: the template's size, and the
// range of top-left corners of the compared block that keep the whole block inside the image.
// Offsets whose block would leave the image never match.
class TemplateSearch {
 public:
  TemplateSearch(const CapturedImage& image, std::int32_t x, std::int32_t y)
      : image_(image), scheme_(*image.scheme) {
    hw_ = TemplateHalfWidth(scheme_);
    hh_ = TemplateHalfHeight(scheme_);
    if (Empty()) return;
    const std::int32_t width = image.Width();
    const std::int32_t height = image.Height();
    left_ = std::max(x - kSearchReach - hw_, 0);
    right_ = std::min(x + kSearchReach - hw_, width - 2 * hw_);
    top_ = std::max(y - kSearchReach - hh_, 1);
    bottom_ = std::min(y + kSearchReach - hh_, height - 2 * hh_ + 1);
  }

  // An empty template (a scheme with a spacing below 4) matches at once.
  bool Empty() const { return hw_ <= 0 || hh_ <= 0; }

  // The lowest code in [0, limit) whose template is found, or `limit` when none is.
  std::int32_t LowestMatch(std::int32_t first, std::int32_t limit) const {
    if (Empty()) return first < limit ? first : limit;
    std::array<std::uint32_t, kPieceKinds> firstWords{};
    std::uint64_t filter = 0;
    for (std::int32_t code = first; code < limit; ++code) {
      firstWords[code] = scheme_.templates[code][0];
      filter |= std::uint64_t{1} << Bucket(firstWords[code]);
    }
    std::int32_t best = limit;
    for (std::int32_t top = top_; top <= bottom_; ++top) {
      const std::uint8_t* row = PixelAt(image_, 0, top);
      for (std::int32_t left = left_; left <= right_; ++left) {
        const std::uint32_t word = WordAt(row + 3 * left);
        if (!(filter >> Bucket(word) & 1)) continue;
        for (std::int32_t code = first; code < best; ++code) {
          if (firstWords[code] == word && BlockEquals(code, left, top)) {
            best = code;
            if (best == first) return best;
          }
        }
      }
    }
    return best;
  }

 private:
  static unsigned Bucket(std::uint32_t word) { return (word * 0x9E3779B1u) >> 26; }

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
