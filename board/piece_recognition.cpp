#include "board/piece_recognition.h"

#include <algorithm>
#include <array>

#include "board/captured_image.h"
#include "board/recognition_scheme.h"

namespace pellinor {

namespace {

constexpr std::int32_t kSearchReach = 20;  // largest offset from the cell centre, each direction

// The templates of a range of codes, prepared for searching one image. The answer of a search is
// only whether a template is found, so the order of the offsets and of the compared words is free:
// a block is compared whole only when its first word is one of the templates' first words (a byte
// table and a hash table tell which) and two probe words agree. The probes are the first words that
// differ from the first word and from each other, so a block inside an area of one colour fails at
// once.
class PreparedTemplates {
 public:
  PreparedTemplates(const CapturedImage& image, const RecognitionScheme& scheme, std::int32_t first,
                    std::int32_t limit)
      : image_(image), scheme_(scheme), first_(first), limit_(limit) {
    hw_ = TemplateHalfWidth(scheme_);
    hh_ = TemplateHalfHeight(scheme_);
    if (Empty()) return;
    const std::int32_t words = 4 * hw_ * hh_;
    bucketHead_.fill(-1);
    // Backwards, so that each bucket's chain runs from the lowest code up.
    for (std::int32_t code = limit - 1; code >= first; --code) {
      const auto& slot = scheme_.templates[code];
      Probe& probe = probes_[code];
      probe.first = slot[0];
      firstBytes_[probe.first >> 16 & 0xFF] = true;
      const unsigned bucket = Bucket(probe.first);
      probe.next = bucketHead_[bucket];
      bucketHead_[bucket] = static_cast<std::int8_t>(code);
      std::int32_t i = 0;
      while (i < words - 1 && slot[i] == slot[0]) ++i;
      std::int32_t k = i;
      while (k < words - 1 && (slot[k] == slot[0] || slot[k] == slot[i])) ++k;
      probe.index[0] = i;
      probe.index[1] = k;
      for (int n = 0; n < 2; ++n) {
        const std::int32_t row = probe.index[n] / (2 * hw_);
        const std::int32_t column = probe.index[n] % (2 * hw_);
        probe.offset[n] = kBytesPerPixel * static_cast<std::ptrdiff_t>(column) +
                          static_cast<std::ptrdiff_t>(row * image.Stride());
        probe.word[n] = slot[probe.index[n]];
      }
    }
  }

  // An empty template (a scheme with a spacing below 4) matches at once.
  bool Empty() const { return hw_ <= 0 || hh_ <= 0; }

  // The lowest code whose template is found within 20 pixels of (x, y), or `limit` when none is.
  std::int32_t LowestMatch(std::int32_t x, std::int32_t y) const {
    if (Empty()) return first_;
    // The top-left corners of the blocks that stay inside the image; offsets whose block would
    // leave it never match. Counted in 64 bits and kept within the image: the point may be
    // anywhere.
    auto within = [](std::int64_t value, std::int64_t low, std::int64_t high) {
      return static_cast<std::int32_t>(std::min(std::max(value, low), high));
    };
    const std::int64_t w = image_.width;
    const std::int64_t h = image_.height;
    const std::int32_t left = within(std::int64_t{x} - kSearchReach - hw_, 0, w);
    const std::int32_t right = within(std::int64_t{x} + kSearchReach - hw_, -1, w - 2 * hw_);
    const std::int32_t top = within(std::int64_t{y} - kSearchReach - hh_, 1, h + 1);
    const std::int32_t bottom = within(std::int64_t{y} + kSearchReach - hh_, 0, h - 2 * hh_ + 1);
    std::int32_t best = limit_;
    for (std::int32_t row = top; row <= bottom; ++row) {
      const std::uint8_t* p = left <= right ? PixelAt(image_, left, row) : nullptr;
      for (std::int32_t column = left; column <= right; ++column, p += 3) {
        if (!firstBytes_[p[0]]) continue;
        const std::uint32_t word = PixelWord(p);
        for (std::int32_t code = bucketHead_[Bucket(word)]; code >= 0 && code < best;
             code = probes_[code].next) {
          const Probe& probe = probes_[code];
          if (probe.first != word || PixelWord(p + probe.offset[0]) != probe.word[0] ||
              PixelWord(p + probe.offset[1]) != probe.word[1] || !BlockEquals(code, column, row))
            continue;
          best = code;
          if (best == first_) return best;
        }
      }
    }
    return best;
  }

 private:
  static constexpr unsigned kBuckets = 4096;
  static unsigned Bucket(std::uint32_t word) { return (word * 0x9E3779B1u) >> 20; }

  struct Probe {
    std::uint32_t first = 0;
    std::int32_t index[2] = {0, 0};
    std::ptrdiff_t offset[2] = {0, 0};
    std::uint32_t word[2] = {0, 0};
    std::int32_t next = -1;  // the next higher code whose first word falls in the same bucket
  };

  bool BlockEquals(std::int32_t code, std::int32_t left, std::int32_t top) const {
    const std::uint32_t* words = scheme_.templates[code].data();
    for (std::int32_t j = 0; j < 2 * hh_; ++j) {
      const std::uint8_t* p = PixelAt(image_, left, top + j);
      for (std::int32_t i = 0; i < 2 * hw_; ++i, p += 3, ++words)
        if (PixelWord(p) != *words) return false;
    }
    return true;
  }

  const CapturedImage& image_;
  const RecognitionScheme& scheme_;
  std::int32_t first_;
  std::int32_t limit_;
  std::int32_t hw_ = 0;
  std::int32_t hh_ = 0;
  std::array<Probe, kPieceKinds> probes_{};
  std::array<bool, 256> firstBytes_{};              // the first stored bytes of the first words
  std::array<std::int8_t, kBuckets> bucketHead_{};  // the lowest code per bucket, or -1
};

}  // namespace

bool MatchPiece(const CapturedImage& image, const RecognitionScheme& scheme, std::int32_t x,
                std::int32_t y, std::int32_t code) {
  if (code < 0 || code >= kPieceKinds || !IsReadable(image)) return false;
  return PreparedTemplates(image, scheme, code, code + 1).LowestMatch(x, y) == code;
}

std::int32_t ReadCell(const CapturedImage& image, const RecognitionScheme& scheme,
                      CellPoint centre) {
  if (!IsReadable(image)) return kEmpty;
  return PreparedTemplates(image, scheme, 0, kPieceKinds).LowestMatch(centre.x, centre.y);
}

void ReadPosition(const CellTable& table, const CapturedImage& image,
                  const RecognitionScheme& scheme, BoardPosition& position) {
  if (!IsReadable(image)) {
    position.fill(kEmpty);
    return;
  }
  const PreparedTemplates templates(image, scheme, 0, kPieceKinds);
  for (int k = 0; k < kCells; ++k) position[k] = templates.LowestMatch(table[k].x, table[k].y);
}

}  // namespace pellinor
