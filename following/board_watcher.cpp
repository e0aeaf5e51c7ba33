#include "following/board_watcher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "board/board_locator.h"
#include "board/cell_table.h"
#include "board/orientation.h"
#include "following/follow_trace.h"
#include "following/game_follower.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace pellinor {

namespace {

using namespace std::chrono_literals;
constexpr int kAttachAttempts = 10;
constexpr auto kImageWait = 50ms;
// While the board changes, captures follow each other this closely; a board counts as settled
// once its pixels stayed the same for kSettleTime. Programs animate a move in frames up to about
// 90 ms apart (XBoard on a loaded machine), a frame may show the moving piece exactly on a cell it
// passes, and a busy program may hold a frame of a slide for 150 ms (browsers do): a settled board
// has stayed longer than that, by a capture period and its jitter.
constexpr auto kActivePeriod = 25ms;
constexpr auto kSettleTime = 200ms;
// A board that stayed the same this long is steady: two captures after the change alike. The
// follower takes it as settled in a program it saw show its moves at once (no animation).
constexpr auto kSteadyTime = 50ms;
// The longest wait for a change before the window is looked at anyway (and checked to exist).
constexpr auto kIdleCheck = 1000ms;

// The board's rectangle in the window's image: the located grid and half a square around it.
Rect BoardArea(const CellTable& centres, const RecognitionScheme& scheme) {
  const CellPoint topLeft = centres[CellIndex(0, 0)];
  const CellPoint bottomRight = centres[CellIndex(kRows - 1, kColumns - 1)];
  // Image rows count from 1 at the top; the area counts them from 0.
  return {topLeft.x - scheme.dx / 2 - 1, topLeft.y - 1 - scheme.dy / 2 - 1,
          bottomRight.x + scheme.dx / 2 + 2, bottomRight.y - 1 + scheme.dy / 2 + 2};
}

}  // namespace

BoardWatcher::BoardWatcher(WindowSystem& system) : system_(system) {}

BoardWatcher::~BoardWatcher() {
  StopTracking();
  Detach();
}

void BoardWatcher::Reset() {
  window_ = 0;
  windowDC_ = 0;
  boardWindow_ = 0;
  captureRunning_ = false;
  trackingRunning_ = false;
  moves_.SetSideFilter(Side::Red);
  moves_.Clear();
  std::lock_guard lock(cellsMutex_);
  cellCentres_.fill(CellPoint{});
  boardArea_ = {};
  clickCells_ = scheme_.cells;
  clicked_.clear();
}

void BoardWatcher::Detach() {
  if (windowDC_ != 0) {
    system_.ReleaseCaptureContext(window_, windowDC_);
    windowDC_ = 0;
  }
  Reset();
}

std::int32_t BoardWatcher::AttachWindow(WindowHandle target) {
  // A context of an earlier attach is given back before the new one is taken.
  if (windowDC_ != 0) system_.ReleaseCaptureContext(window_, windowDC_);
  window_ = target;
  windowDC_ = system_.AcquireCaptureContext(target);
  boardWindow_ = 0;
  for (int attempt = 0; attempt < kAttachAttempts && boardWindow_ == 0; ++attempt) {
    CapturedImage image;
    CaptureWindowImage(system_, image, target, windowDC_);
    CellTable table;
    LocateBoard(image, table);
    if (IsValidCellTable(table)) boardWindow_ = FindBoardWindow(system_, target, table, false);
  }
  return boardWindow_ != 0 ? 0 : -1;
}

bool BoardWatcher::IsAttached() {
  const WindowHandle observed = window_;
  const WindowHandle board = boardWindow_;
  if (observed != 0 && system_.IsWindow(observed) && board != 0 && system_.IsWindow(board))
    return true;
  // The windows are gone: so is any use of their capture context.
  if (windowDC_ != 0) {
    system_.ReleaseCaptureContext(observed, windowDC_);
    windowDC_ = 0;
  }
  window_ = 0;
  boardWindow_ = 0;
  return false;
}

SchemeLoadError BoardWatcher::SetScheme(const std::string& name) {
  const SchemeLoadError result = LoadScheme(name, scheme_);
  std::lock_guard lock(cellsMutex_);
  clickCells_ = scheme_.cells;
  return result;
}

