#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/position.h"
#include "board/recognition_scheme.h"
#include "following/move_record.h"
#include "platform/window_system.h"

namespace pellinor {

// A manual-reset event: Set wakes every waiter and stays set until Reset.
class ManualResetEvent {
 public:
  void Set();
  void Reset();
  // True when the event was set within the timeout.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// The record of one observed window and the game followed in it. The fields keep the order of the
// design; the mutexes guard the image queue and the move list, the threads are the capture and
// tracking threads of the current or last run.
struct BoardWatcher {
  explicit BoardWatcher(WindowSystem& system);
  ~BoardWatcher();
  BoardWatcher(const BoardWatcher&) = delete;
  BoardWatcher& operator=(const BoardWatcher&) = delete;

  std::atomic<std::uint8_t> captureRunning{0};
  std::atomic<std::uint8_t> trackingRunning{0};
  CellTable cellCentres{};
  std::atomic<WindowHandle> window{0};
  CaptureContext windowDC = 0;
  std::atomic<WindowHandle> boardWindow{0};
  std::string schemeName;  // empty until SetScheme
  ManualResetEvent imageReady;
  std::atomic<std::int32_t> sideFilter{0};
  std::deque<std::unique_ptr<CapturedImage>> imageQueue;
  BoardPosition startPosition{};
  std::vector<MoveRecord> moves;
  std::uint32_t outputCursor = 0;
  RecognitionScheme scheme{};

  WindowSystem& system;
  std::mutex queueMutex;          // guards imageQueue
  mutable std::mutex movesMutex;  // guards moves and startPosition while tracking
  std::thread captureThread;
  std::thread trackingThread;

  void Reset();
  void Detach();
  // 0 when a board window was found within 10 capture-and-locate attempts, -1 otherwise.
  std::int32_t AttachWindow(WindowHandle target);
  bool IsAttached();
  // Stores the name and loads its scheme; returns LoadScheme's result (callers that only need the
  // name stored may ignore it).
  std::int32_t SetScheme(const std::string& name);

  // Clears both run flags and waits until the capture and tracking threads have ended.
  void StopTracking();
  // A consistent copy of the move list.
  std::vector<MoveRecord> MovesSnapshot() const;
  std::size_t MoveCount() const;
};

}  // namespace pellinor
