#include "following/frame_reader.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/board_locator.h"
#include "board/cell_table.h"
#include "board/orientation.h"
#include "board/scheme_learning.h"
#include "platform/log.h"
#include "rules/game_position.h"

namespace pellinor {

namespace {

bool SameSize(const CapturedImage& a, const CapturedImage& b) {
  return a.width == b.width && a.height == b.height;
}

// True when the pixels of the square around `centre` are the same in both images.
bool SameSquare(const CapturedImage& a, const CapturedImage& b, CellPoint centre, std::int32_t dx,
                std::int32_t dy) {
  const std::int32_t left = std::max(centre.x - dx / 2, 0);
  const std::int32_t right = std::min(centre.x + dx / 2, a.width - 1);
  const std::int32_t top = std::max(centre.y - dy / 2, 1);
  const std::int32_t bottom = std::min(centre.y + dy / 2, a.height);
  if (right < left) return true;
  const std::size_t bytes = kBytesPerPixel * static_cast<std::size_t>(right - left + 1);
  for (std::int32_t y = top; y <= bottom; ++y)
    if (std::memcmp(PixelAt(a, left, y), PixelAt(b, left, y), bytes) != 0) return false;
  return true;
}

// The opening as a window shows it, in either orientation, when every piece reads exactly there.
bool ShowsWholeOpening(const std::array<CellReading, kCells>& readings) {
  for (Orientation orientation : {Orientation::RedAtBottom, Orientation::RedAtTop}) {
    const BoardPosition view = ToWindowView(OpeningPosition(), orientation);
    bool all = true;
    for (int k = 0; k < kCells && all; ++k)
      if (view[k] != kEmpty)
        all = readings[k].look == CellLook::Piece && readings[k].code == view[k];
    if (all) return true;
  }
  return false;
}

// The smallest spacing pieces are learned at, as when a scheme is learned: a piece is looked for
// within 20 pixels of its crossing, so a closer grid would read it as its neighbour.
constexpr std::int32_t kMinRelearnedSpacing = 21;

struct Spacing {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

Spacing SpacingOf(const CellTable& table) {
  return {table[CellIndex(0, 1)].x - table[CellIndex(0, 0)].x,
          table[CellIndex(1, 0)].y - table[CellIndex(0, 0)].y};
}

// True when a scheme's templates fit a board drawn at this spacing: a pixel's difference is
// rounding.
bool Fits(const Spacing& spacing, const RecognitionScheme& scheme) {
  return std::abs(spacing.dx - scheme.dx) <= 1 && std::abs(spacing.dy - scheme.dy) <= 1;
}

bool BlockInside(const CapturedImage& image, CellPoint centre, std::int32_t hw, std::int32_t hh) {
  return centre.x - hw >= 0 && centre.x + hw <= image.width && centre.y - hh >= 1 &&
         centre.y + hh - 1 <= image.height;
}

// Two colours no board or piece is drawn in, alternating: the template of a kind no longer on the
// board, which then matches nothing.
void FillUnmatchable(std::array<std::uint32_t, kTemplateSlotWords>& slot, int words) {
  for (int word = 0; word < words; ++word) slot[word] = word % 2 == 0 ? 0xFF00FF : 0x00FF01;
}

// The mean colour of the block around a cell, per channel.
std::array<int, 3> MeanColour(const CapturedImage& image, CellPoint centre, std::int32_t hw,
                              std::int32_t hh) {
  std::array<long, 3> sum{};
  for (std::int32_t y = centre.y - hh; y < centre.y + hh; ++y)
    for (std::int32_t x = centre.x - hw; x < centre.x + hw; ++x) {
      const std::uint32_t word = PixelWord(image, x, y);
      for (int c = 0; c < 3; ++c) sum[c] += word >> (8 * c) & 0xFF;
    }
  const long count = 4L * hw * hh;
  return {static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count),
          static_cast<int>(sum[2] / count)};
}

// The cells whose block shows the board's own colour: empty now, whatever the position says. The
// board's colour is the median of the blocks the position has empty (most of them still are).
std::bitset<kCells> LookEmpty(const CapturedImage& image, const CellTable& table,
                              const BoardPosition& view, std::int32_t hw, std::int32_t hh) {
  constexpr int kSameColour = 40;  // summed over the channels
  std::array<std::array<int, 3>, kCells> means;
  std::array<std::vector<int>, 3> emptyMeans;
  for (int k = 0; k < kCells; ++k) {
    means[k] = MeanColour(image, table[k], hw, hh);
    if (view[k] == kEmpty)
      for (int c = 0; c < 3; ++c) emptyMeans[c].push_back(means[k][c]);
  }
  std::bitset<kCells> empty;
  if (emptyMeans[0].empty()) return empty;
  std::array<int, 3> board{};
  for (int c = 0; c < 3; ++c) {
    auto middle = emptyMeans[c].begin() + emptyMeans[c].size() / 2;
    std::nth_element(emptyMeans[c].begin(), middle, emptyMeans[c].end());
    board[c] = *middle;
  }
  for (int k = 0; k < kCells; ++k) {
    int distance = 0;
    for (int c = 0; c < 3; ++c) distance += std::abs(means[k][c] - board[c]);
    empty[k] = distance <= kSameColour;
  }
  return empty;
}

// True when two blocks of the image look alike: one piece drawn twice, up to anti-aliasing.
bool LookAlike(const CapturedImage& image, CellPoint a, CellPoint b, std::int32_t hw,
               std::int32_t hh) {
  constexpr std::int64_t kMeanDifference = 12;  // per channel and pixel
  std::int64_t difference = 0;
  for (std::int32_t dy = -hh; dy < hh; ++dy)
    for (std::int32_t dx = -hw; dx < hw; ++dx) {
      const std::uint32_t p = PixelWord(image, a.x + dx, a.y + dy);
      const std::uint32_t q = PixelWord(image, b.x + dx, b.y + dy);
      for (int shift = 0; shift < 24; shift += 8)
        difference +=
            std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(q >> shift & 0xFF));
    }
  return difference <= kMeanDifference * 3 * 4 * hw * hh;
}

// How unlike the block around `centre` is to the template of `code` in `previous` (a scheme of the
// same board at another size) drawn at `spacing`: the mean difference per channel of the pixels
// the scaled template covers.
double UnlikeScaled(const CapturedImage& image, CellPoint centre, std::int32_t hw, std::int32_t hh,
                    const RecognitionScheme& previous, int code, const Spacing& spacing) {
  const std::int32_t previousHw = TemplateHalfWidth(previous);
  const std::int32_t previousHh = TemplateHalfHeight(previous);
  if (previousHw <= 0 || previousHh <= 0) return 0;
  const auto& slot = previous.templates[static_cast<std::size_t>(code)];
  std::int64_t difference = 0;
  std::int64_t pixels = 0;
  for (std::int32_t dy = -hh; dy < hh; ++dy) {
    const auto y = static_cast<std::int32_t>(std::floor((dy + 0.5) * previous.dy / spacing.dy));
    if (y < -previousHh || y >= previousHh) continue;
    for (std::int32_t dx = -hw; dx < hw; ++dx) {
      const auto x = static_cast<std::int32_t>(std::floor((dx + 0.5) * previous.dx / spacing.dx));
      if (x < -previousHw || x >= previousHw) continue;
      const std::uint32_t t =
          slot[static_cast<std::size_t>((y + previousHh) * 2 * previousHw + x + previousHw)];
      const std::uint32_t p = PixelWord(image, centre.x + dx, centre.y + dy);
      for (int shift = 0; shift < 24; shift += 8)
        difference +=
            std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(t >> shift & 0xFF));
      ++pixels;
    }
  }
  return pixels > 0 ? static_cast<double>(difference) / (3.0 * static_cast<double>(pixels)) : 0;
}

