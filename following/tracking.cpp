#include "following/tracking.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "board/board_watcher.h"
#include "board/position.h"
#include "following/tracking_internal.h"

namespace pellinor {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kCapturePeriod = std::chrono::milliseconds(200);
constexpr auto kImageWait = std::chrono::milliseconds(50);
// The capture thread sleeps in slices this long so that a stop is noticed quickly.
constexpr auto kStopPoll = std::chrono::milliseconds(10);

bool HasRgbPixels(const CapturedImage& image) {
  if (image.header.size() < static_cast<std::size_t>(bmi::kHeaderBytes) || image.BitCount() != 24)
    return false;
  const std::int64_t width = image.Width();
  const std::int64_t height = image.Height();
  if (width <= 0 || height <= 0) return false;
  return static_cast<std::int64_t>(image.pixels.size()) >= image.Stride() * height;
}

bool SameShape(const CapturedImage& a, const CapturedImage& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.BitCount() == b.BitCount();
}

PixelBox CellBox(CellPoint centre, std::int32_t boxWidth, std::int32_t boxHeight,
                 std::int32_t imageHeight) {
  return {centre.x - boxWidth / 2, imageHeight - centre.y - boxHeight / 2, boxWidth, boxHeight};
}

void DropQueuedImages(BoardWatcher& watcher) {
  std::lock_guard lock(watcher.queueMutex);
  watcher.imageQueue.clear();
}

// Takes the next image, or waits up to 50 ms for the capture thread and reports none.
bool NextImage(BoardWatcher& watcher, std::unique_ptr<CapturedImage>& image) {
  if (PopImage(watcher, image) == 0) return true;
  watcher.imageReady.Reset();
  // An image queued between the first look and the reset would otherwise wait out the timeout.
  if (PopImage(watcher, image) == 0) return true;
  watcher.imageReady.WaitFor(kImageWait);
  return false;
}

// Phase 1: the first image in which the board is located becomes the reference; its position is
// the start position. Null when tracking was stopped first.
std::unique_ptr<CapturedImage> FindFirstBoard(BoardWatcher& watcher) {
  while (watcher.trackingRunning == 1) {
    std::unique_ptr<CapturedImage> image;
    if (!NextImage(watcher, image)) continue;
    LocateBoard(*image, watcher.cellCentres);
    if (!IsValidCellTable(watcher.cellCentres)) continue;
    BoardPosition position;
    ReadPosition(watcher.cellCentres, *image, position);
    std::lock_guard lock(watcher.movesMutex);
    watcher.startPosition = position;
    watcher.moves.clear();
    return image;
  }
  return nullptr;
}

}  // namespace

TrackingGeometry ComputeTrackingGeometry(const CellTable& centres, const RecognitionScheme& scheme,
                                         std::int32_t imageHeight) {
  const std::int32_t dx = scheme.dx;
  const std::int32_t dy = scheme.dy;
  const std::int32_t boxWidth = std::min(dx / 2, 20);
  const std::int32_t boxHeight = std::min(dy / 2, 20);
  const CellPoint bottomLeft = centres[CellIndex(9, 0)];
  TrackingGeometry geometry;
  geometry.board = {bottomLeft.x - dx / 2, imageHeight - bottomLeft.y - dy / 2, 9 * dx, 10 * dy};
  for (int k = 0; k < kCells; ++k)
    geometry.cells[k] = CellBox(centres[k], boxWidth, boxHeight, imageHeight);
  geometry.blank = geometry.cells[CellIndex(4, 1)];
  const PixelBox& board = geometry.board;
  for (int row = 0; row < kRows; ++row) {
    std::int32_t first = board.firstRow + board.height;
    std::int32_t end = board.firstRow;
    for (int col = 0; col < kColumns; ++col) {
      const PixelBox& box = geometry.cells[CellIndex(row, col)];
      first = std::min(first, box.firstRow);
      end = std::max(end, box.firstRow + box.height);
    }
    first = std::max(first, board.firstRow);
    end = std::min(end, board.firstRow + board.height);
    geometry.bands[row] = {board.left, first, board.width, std::max(end - first, 0)};
  }
  return geometry;
}

