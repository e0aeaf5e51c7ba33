#include "board/board_watcher.h"

namespace pellinor {

namespace {

constexpr int kAttachAttempts = 10;

}  // namespace

void ManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool ManualResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return set_; });
}

BoardWatcher::BoardWatcher(WindowSystem& system) : system(system) {
  Reset();
}

BoardWatcher::~BoardWatcher() {
  StopTracking();
  Detach();
}

void BoardWatcher::Reset() {
  window = 0;
  windowDC = 0;
  boardWindow = 0;
  schemeName.clear();
  captureRunning = 0;
  trackingRunning = 0;
  sideFilter = 0;
  outputCursor = 0;
  cellCentres.fill(CellPoint{});
  std::lock_guard lock(movesMutex);
  moves.clear();
  startPosition.fill(kEmpty);
}

void BoardWatcher::Detach() {
  schemeName.clear();
  if (windowDC != 0) {
    system.ReleaseCaptureContext(window, windowDC);
    windowDC = 0;
  }
  Reset();
}

std::int32_t BoardWatcher::AttachWindow(WindowHandle target) {
  // A context of an earlier attach is given back before the new one is taken.
  if (windowDC != 0) system.ReleaseCaptureContext(window, windowDC);
  window = target;
  windowDC = system.AcquireCaptureContext(target);
  boardWindow = 0;
  for (int attempt = 0; attempt < kAttachAttempts && boardWindow == 0; ++attempt) {
    CapturedImage image;
    CaptureWindowImage(system, image, target, windowDC);
    CellTable table;
    LocateBoard(image, table);
    if (IsValidCellTable(table)) boardWindow = FindBoardWindow(system, target, table, false);
  }
  return boardWindow != 0 ? 0 : -1;
}

bool BoardWatcher::IsAttached() {
  const WindowHandle observed = window;
  const WindowHandle board = boardWindow;
  if (observed != 0 && system.IsWindow(observed) && board != 0 && system.IsWindow(board))
    return true;
  // The windows are gone: so is any use of their capture context.
  if (windowDC != 0) {
    system.ReleaseCaptureContext(observed, windowDC);
    windowDC = 0;
  }
  window = 0;
  boardWindow = 0;
  return false;
}

std::int32_t BoardWatcher::SetScheme(const std::string& name) {
  schemeName = name;
  return LoadScheme(name, scheme);
}

void BoardWatcher::StopTracking() {
  captureRunning = 0;
  trackingRunning = 0;
  imageReady.Set();
  for (std::thread* thread : {&captureThread, &trackingThread}) {
    if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
  }
  std::lock_guard lock(queueMutex);
  imageQueue.clear();
}

std::vector<MoveRecord> BoardWatcher::MovesSnapshot() const {
  std::lock_guard lock(movesMutex);
  return moves;
}

std::size_t BoardWatcher::MoveCount() const {
  std::lock_guard lock(movesMutex);
  return moves.size();
}

}  // namespace pellinor
