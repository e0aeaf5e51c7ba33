// The capture and tracking threads of a watcher on the fake window system: the test changes the
// window's pixels in a sequence and watches the move list.
#include "following/board_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "board/scheme_learning.h"
#include "platform/paths.h"
#include "tests/support/board_renderer.h"
#include "tests/support/fake_board_window.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// Polls until the condition holds; the deadline only bounds a failing test.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class TrackingTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("pellinor-tracking-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    SetDataFolder(folder);
    position = OpeningPosition();
    windows = test::AddBoardWindow(system, Render());
    watcher = std::make_unique<BoardWatcher>(system);
    ASSERT_TRUE(LearnScheme(system, windows.top, scheme, "board").Learned());
    ASSERT_EQ(watcher->AttachWindow(windows.top), 0);
    ASSERT_EQ(watcher->SetScheme("board"), SchemeLoadError::None);
    watcher->SetSideFilter(Side::None);
  }
  void TearDown() override {
    watcher.reset();
    SetDataFolder({});
    std::filesystem::remove_all(folder);
  }

  CapturedImage Render() {
    test::BoardDrawing drawing;
    drawing.position = position;
    return test::RenderBoard(drawing);
  }

  // Shows the current position and waits until a capture has taken it.
  void Show() { ShowPixels(test::ToWindowPixels(Render())); }
  // The watcher captures the new pixels until they have settled, then waits for a change: the
  // pixels were seen once no capture came for a while.
  void ShowPixels(WindowPixels pixels) {
    const int seen = system.CaptureCount();
    system.SetPixels(windows.top, std::move(pixels));
    ASSERT_TRUE(WaitUntil([&] { return system.CaptureCount() > seen; }));
    int count = -1;
    ASSERT_TRUE(WaitUntil([&] {
      const int now = system.CaptureCount();
      if (now == count) return true;
      count = now;
      std::this_thread::sleep_for(80ms);
      return false;
    }));
  }
  // Starts tracking and waits until the current position was captured: the start position.
  void StartFollowing() {
    ASSERT_EQ(watcher->StartTracking(), 0);
    ASSERT_TRUE(WaitUntil([&] { return watcher->Status().state == FollowState::Following; }));
  }
  void Play(int fromRow, int fromCol, int toRow, int toCol) {
    position[CellIndex(toRow, toCol)] = position[CellIndex(fromRow, fromCol)];
    position[CellIndex(fromRow, fromCol)] = kEmpty;
  }
  bool WaitForMoves(std::size_t count) {
    return WaitUntil([&] { return watcher->MoveCount() >= count; });
  }

  std::filesystem::path folder;
  FakeWindowSystem system;
  test::BoardWindows windows;
  RecognitionScheme scheme;
  BoardPosition position;
  std::unique_ptr<BoardWatcher> watcher;
};

TEST_F(TrackingTest, FollowsMovesInOrder) {
  StartFollowing();
  Play(7, 1, 7, 4);
  Show();
  Play(0, 1, 2, 2);
  Show();
  // A capture with a move and its reply at once.
  Play(9, 1, 7, 2);
  Play(2, 7, 2, 4);
  Show();
  ASSERT_TRUE(WaitForMoves(4));
  EXPECT_EQ(watcher->Game().moves, (std::vector<MoveRecord>{{kRedCannon, 7, 1, 7, 4},
                                                            {kBlackHorse, 0, 1, 2, 2},
                                                            {kRedHorse, 9, 1, 7, 2},
                                                            {kBlackCannon, 2, 7, 2, 4}}));
  EXPECT_EQ(watcher->Game().startPosition, OpeningPosition());
  MoveRecord move;
  ASSERT_EQ(watcher->TakeNextMove(move), 0);
  EXPECT_EQ(move, (MoveRecord{kRedCannon, 7, 1, 7, 4}));
  EXPECT_TRUE(watcher->IsTracking());
}

TEST_F(TrackingTest, LiftedPieceKeepsTheReferenceUntilPutDown) {
  StartFollowing();
  position[CellIndex(7, 1)] = kEmpty;  // the cannon is in the hand
  Show();
  position[CellIndex(7, 4)] = kRedCannon;
  Show();
  ASSERT_TRUE(WaitForMoves(1));
  EXPECT_EQ(watcher->Game().moves, (std::vector<MoveRecord>{{kRedCannon, 7, 1, 7, 4}}));
}

TEST_F(TrackingTest, BlankCaptureIsDropped) {
  StartFollowing();
  ShowPixels({});  // the capture fails and delivers a black image
  // Had the blank image become the reference, this capture would differ from it everywhere and
  // give no move.
  Play(7, 1, 7, 4);
  Show();
  ASSERT_TRUE(WaitForMoves(1));
  EXPECT_EQ(watcher->Game().moves, (std::vector<MoveRecord>{{kRedCannon, 7, 1, 7, 4}}));
}

TEST_F(TrackingTest, ClosedWindowStopsBothThreads) {
  StartFollowing();
  Play(7, 1, 7, 4);
  Show();
  ASSERT_TRUE(WaitForMoves(1));
  system.RemoveWindow(windows.top);
  ASSERT_TRUE(WaitUntil([&] { return !watcher->IsTracking(); }));
  EXPECT_EQ(watcher->window(), 0u);
  EXPECT_EQ(watcher->boardWindow(), 0u);
  watcher->StopTracking();
  // The game followed so far stays for saving.
  EXPECT_EQ(watcher->MoveCount(), 1u);
}

TEST_F(TrackingTest, StopBeforeAnyBoardWasLocated) {
  system.SetPixels(windows.top, {});
  ASSERT_EQ(watcher->StartTracking(), 0);
  const int seen = system.CaptureCount();
  ASSERT_TRUE(WaitUntil([&] { return system.CaptureCount() > seen + 1; }));
  watcher->StopTracking();
  EXPECT_FALSE(watcher->IsTracking());
  EXPECT_EQ(watcher->Game(), FollowedGame{});
}

TEST_F(TrackingTest, RestartEndsTheEarlierRunAndBeginsAFreshGame) {
  StartFollowing();
  Play(7, 1, 7, 4);
  Show();
  ASSERT_TRUE(WaitForMoves(1));
  MoveRecord move;
  ASSERT_EQ(watcher->TakeNextMove(move), 0);
  // The game begins again: at the opening, since the position shown is one move from it.
  StartFollowing();
  EXPECT_EQ(watcher->outputCursor(), 0u);
  Play(0, 1, 2, 2);
  Show();
  ASSERT_TRUE(WaitForMoves(2));
  EXPECT_EQ(watcher->Game().moves,
            (std::vector<MoveRecord>{{kRedCannon, 7, 1, 7, 4}, {kBlackHorse, 0, 1, 2, 2}}));
  EXPECT_EQ(watcher->Game().startPosition, OpeningPosition());
}

TEST_F(TrackingTest, WatcherDestroyedWhileTracking) {
  StartFollowing();
  Play(7, 1, 7, 4);
  system.SetPixels(windows.top, test::ToWindowPixels(Render()));
  watcher.reset();
  EXPECT_EQ(system.OpenCaptureContexts(), 0);
}

}  // namespace
}  // namespace pellinor