bool IsBoxNearlyBlack(const CapturedImage& image, std::int32_t left, std::int32_t firstRow,
                      std::int32_t width, std::int32_t height) {
  if (!HasRgbPixels(image)) return true;
  const std::int64_t area = static_cast<std::int64_t>(std::max(width, 0)) *
                            static_cast<std::int64_t>(std::max(height, 0));
  const std::int32_t columnBegin = std::max(left, 0);
  const std::int32_t columnEnd =
      static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{left} + width, image.Width()));
  const std::int32_t rowBegin = std::max(firstRow, 0);
  const std::int32_t rowEnd = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{firstRow} + height, image.Height()));
  const std::int32_t stride = image.Stride();
  std::int64_t lit = 0;
  const std::size_t span = 3 * static_cast<std::size_t>(std::max(columnEnd - columnBegin, 0));
  for (std::int32_t row = rowBegin; row < rowEnd && span > 0; ++row) {
    const std::uint8_t* segment =
        image.pixels.data() + static_cast<std::size_t>(row) * stride + 3 * columnBegin;
    // Most rows are all black (an unchanged cell of a difference image): one vectorised pass.
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < span; ++i) any |= segment[i];
    if (any == 0) continue;
    for (std::size_t i = 0; i < span; i += 3)
      lit += (segment[i] | segment[i + 1] | segment[i + 2]) != 0;
  }
  return lit * 10 < area;
}

std::int32_t XorBoardRect(const CapturedImage* newImage, const CapturedImage* reference,
                          std::int32_t left, std::int32_t firstRow, std::int32_t width,
                          std::int32_t height, CapturedImage* difference) {
  if (!newImage || !reference || !difference) return -1;
  if (!HasRgbPixels(*newImage) || !HasRgbPixels(*reference) || !HasRgbPixels(*difference))
    return -1;
  if (!SameShape(*newImage, *reference) || !SameShape(*difference, *reference)) return -1;
  const std::int32_t imageWidth = reference->Width();
  const std::int32_t imageHeight = reference->Height();
  std::int64_t columnEnd = std::int64_t{left} + width;
  if (columnEnd > imageWidth) columnEnd = imageWidth - 1;
  std::int64_t rowEnd = std::int64_t{firstRow} + height;
  if (rowEnd > imageHeight) rowEnd = imageHeight - 1;
  const std::int64_t columnBegin = std::max(left, 0);
  const std::int64_t rowBegin = std::max(firstRow, 0);
  if (columnEnd <= columnBegin) return 0;
  const std::size_t stride = static_cast<std::size_t>(reference->Stride());
  const std::size_t spanBegin = static_cast<std::size_t>(3 * columnBegin);
  const std::size_t spanEnd = static_cast<std::size_t>(3 * columnEnd);
  for (std::int64_t row = rowBegin; row < rowEnd; ++row) {
    const std::size_t offset = static_cast<std::size_t>(row) * stride;
    const std::uint8_t* a = newImage->pixels.data() + offset;
    const std::uint8_t* b = reference->pixels.data() + offset;
    std::uint8_t* d = difference->pixels.data() + offset;
    for (std::size_t i = spanBegin; i < spanEnd; ++i) d[i] = a[i] ^ b[i];
  }
  return 0;
}

bool FindChangedCells(const TrackingGeometry& geometry, const CellTable& centres,
                      const CapturedImage& newImage, const CapturedImage& reference,
                      CapturedImage& difference, std::vector<CellChange>& changes) {
  changes.clear();
  if (!HasRgbPixels(newImage) || !SameShape(newImage, reference)) return false;
  const PixelBox& blank = geometry.blank;
  if (IsBoxNearlyBlack(newImage, blank.left, blank.firstRow, blank.width, blank.height))
    return false;
  for (std::int32_t row = 0; row < kRows; ++row) {
    const PixelBox& band = geometry.bands[row];
    XorBoardRect(&newImage, &reference, band.left, band.firstRow, band.width, band.height,
                 &difference);
    for (std::int32_t col = 0; col < kColumns; ++col) {
      const int k = CellIndex(row, col);
      const PixelBox& box = geometry.cells[k];
      if (IsBoxNearlyBlack(difference, box.left, box.firstRow, box.width, box.height)) continue;
      changes.push_back({row, col, ReadCell(newImage, centres[k])});
    }
  }
  return true;
}

