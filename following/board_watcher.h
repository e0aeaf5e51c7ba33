#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/captured_image.h"
#include "board/recognition_scheme.h"
#include "board/types.h"
#include "following/board_frame.h"
#include "following/followed_game.h"
#include "following/manual_reset_event.h"
#include "following/move_list.h"
#include "platform/window_system.h"

namespace pellinor {

// One observed window and the game followed in it: the window and the child window its board is
// drawn in, the scheme to read it with, and, while it is tracked, a capture thread and a tracking
// thread that turn the window's images into moves. The drivers start and stop tracking, take the
// moves one at a time for replay and read the whole game for saving; nothing else touches the
// threads' state.
class BoardWatcher {
 public:
  explicit BoardWatcher(WindowSystem& system);
  ~BoardWatcher();
  BoardWatcher(const BoardWatcher&) = delete;
  BoardWatcher& operator=(const BoardWatcher&) = delete;

  // Forgets the windows and the game; keeps the loaded scheme. Tracking must have stopped.
  void Reset();
  // Gives back the capture context, then resets.
  void Detach();
  // 0 when a board window was found within 10 capture-and-locate attempts, -1 otherwise.
  std::int32_t AttachWindow(WindowHandle target);
  // True while both the window and its board window exist; otherwise detaches the windows.
  bool IsAttached();
  // Loads the named scheme: LoadScheme's result, the scheme unchanged on a failure.
  SchemeLoadError SetScheme(const std::string& name);
  // Reads with a scheme held in memory (one just learned).
  void UseScheme(const RecognitionScheme& scheme);

  WindowHandle window() const { return window_; }
  WindowHandle boardWindow() const { return boardWindow_; }
  CaptureContext windowDC() const { return windowDC_; }
  const RecognitionScheme& scheme() const { return scheme_; }

  // Starts the capture and tracking threads on an attached watcher with its scheme loaded, after
  // the threads of an earlier run have ended; the game starts afresh. 0, or -1 when the system
  // refused a thread.
  std::int32_t StartTracking();
  // Asks both threads to end and returns at once; they end at their next check.
  void RequestStop();
  // Asks both threads to end and waits until they have.
  void StopTracking();
  // True until tracking is stopped or ends by itself (the window closed).
  bool IsTracking() const { return trackingRunning_; }

  // The moves found (board coordinates, red at the bottom), for the driver and for saving; see
  // MoveList.
  void SetSideFilter(Side filter) { moves_.SetSideFilter(filter); }
  Side sideFilter() const { return moves_.sideFilter(); }
  std::int32_t TakeNextMove(MoveRecord& move) { return moves_.TakeNextMove(move); }
  std::uint32_t outputCursor() const { return moves_.outputCursor(); }
  FollowedGame Game() const { return moves_.Game(); }
  FollowStatus Status() const { return moves_.Status(); }
  FollowSnapshot Snapshot() const { return moves_.Snapshot(); }
  // Every game followed since tracking started, the current one (Game()) last.
  std::vector<FollowedGame> Games() const { return moves_.Games(); }
  // Also wakes `signal` whenever the game or the status changes; set while not tracking.
  void NotifyNewsTo(NewsSignal* signal) { moves_.NotifyNewsTo(signal); }
  std::size_t MoveCount() const { return moves_.MoveCount(); }
  // Waits until the game or its status changes or the timeout passes; see MoveList.
  bool WaitForNews(std::uint64_t& seen, std::chrono::milliseconds timeout) const {
    return moves_.WaitForNews(seen, timeout);
  }
  // Clicks a move (board coordinates) into the board window, turned as the window shows the
  // board (red at the bottom until following has seen otherwise), at the scheme's centres.
  std::int32_t ReplayMove(MoveRecord move);

  // The grid located in the last run, in image coordinates (located again when the window drew
  // the board at another size).
  CellTable cellCentres() const;

 private:
  // Tests put windows without a board and games in by hand.
  friend struct BoardWatcherTestAccess;

  void CaptureLoop();
  void TrackLoop();
  // An image the capture thread took, and how long the board in it had stayed the same.
  struct QueuedImage {
    std::unique_ptr<CapturedImage> image;
    Frame frame = Frame::Moving;
  };
  // The next queued image, or none after waiting up to 50 ms for the capture thread.
  QueuedImage NextImage();
  void Queue(std::unique_ptr<CapturedImage> image, Frame frame);
  // Captures the window; false when it is gone (tracking then stops).
  bool Capture(std::unique_ptr<CapturedImage>& image);
  void DropQueuedImages();

  WindowSystem& system_;
  std::atomic<WindowHandle> window_{0};
  std::atomic<WindowHandle> boardWindow_{0};
  CaptureContext windowDC_ = 0;
  RecognitionScheme scheme_{};

  std::atomic<bool> captureRunning_{false};
  std::atomic<bool> trackingRunning_{false};
  std::thread captureThread_;
  std::thread trackingThread_;

  std::mutex queueMutex_;  // guards imageQueue_
  std::deque<QueuedImage> imageQueue_;
  ManualResetEvent imageReady_;

  MoveList moves_;
  mutable std::mutex cellsMutex_;  // guards cellCentres_, boardArea_, clickCells_ and clicked_
  CellTable cellCentres_{};
  Rect boardArea_{};  // where the board is in the window's image; empty until located
  // Where ReplayMove clicks (board-window coordinates): the scheme's cells, moved with the board
  // when the window draws it elsewhere or at another size.
  CellTable clickCells_{};
  std::vector<ClickedMove> clicked_;  // clicked since the tracking thread last looked
};

}  // namespace pellinor