void BoardWatcher::UseScheme(const RecognitionScheme& scheme) {
  scheme_ = scheme;
  std::lock_guard lock(cellsMutex_);
  clickCells_ = scheme_.cells;
}

std::int32_t BoardWatcher::StartTracking() {
  StopTracking();
  moves_.Clear();
  imageReady_.Reset();
  {
    std::lock_guard lock(cellsMutex_);
    clicked_.clear();
  }
  // Both flags are raised before either thread starts, so that a capture thread that finds the
  // window gone at once also stops a tracking thread that has not started yet.
  captureRunning_ = true;
  trackingRunning_ = true;
  try {
    captureThread_ = std::thread(&BoardWatcher::CaptureLoop, this);
    trackingThread_ = std::thread(&BoardWatcher::TrackLoop, this);
  } catch (const std::system_error&) {
    StopTracking();
    return -1;
  }
  return 0;
}

void BoardWatcher::RequestStop() {
  captureRunning_ = false;
  trackingRunning_ = false;
  imageReady_.Set();
}

void BoardWatcher::StopTracking() {
  RequestStop();
  for (std::thread* thread : {&captureThread_, &trackingThread_}) {
    if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
  }
  DropQueuedImages();
}

std::int32_t BoardWatcher::ReplayMove(MoveRecord move) {
  const FollowStatus status = moves_.Status();
  const Orientation view = status.orientation.value_or(Orientation::RedAtBottom);
  CellTable cells;
  {
    std::lock_guard lock(cellsMutex_);
    cells = clickCells_;
    // Following learns of the click before any image that may show it.
    if (status.state == FollowState::Following) clicked_.push_back({status.position, move});
  }
  return pellinor::ReplayMove(system_, boardWindow_, cells, ToWindowView(move, view));
}

CellTable BoardWatcher::cellCentres() const {
  std::lock_guard lock(cellsMutex_);
  return cellCentres_;
}

void BoardWatcher::DropQueuedImages() {
  std::lock_guard lock(queueMutex_);
  imageQueue_.clear();
}

BoardWatcher::QueuedImage BoardWatcher::NextImage() {
  auto pop = [this]() -> QueuedImage {
    std::lock_guard lock(queueMutex_);
    if (imageQueue_.empty()) return {};
    QueuedImage next = std::move(imageQueue_.front());
    imageQueue_.pop_front();
    return next;
  };
  if (QueuedImage next = pop(); next.image) return next;
  imageReady_.Reset();
  // An image queued between the first look and the reset would otherwise wait out the timeout.
  if (QueuedImage next = pop(); next.image) return next;
  imageReady_.WaitFor(kImageWait);
  return {};
}

void BoardWatcher::Queue(std::unique_ptr<CapturedImage> image, Frame frame) {
  {
    std::lock_guard lock(queueMutex_);
    imageQueue_.push_back({std::move(image), frame});
  }
  imageReady_.Set();
}

bool BoardWatcher::Capture(std::unique_ptr<CapturedImage>& image) {
  const WindowHandle window = window_;
  const WindowHandle boardWindow = boardWindow_;
  // A board drawn in the top-level window itself is checked once.
  if (window == 0 || !system_.IsWindow(window) || boardWindow == 0 ||
      (boardWindow != window && !system_.IsWindow(boardWindow)))
    return false;
  if (!image) image = std::make_unique<CapturedImage>();
  CaptureWindowImage(system_, *image, window, windowDC_);
  return true;
}