// A scheme for a board drawn at another size, learned from an image of a position (window view):
// each kind on the board is cut from one of its cells (`previous`, the scheme read with so far,
// tells which of them looks most as the kind did), the empty look from the empty ones, leaving out
// the `unsure` cells. Nothing when the spacing is too small, a block reaches outside the image,
// or every piece of a kind stands on an unsure cell.
std::optional<RecognitionScheme> LearnAtSize(const CapturedImage& image, const CellTable& table,
                                             const BoardPosition& view,
                                             const std::bitset<kCells>& unsure,
                                             const RecognitionScheme& previous) {
  RecognitionScheme learned{};
  const Spacing spacing = SpacingOf(table);
  learned.dx = spacing.dx;
  learned.dy = spacing.dy;
  if (std::min(spacing.dx, spacing.dy) < kMinRelearnedSpacing) return std::nullopt;
  learned.cells = table;
  const std::int32_t hw = TemplateHalfWidth(learned);
  const std::int32_t hh = TemplateHalfHeight(learned);
  const int words = 4 * hw * hh;
  for (const CellPoint& cell : table)
    if (!BlockInside(image, cell, hw, hh)) return std::nullopt;
  // A piece moved since the position was known leaves its cell showing the board: no sample.
  const std::bitset<kCells> lookEmpty = LookEmpty(image, table, view, hw, hh);
  for (int code = 0; code < kPieceKinds; ++code) {
    auto& slot = learned.templates[static_cast<std::size_t>(code)];
    if (std::find(view.begin(), view.end(), code) == view.end()) {
      FillUnmatchable(slot, words);
      continue;
    }
    // Of those that look like another of their kind (neither has moved nor is marked: a last-move
    // arrow, a frame), or else of all, the one most like the kind's look at the size before.
    std::vector<int> cells;
    for (int k = 0; k < kCells; ++k)
      if (view[k] == code && !unsure[k] && !lookEmpty[k]) cells.push_back(k);
    if (cells.empty()) return std::nullopt;
    std::vector<int> alike;
    for (int cell : cells)
      if (std::any_of(cells.begin(), cells.end(), [&](int other) {
            return other != cell && LookAlike(image, table[cell], table[other], hw, hh);
          }))
        alike.push_back(cell);
    if (!alike.empty()) cells = alike;
    int sample = cells.front();
    double leastUnlike = UnlikeScaled(image, table[sample], hw, hh, previous, code, spacing);
    for (std::size_t i = 1; i < cells.size(); ++i) {
      const double unlike = UnlikeScaled(image, table[cells[i]], hw, hh, previous, code, spacing);
      if (unlike < leastUnlike) {
        leastUnlike = unlike;
        sample = cells[i];
      }
    }
    const CellPoint centre = table[static_cast<std::size_t>(sample)];
    int word = 0;
    for (std::int32_t y = centre.y - hh; y < centre.y + hh; ++y)
      for (std::int32_t x = centre.x - hw; x < centre.x + hw; ++x)
        slot[static_cast<std::size_t>(word++)] = PixelWord(image, x, y);
  }
  // An unsure cell, or one the position has empty that does not show the board, may hold a
  // piece now: it is no sample of the empty look.
  BoardPosition emptySamples = view;
  for (int k = 0; k < kCells; ++k)
    if (unsure[k] || (view[k] == kEmpty && !lookEmpty[k])) emptySamples[k] = kRedKing;
  EmptyLook::FromImage(image, table, emptySamples, hw, hh).StoreIn(learned);
  return learned;
}

