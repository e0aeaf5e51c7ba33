/*
 * Checks BoardWatcher against a fake window system whose windows show a rendered board. Attaching
 * finds the window the board is drawn in, whether a child or the top-level window, and fails after
 * ten captures when there is none. Capture contexts are given back on a failed attach, on
 * re-attaching, on Detach and on destruction. Reset drops the windows and the game but keeps the
 * scheme, and SetScheme reads named schemes from a temporary data folder. ManualResetEvent's
 * stay-set behaviour is checked last.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "following/board_watcher.h"
#include "following/manual_reset_event.h"
#include "tests/support/board_renderer.h"
#include "tests/support/fake_board_window.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/scoped_data_folder.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// Every test gets a new fake system and a board drawn with default settings, which it adds windows
// to show.
class Watcher : public ::testing::Test {
 protected:
  CapturedImage board = test::RenderBoard(test::BoardDrawing{});
  FakeWindowSystem system;
};

TEST_F(Watcher, AttachesToABoardInAChildWindow) {
  // The board is shown only in the second child, so the watcher must pick children[1] and not the
  // toolbar or the top window.
  const test::BoardWindows windows = test::AddBoardWindow(
      system, board, 100, 50,
      {{{0, 0, 480, 30}, -1, true, true, "Toolbar"}, {{0, 30, 480, 520}, -1, true, true, "Board"}});
  BoardWatcher watcher(system);
  EXPECT_EQ(watcher.AttachWindow(windows.top), 0);
  EXPECT_EQ(watcher.window(), windows.top);
  EXPECT_EQ(watcher.boardWindow(), windows.children[1]);
  EXPECT_NE(watcher.windowDC(), CaptureContext{0});
  // A single capture was enough to find the board.
  EXPECT_EQ(system.CaptureCount(), 1);
  EXPECT_TRUE(watcher.IsAttached());
  // Attaching finds windows only: no position, no located table is kept.
  EXPECT_EQ(watcher.cellCentres(), CellTable{});
}

TEST_F(Watcher, AttachesToABoardDrawnInTheTopLevelWindow) {
  const WindowHandle top = test::AddBoardWindow(system, board).top;
  BoardWatcher watcher(system);
  EXPECT_EQ(watcher.AttachWindow(top), 0);
  EXPECT_EQ(watcher.boardWindow(), top);
}

TEST_F(Watcher, AWindowWithoutABoardFailsAfterTenAttempts) {
  CapturedImage blank;
  AllocateImage(blank, 480, 520);
  // A blank image of board size has nothing to locate, so attaching tries ten captures and then
  // returns -1.
  const WindowHandle top = test::AddBoardWindow(system, blank).top;
  BoardWatcher watcher(system);
  EXPECT_EQ(watcher.AttachWindow(top), -1);
  EXPECT_EQ(system.CaptureCount(), 10);
  // After the failed attach window() still returns the top window; the IsAttached call below
  // returns false and clears it to 0.
  EXPECT_EQ(watcher.window(), top);
  EXPECT_EQ(watcher.boardWindow(), WindowHandle{0});
  EXPECT_FALSE(watcher.IsAttached());
  EXPECT_EQ(watcher.window(), WindowHandle{0});
  // The ten failed attempts leave no capture context open.
  EXPECT_EQ(system.OpenCaptureContexts(), 0);
}

TEST_F(Watcher, IsAttachedFailsOnceTheProgramIsClosed) {
  const test::BoardWindows windows =
      test::AddBoardWindow(system, board, 0, 0, {{{0, 0, 480, 520}}});
  BoardWatcher watcher(system);
  ASSERT_EQ(watcher.AttachWindow(windows.top), 0);
  system.RemoveWindow(windows.children[0]);  // the board window alone is enough
  EXPECT_FALSE(watcher.IsAttached());
  EXPECT_EQ(watcher.window(), WindowHandle{0});
  EXPECT_EQ(watcher.boardWindow(), WindowHandle{0});
  EXPECT_EQ(system.OpenCaptureContexts(), 0);
  // Attaching again after the loss works like a first attach.
  EXPECT_EQ(watcher.AttachWindow(windows.top), 0);
  system.RemoveWindow(windows.top);
  EXPECT_FALSE(watcher.IsAttached());
}

TEST_F(Watcher, CaptureContextsAreGivenBack) {
  const WindowHandle first = test::AddBoardWindow(system, board).top;
  const WindowHandle second = test::AddBoardWindow(system, board).top;
  {
    BoardWatcher watcher(system);
    ASSERT_EQ(watcher.AttachWindow(first), 0);
    ASSERT_EQ(watcher.AttachWindow(second), 0);  // re-attaching gives the first one back
    EXPECT_EQ(system.OpenCaptureContexts(), 1);
    watcher.Detach();
    EXPECT_EQ(system.OpenCaptureContexts(), 0);
    EXPECT_EQ(watcher.window(), WindowHandle{0});
    EXPECT_EQ(watcher.windowDC(), CaptureContext{0});
    ASSERT_EQ(watcher.AttachWindow(first), 0);
  }
  EXPECT_EQ(system.OpenCaptureContexts(), 0);  // and the destructor gives back the last
}

TEST_F(Watcher, ResetForgetsTheWindowsAndTheGameAndKeepsTheScheme) {
  const WindowHandle top = test::AddBoardWindow(system, board).top;
  BoardWatcher watcher(system);
  // Before anything is attached, the followed game's start position holds only empty cells.
  for (std::int32_t code : watcher.Game().startPosition) EXPECT_EQ(code, kEmpty);
  ASSERT_EQ(watcher.AttachWindow(top), 0);
  RecognitionScheme scheme;
  scheme.dx = 44;
  watcher.UseScheme(scheme);
  // The filter is moved off Red so that Reset visibly puts it back.
  watcher.SetSideFilter(Side::None);
  watcher.Reset();
  EXPECT_EQ(watcher.window(), WindowHandle{0});
  EXPECT_EQ(watcher.boardWindow(), WindowHandle{0});
  EXPECT_FALSE(watcher.IsTracking());
  EXPECT_EQ(watcher.sideFilter(), Side::Red);
  EXPECT_EQ(watcher.outputCursor(), 0u);
  EXPECT_EQ(watcher.cellCentres(), CellTable{});
  EXPECT_EQ(watcher.Game(), FollowedGame{});
  // The scheme set before Reset is still in use after it.
  EXPECT_EQ(watcher.scheme().dx, 44);
}

TEST_F(Watcher, SetSchemeLoadsTheFile) {
  test::ScopedDataFolder folder;
  RecognitionScheme first, second;
  first.dx = 40;
  second.dx = 57;
  // A template entry is marked as well, so the memcmp below compares the whole record and not only
  // dx.
  second.templates[13][399] = 0xABCDEF;
  ASSERT_EQ(SaveScheme("first", first), SchemeSaveError::None);
  ASSERT_EQ(SaveScheme("second", second), SchemeSaveError::None);
  BoardWatcher watcher(system);
  EXPECT_EQ(watcher.SetScheme("first"), SchemeLoadError::None);
  EXPECT_EQ(watcher.scheme().dx, 40);
  EXPECT_EQ(watcher.SetScheme("second"), SchemeLoadError::None);
  EXPECT_EQ(std::memcmp(&watcher.scheme(), &second, sizeof second), 0);
  // The file called "second" now holds the first scheme, so loading that name again must read the
  // file anew.
  ASSERT_EQ(SaveScheme("second", first), SchemeSaveError::None);
  EXPECT_EQ(watcher.SetScheme("second"),
            SchemeLoadError::None);  // the same name again reloads the file
  EXPECT_EQ(watcher.scheme().dx, 40);
  EXPECT_EQ(watcher.SetScheme("missing"), SchemeLoadError::Missing);
  EXPECT_EQ(watcher.scheme().dx, 40);  // the record stays as it was
}

TEST(ManualResetEvent, StaysSetUntilReset) {
  ManualResetEvent event;
  // Before Set, a 1 ms wait times out and returns false.
  EXPECT_FALSE(event.WaitFor(1ms));
  event.Set();
  EXPECT_TRUE(event.WaitFor(0ms));
  // A successful wait does not clear the event: it stays set until Reset.
  EXPECT_TRUE(event.WaitFor(0ms));
  event.Reset();
  EXPECT_FALSE(event.WaitFor(1ms));
}

}  // namespace
}  // namespace pellinor
