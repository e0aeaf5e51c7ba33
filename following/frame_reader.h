#pragma once

#include <memory>
#include <optional>

#include "board/captured_image.h"
#include "board/cell_reading.h"
#include "board/orientation.h"
#include "board/recognition_scheme.h"
#include "board/types.h"
#include "following/board_frame.h"

namespace pellinor {

// Reads the images of one window into frames: locates the board in the first image it can, then
// reads in each image only the cells whose pixels changed since the image before, and notes which
// they were. A scheme without the empty board's look learns it from the first complete opening
// shown. `pellinor-cli read` and following read through this class, so both see the same cells.
class FrameReader {
 public:
  explicit FrameReader(const RecognitionScheme& scheme);

  // The frame read from `image`; nothing while no board is located in it (or it is unreadable).
  std::optional<BoardFrame> Read(std::unique_ptr<CapturedImage> image, Frame kind = Frame::Settled,
                                 BoardFrame::Clock::time_point time = BoardFrame::Clock::now());
  // Every cell of the last image read again, as a frame of its kind (a fresh look when following
  // is lost); nothing before the first image.
  std::optional<BoardFrame> ReadAll(Frame kind, BoardFrame::Clock::time_point time);

  // The position the window shows now (window view) as following knows it. When the window shows
  // the board at another size, the pieces are learned again from it there, in memory only: every
  // piece on the board is known at that moment, and a captured piece never returns.
  void SetKnownPosition(const BoardPosition& windowView) { known_ = windowView; }

  // Locates the board again in the last image read, for a board that is drawn elsewhere or at
  // another size in a window that kept its size (or could not be read at its size). True when
  // it now reads at the new place.
  bool LocateAgain();

  bool HasBoard() const { return located_; }
  const CellTable& cellCentres() const { return cellCentres_; }
  // The scheme read with: the one given, or the one learned at the size the board is drawn now.
  const RecognitionScheme& scheme() const { return scheme_; }

 private:
  bool Locate(const CapturedImage& image);
  // Locates the board in an image of another size and reads on with the scheme that fits it;
  // false when none does.
  bool Relocate(const CapturedImage& image);
  // Reads on at the cells of `table` with the scheme that fits its size; false when none does.
  bool ReadAt(const CapturedImage& image, const CellTable& table);
  void LearnEmptyLook(const CapturedImage& image);
  void UseScheme(const RecognitionScheme& scheme);

  const RecognitionScheme given_;
  RecognitionScheme scheme_;
  std::optional<BoardPosition> known_;
  std::int32_t width_ = 0;  // the size of the images the board is read in now
  std::int32_t height_ = 0;
  bool unreadable_ = false;  // the board cannot be read in images of that size
  EmptyLook emptyLook_;
  std::unique_ptr<CellReader> reader_;
  bool located_ = false;
  CellTable cellCentres_{};
  std::unique_ptr<CapturedImage> lastImage_;  // the last image read
  std::array<CellReading, kCells> readings_{};
};

}  // namespace pellinor
