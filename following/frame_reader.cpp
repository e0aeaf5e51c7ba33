#include "following/frame_reader.h"

#include <algorithm>
#include <cstring>

#include "board/board_locator.h"
#include "board/cell_table.h"
#include "rules/game_position.h"
#include "rules/orientation.h"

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

}  // namespace

FrameReader::FrameReader(const RecognitionScheme& scheme)
    : scheme_(scheme), emptyLook_(EmptyLook::LoadFrom(scheme)) {}

bool FrameReader::Locate(const CapturedImage& image) {
  LocateBoard(image, cellCentres_);
  if (!IsValidCellTable(cellCentres_)) return false;
  located_ = true;
  reader_ = std::make_unique<CellReader>(scheme_, emptyLook_);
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
  captured->scheme = &scheme_;
  if (!located_ && !Locate(image)) return std::nullopt;
  BoardFrame frame;
  frame.kind = kind;
  frame.time = time;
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
  if (!located_ || !lastImage_) return std::nullopt;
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