// The cells that `learned` reads in the image otherwise than `view` has them.
std::bitset<kCells> Misread(const CapturedImage& image, const CellTable& table,
                            const RecognitionScheme& learned, const BoardPosition& view) {
  const CellReader reader(learned, EmptyLook::LoadFrom(learned));
  std::bitset<kCells> misread;
  for (int k = 0; k < kCells; ++k) {
    const CellReading reading = reader.Read(image, table[k]);
    misread[k] = view[k] == kEmpty ? reading.look == CellLook::Piece
                                   : reading.look != CellLook::Piece || reading.code != view[k];
  }
  return misread;
}

// The cells the moves of a lost game can have changed (two a move, as far as following looks back
// for an explanation) while its board was being redrawn at another size.
constexpr std::size_t kMaxMovedCells = 12;
constexpr int kLearnAttempts = 3;

// A scheme learned at the board's new size from the position last known. Pieces moved since then
// (the game went on while the window changed) make cells read otherwise; they are left out of the
// learning and the scheme learned again, until it reads every other cell as the position and at
// most kMaxMovedCells otherwise. Following then explains those by moves, or stays lost. Nothing
// when no such scheme comes out.
std::optional<RecognitionScheme> LearnFromKnownPosition(const CapturedImage& image,
                                                        const CellTable& table,
                                                        const BoardPosition& view,
                                                        const RecognitionScheme& previous) {
  std::bitset<kCells> unsure;
  for (int attempt = 0; attempt < kLearnAttempts; ++attempt) {
    const std::optional<RecognitionScheme> learned =
        LearnAtSize(image, table, view, unsure, previous);
    if (!learned) return std::nullopt;
    const std::bitset<kCells> misread = Misread(image, table, *learned, view);
    if ((misread & ~unsure).none())
      return misread.count() <= kMaxMovedCells ? learned : std::nullopt;
    unsure |= misread;
    if (unsure.count() > kMaxMovedCells) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

FrameReader::FrameReader(const RecognitionScheme& scheme)
    : given_(scheme), scheme_(scheme), emptyLook_(EmptyLook::LoadFrom(scheme)) {}

bool FrameReader::Locate(const CapturedImage& image) {
  LocateBoard(image, cellCentres_);
  if (!IsValidCellTable(cellCentres_)) return false;
  located_ = true;
  width_ = image.width;
  height_ = image.height;
  reader_ = std::make_unique<CellReader>(scheme_, emptyLook_);
  return true;
}

void FrameReader::UseScheme(const RecognitionScheme& scheme) {
  scheme_ = scheme;
  emptyLook_ = EmptyLook::LoadFrom(scheme_);
  reader_ = std::make_unique<CellReader>(scheme_, emptyLook_);
}

bool FrameReader::Relocate(const CapturedImage& image) {
  width_ = image.width;
  height_ = image.height;
  CellTable table;
  LocateBoard(image, table);
  if (!IsValidCellTable(table)) {
    PELLINOR_LOG(Warning) << "no board found in a " << image.width << "x" << image.height
                          << " image of the window";
    return false;
  }
  PELLINOR_LOG(Info) << "board located again in a " << image.width << "x" << image.height
                     << " image";
  return ReadAt(image, table);
}

bool FrameReader::ReadAt(const CapturedImage& image, const CellTable& table) {
  const Spacing spacing = SpacingOf(table);
  if (Fits(spacing, given_)) {
    // Back at the size the scheme was learned at.
    if (scheme_.dx != given_.dx || scheme_.dy != given_.dy) UseScheme(given_);
  } else if (!Fits(spacing, scheme_)) {
    if (!known_) return false;
    const std::optional<RecognitionScheme> learned =
        LearnFromKnownPosition(image, table, *known_, scheme_);
    if (!learned) {
      PELLINOR_LOG(Warning) << "board drawn at " << spacing.dx << "x" << spacing.dy
                            << " pixels a cell: its pieces could not be learned from the position";
      return false;
    }
    PELLINOR_LOG(Info) << "board drawn at " << spacing.dx << "x" << spacing.dy
                       << " pixels a cell: pieces learned again from the position";
    UseScheme(*learned);
  }
  cellCentres_ = table;
  return true;
}

bool FrameReader::LocateAgain() {
  if (!located_ || !lastImage_) return false;
  CellTable table;
  LocateBoard(*lastImage_, table);
  if (!IsValidCellTable(table)) return false;
  constexpr std::int32_t kSamePlace = 2;  // pixels
  bool moved = false;
  for (int k = 0; k < kCells && !moved; ++k)
    moved = std::abs(table[k].x - cellCentres_[k].x) > kSamePlace ||
            std::abs(table[k].y - cellCentres_[k].y) > kSamePlace;
  if (!moved && !unreadable_) return false;
  if (!ReadAt(*lastImage_, table)) return false;
  PELLINOR_LOG(Info) << "board found again at " << table[0].x << "," << table[0].y << ", "
                     << scheme_.dx << "x" << scheme_.dy << " pixels a cell";
  unreadable_ = false;
  return true;
}

void FrameReader::LearnEmptyLook(const CapturedImage& image) {
  if (emptyLook_.IsLearned() || !ShowsWholeOpening(readings_)) return;
  BoardPosition view{};
  for (int k = 0; k < kCells; ++k) view[k] = readings_[k].code;
  emptyLook_ = EmptyLook::FromImage(image, cellCentres_, view, TemplateHalfWidth(scheme_),
                                    TemplateHalfHeight(scheme_));
  reader_ = std::make_unique<CellReader>(scheme_, emptyLook_);
  for (int k = 0; k < kCells; ++k)
    if (readings_[k].look != CellLook::Piece) readings_[k] = reader_->Read(image, cellCentres_[k]);
}

std::optional<BoardFrame> FrameReader::Read(std::unique_ptr<CapturedImage> captured, Frame kind,
                                            BoardFrame::Clock::time_point time) {
  if (!captured || !IsReadable(*captured)) return std::nullopt;
  const CapturedImage& image = *captured;
  if (!located_ && !Locate(image)) return std::nullopt;
  BoardFrame frame;
  frame.kind = kind;
  frame.time = time;
  if (image.width != width_ || image.height != height_) {
    frame.relocated = true;
    unreadable_ = !Relocate(image);
    lastImage_.reset();
  }
  if (unreadable_) {
    frame.unreadable = true;
    readings_.fill(CellReading{});
    frame.cells = readings_;
    lastImage_ = std::move(captured);  // where LocateAgain looks for the board
    return frame;
  }
  const bool comparable = lastImage_ && SameSize(*lastImage_, image);
  for (int k = 0; k < kCells; ++k) {
    if (comparable && SameSquare(*lastImage_, image, cellCentres_[k], scheme_.dx, scheme_.dy))
      continue;
    frame.changed[k] = comparable;
    readings_[k] = reader_->Read(image, cellCentres_[k]);
  }
  LearnEmptyLook(image);
  frame.cells = readings_;
  lastImage_ = std::move(captured);
  return frame;
}

std::optional<BoardFrame> FrameReader::ReadAll(Frame kind, BoardFrame::Clock::time_point time) {
  if (!located_ || !lastImage_ || unreadable_) return std::nullopt;
  BoardFrame frame;
  frame.kind = kind;
  frame.time = time;
  for (int k = 0; k < kCells; ++k) {
    const CellReading reading = reader_->Read(*lastImage_, cellCentres_[k]);
    frame.changed[k] = reading != readings_[k];
    readings_[k] = reading;
  }
  frame.cells = readings_;
  return frame;
}

}  // namespace pellinor