// Captures while the board changes and hands every image on, marking those in which the board has
// settled; between changes it waits to be told of one.
void BoardWatcher::CaptureLoop() {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<CapturedImage> previous;
  std::unique_ptr<CapturedImage> lastSettled;
  Clock::time_point changedAt = Clock::now();
  bool settled = false;
  bool steady = false;
  while (captureRunning_) {
    Rect area;
    {
      std::lock_guard lock(cellsMutex_);
      area = boardArea_;
    }
    // Until the board is located, a change anywhere in the window counts.
    const bool areaKnown = area.right > area.left && area.bottom > area.top;
    const Rect watched = areaKnown ? area : Rect{0, 0, INT32_MAX, INT32_MAX};
    if (previous && !settled) {
      std::this_thread::sleep_for(kActivePeriod);
    } else if (lastSettled && !system_.WaitForChange(window_, windowDC_, watched, kIdleCheck)) {
      // Nothing changed; the window is still checked to exist.
      const WindowHandle window = window_;
      if (window != 0 && system_.IsWindow(window)) continue;
    }
    if (!captureRunning_) break;
    std::unique_ptr<CapturedImage> image;
    if (!Capture(image)) {
      window_ = 0;
      boardWindow_ = 0;
      RequestStop();
      return;
    }
    const Clock::time_point now = Clock::now();
    if (!previous || !SamePixels(*previous, *image, area)) {
      changedAt = now;
      settled = false;
      steady = false;
    }
    previous = std::move(image);
    if (settled) continue;
    if (now - changedAt < kSettleTime) {
      const bool nowSteady = !steady && now - changedAt >= kSteadyTime;
      steady = steady || nowSteady;
      Queue(std::make_unique<CapturedImage>(*previous), nowSteady ? Frame::Steady : Frame::Moving);
      continue;
    }
    settled = true;
    if (lastSettled && SamePixels(*lastSettled, *previous, area)) continue;
    lastSettled = std::make_unique<CapturedImage>(*previous);
    Queue(std::make_unique<CapturedImage>(*previous), Frame::Settled);
  }
}

namespace {

// Where a tracking run writes the frames it reads when PELLINOR_FOLLOW_TRACE is set (to anything
// but 0): follow-<window>-<seconds since the epoch>.trace in the data folder's "traces" folder;
// nothing otherwise, or when that file cannot be made.
std::unique_ptr<std::ofstream> OpenTrace(WindowHandle window) {
  const char* wanted = std::getenv("PELLINOR_FOLLOW_TRACE");
  if (wanted == nullptr || *wanted == '\0' || std::string_view(wanted) == "0") return nullptr;
  const std::filesystem::path folder = DataFolder() / "traces";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    PELLINOR_LOG(Warning) << "cannot make the trace folder: " << error.message();
    return nullptr;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const std::filesystem::path path =
      folder / ("follow-" + std::to_string(window) + "-" + std::to_string(seconds) + ".trace");
  auto trace = std::make_unique<std::ofstream>(path);
  if (!*trace) {
    PELLINOR_LOG(Warning) << "cannot write the trace " << path.string();
    return nullptr;
  }
  *trace << kTraceHeader << "\n";
  PELLINOR_LOG(Info) << "writing the frames read to " << path.string();
  return trace;
}

}  // namespace

void BoardWatcher::TrackLoop() {
  GameFollower follower(scheme_);
  std::unique_ptr<std::ofstream> trace = OpenTrace(window_);
  follower.RecordTo(trace.get(), GameFollower::Clock::now());
  while (trackingRunning_) {
    QueuedImage next = NextImage();
    if (!next.image) {
      if (follower.Tick()) moves_.Publish(follower.games(), follower.status());
      continue;
    }
    {
      std::lock_guard lock(cellsMutex_);
      for (const ClickedMove& click : std::exchange(clicked_, {})) follower.Clicked(click);
    }
    const bool hadBoard = follower.HasBoard();
    const bool news = follower.Feed(std::move(next.image), next.frame);
    if (!news && hadBoard == follower.HasBoard() && !follower.Relocated()) continue;
    if (!hadBoard || follower.Relocated()) {
      std::lock_guard lock(cellsMutex_);
      const bool readable = follower.status().reason != LostReason::Resized;
      if (hadBoard && readable) {
        // The board window keeps its offset in the window's image: the clicks move with the board.
        for (int k = 0; k < kCells; ++k)
          clickCells_[k] = {clickCells_[k].x + follower.cellCentres()[k].x - cellCentres_[k].x,
                            clickCells_[k].y + follower.cellCentres()[k].y - cellCentres_[k].y};
      }
      cellCentres_ = follower.cellCentres();
      // Until the board is read again, a change anywhere in the window counts.
      boardArea_ = readable ? BoardArea(cellCentres_, follower.scheme()) : Rect{};
    }
    moves_.Publish(follower.games(), follower.status());
  }
  DropQueuedImages();
}

}  // namespace pellinor
