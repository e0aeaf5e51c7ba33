#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "board/captured_image.h"
#include "board/recognition_scheme.h"
#include "board/types.h"

namespace pellinor {

// What a cell shows: a learned piece, an empty intersection, or something else (a note, an
// arrow, a tint, a piece in flight) that says nothing certain.
enum class CellLook : std::uint8_t { Piece, Empty, Unknown };

struct CellReading {
  CellLook look = CellLook::Unknown;
  std::int32_t code = kEmpty;  // the piece's code when look is Piece, otherwise kEmpty
  bool operator==(const CellReading&) const = default;
};

// The colours of the empty board, 4 bits per channel, learned from the empty intersections of the
// opening: those of the bare board between the lines, and those of everything drawn on it. A block
// whose pixels nearly all have such colours, and a good part of them bare board, shows no piece
// and no overlay.
class EmptyLook {
 public:
  static constexpr int kBins = 4096;

  bool IsLearned() const { return learned_; }
  // Adds the colours of the template-sized block centred on (x, y); those of its four corners,
  // away from the lines through the centre, also as bare board when `bare` is set.
  void LearnBlock(const CapturedImage& image, CellPoint centre, std::int32_t hw, std::int32_t hh,
                  bool bare);
  // Widens every learned colour by one step in each channel, for texture not seen in learning.
  void Widen();
  // True when at least 95 % of the block's pixels have a board colour and a quarter a bare one.
  bool Shows(const CapturedImage& image, CellPoint centre, std::int32_t hw, std::int32_t hh) const;

  // The look kept in the unused words of a scheme's template slots; a scheme learned without one
  // (or before schemes kept one) gives a look that is not learned.
  void StoreIn(RecognitionScheme& scheme) const;
  static EmptyLook LoadFrom(const RecognitionScheme& scheme);

  // Learns from the empty cells of `position` (window view) in the image, then widens.
  static EmptyLook FromImage(const CapturedImage& image, const CellTable& table,
                             const BoardPosition& position, std::int32_t hw, std::int32_t hh);

 private:
  static int Bin(const std::uint8_t* pixel) {
    return (pixel[0] >> 4) << 8 | (pixel[1] >> 4) << 4 | (pixel[2] >> 4);
  }
  using Bins = std::bitset<kBins>;
  static Bins Widened(const Bins& bins);
  Bins bins_;
  Bins bare_;
  bool learned_ = false;
};

// Reads cells of an image with a scheme: a piece found exactly where the scheme's template is
// (anywhere within 20 pixels), else a piece that a tint or a partial cover leaves clearly
// recognisable near the centre, else an empty intersection when the empty look is known and the
// block shows it, else unknown. Without a learned empty look no cell reads as empty.
class CellReader {
 public:
  CellReader(const RecognitionScheme& scheme, const EmptyLook& emptyLook);

  CellReading Read(const CapturedImage& image, CellPoint centre) const;

 private:
  struct TemplateStats {
    std::array<double, 3> mean{};
    double spread = 0;  // square root of the summed squared deviations of all three channels
  };
  // The code whose template the block near `centre` resembles best, if clearly.
  std::int32_t RobustMatch(const CapturedImage& image, CellPoint centre) const;

  const RecognitionScheme& scheme_;
  EmptyLook emptyLook_;
  std::int32_t hw_ = 0;
  std::int32_t hh_ = 0;
  std::array<TemplateStats, kPieceKinds> stats_{};
};

}  // namespace pellinor
