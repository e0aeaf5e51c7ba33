#include <gtest/gtest.h>

#include "board/board_watcher.h"
#include "platform/fake/fake_window_system.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// Threads that run as the capture and tracking threads do: polling their flags, the capture
// thread queueing images. StopTracking must end both and leave no image queued.
TEST(WatcherThreads, StopTrackingJoinsBothThreadsAndEmptiesTheQueue) {
  FakeWindowSystem system;
  BoardWatcher watcher(system);
  watcher.captureRunning = 1;
  watcher.trackingRunning = 1;
  std::atomic<int> queued{0};
  watcher.captureThread = std::thread([&] {
    while (watcher.captureRunning == 1) {
      {
        std::lock_guard lock(watcher.queueMutex);
        watcher.imageQueue.push_back(std::make_unique<CapturedImage>());
      }
      ++queued;
      watcher.imageReady.Set();
      std::this_thread::sleep_for(1ms);
    }
  });
  std::atomic<bool> trackingEnded{false};
  watcher.trackingThread = std::thread([&] {
    while (watcher.trackingRunning == 1) {
      watcher.imageReady.WaitFor(50ms);
      watcher.imageReady.Reset();
    }
    trackingEnded = true;
  });
  while (queued < 5) std::this_thread::sleep_for(1ms);
  watcher.StopTracking();
  EXPECT_TRUE(trackingEnded);
  EXPECT_FALSE(watcher.captureThread.joinable());
  EXPECT_FALSE(watcher.trackingThread.joinable());
  EXPECT_TRUE(watcher.imageQueue.empty());
  watcher.StopTracking();  // a second stop has nothing to do
}

TEST(WatcherThreads, DestructionStopsRunningThreads) {
  FakeWindowSystem system;
  std::atomic<bool> ended{false};
  {
    BoardWatcher watcher(system);
    watcher.captureRunning = 1;
    watcher.captureThread = std::thread([&] {
      while (watcher.captureRunning == 1) std::this_thread::sleep_for(1ms);
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace pellinor
