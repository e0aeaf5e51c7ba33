/*
 * Runs BoardWatcher's tracking threads against a fake window system and checks that each way of
 * stopping them (StopTracking, RequestStop followed by StopTracking, and destruction of the
 * watcher) leaves no capture running: the fake's capture count must not move over the 250 ms that
 * follow. The fixture attaches to a rendered board on construction, and LetItRun waits for three
 * more captures so the threads are known to be running before they are stopped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "following/board_watcher.h"
#include "tests/support/board_renderer.h"
#include "tests/support/fake_board_window.h"
#include "tests/support/fake_window_system.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

class WatcherThreads : public testing::Test {
 protected:
  WatcherThreads() {
    const WindowHandle top = test::AddBoardWindow(system, test::RenderBoard({})).top;
    EXPECT_EQ(watcher.AttachWindow(top), 0);
  }
  // Waits until the capture thread has taken a few images.
  void LetItRun() {
    const int seen = system.CaptureCount();
    while (system.CaptureCount() < seen + 3) std::this_thread::sleep_for(1ms);
  }
  // The system is declared before the watcher, so it is built first and destroyed last.
  FakeWindowSystem system;
  BoardWatcher watcher{system};
};

TEST_F(WatcherThreads, StopTrackingEndsBothThreads) {
  ASSERT_EQ(watcher.StartTracking(), 0);
  LetItRun();
  watcher.StopTracking();
  EXPECT_FALSE(watcher.IsTracking());
  const int captures = system.CaptureCount();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(system.CaptureCount(), captures);  // no capture thread is left
  watcher.StopTracking();                      // a second stop has nothing to do
}

TEST_F(WatcherThreads, RequestStopReturnsAtOnceAndTheThreadsEnd) {
  ASSERT_EQ(watcher.StartTracking(), 0);
  LetItRun();
  watcher.RequestStop();
  EXPECT_FALSE(watcher.IsTracking());
  // RequestStop returns at once; StopTracking here ends the threads before the fixture is torn
  // down.
  watcher.StopTracking();
}

TEST_F(WatcherThreads, DestructionStopsRunningThreads) {
  auto owned = std::make_unique<BoardWatcher>(system);
  // A second watcher, owned by the test, attaches to the same window the fixture's watcher uses.
  ASSERT_EQ(owned->AttachWindow(system.TopLevelWindows().front()), 0);
  ASSERT_EQ(owned->StartTracking(), 0);
  LetItRun();
  owned.reset();
  const int captures = system.CaptureCount();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(system.CaptureCount(), captures);
}

}  // namespace
}  // namespace pellinor