std::int32_t PopImage(BoardWatcher& watcher, std::unique_ptr<CapturedImage>& image) {
  std::lock_guard lock(watcher.queueMutex);
  if (watcher.imageQueue.empty()) return -1;
  image = std::move(watcher.imageQueue.front());
  watcher.imageQueue.pop_front();
  return 0;
}

void CaptureThreadProc(BoardWatcher& watcher) {
  WindowSystem& system = watcher.system;
  while (watcher.captureRunning == 1) {
    const auto started = Clock::now();
    const WindowHandle window = watcher.window;
    const WindowHandle boardWindow = watcher.boardWindow;
    // A board drawn in the top-level window itself is checked once.
    if (window == 0 || !system.IsWindow(window) || boardWindow == 0 ||
        (boardWindow != window && !system.IsWindow(boardWindow))) {
      watcher.window = 0;
      watcher.boardWindow = 0;
      watcher.captureRunning = 0;
      watcher.trackingRunning = 0;
      watcher.imageReady.Set();
      return;
    }
    auto image = std::make_unique<CapturedImage>();
    CaptureWindowImage(system, *image, window, watcher.windowDC);
    image->scheme = &watcher.scheme;
    {
      std::lock_guard lock(watcher.queueMutex);
      watcher.imageQueue.push_back(std::move(image));
    }
    watcher.imageReady.Set();
    const auto due = started + kCapturePeriod;
    while (watcher.captureRunning == 1) {
      const auto now = Clock::now();
      if (now >= due) break;
      std::this_thread::sleep_for(std::min<Clock::duration>(due - now, kStopPoll));
    }
  }
}

void TrackThreadProc(BoardWatcher& watcher) {
  std::unique_ptr<CapturedImage> reference = FindFirstBoard(watcher);
  if (!reference) {
    DropQueuedImages(watcher);
    watcher.trackingRunning = 0;
    return;
  }
  // Outside the board rectangle the difference image is never written; zero it so that a cell box
  // reaching past the rectangle sees no change there.
  CapturedImage difference;
  CopyImage(difference, *reference);
  std::fill(difference.pixels.begin(), difference.pixels.end(), std::uint8_t{0});
  const TrackingGeometry geometry =
      ComputeTrackingGeometry(watcher.cellCentres, watcher.scheme, reference->Height());

  std::vector<CellChange> changes;
  while (watcher.trackingRunning == 1) {
    std::unique_ptr<CapturedImage> image;
    if (!NextImage(watcher, image)) continue;
    if (!FindChangedCells(geometry, watcher.cellCentres, *image, *reference, difference, changes))
      continue;
    if (DeduceMoves(watcher, changes) == 0) reference = std::move(image);
  }
  DropQueuedImages(watcher);
}

std::int32_t StartTracking(BoardWatcher& watcher) {
  watcher.StopTracking();
  // A capture that ended after the last tracking thread had emptied the queue leaves its image.
  DropQueuedImages(watcher);
  {
    std::lock_guard lock(watcher.movesMutex);
    watcher.startPosition.fill(kEmpty);
    watcher.moves.clear();
  }
  watcher.outputCursor = 0;
  watcher.imageReady.Reset();
  // Both flags are raised before either thread starts, so that a capture thread that finds the
  // window gone at once also stops a tracking thread that has not started yet.
  watcher.captureRunning = 1;
  watcher.trackingRunning = 1;
  try {
    watcher.captureThread = std::thread(CaptureThreadProc, std::ref(watcher));
    watcher.trackingThread = std::thread(TrackThreadProc, std::ref(watcher));
  } catch (const std::system_error&) {
    watcher.StopTracking();
    return -1;
  }
  return 0;
}

}  // namespace pellinor
