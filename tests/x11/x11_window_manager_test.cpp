// The backend under a reparenting window manager (Openbox), as on a user's desktop: the manager's
// client list, frames that are not part of a window, minimising, maximising, raising, and board
// reading and replay on a covered XBoard, change reports inside a frame.

#include <gtest/gtest.h>

#include <thread>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "following/board_watcher.h"
#include "platform/paths.h"
#include "tests/x11/x11_drawn_window.h"
#include "tests/x11/x11_session_test.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

class X11WindowManagerTest : public test::X11SessionTest {
 public:
  void SetUp() override {
    X11SessionTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    manager_ = test::StartWindowManager(server_, &error);
    ASSERT_TRUE(manager_) << "Openbox is needed for these tests: " << error;
  }
  void TearDown() override {
    processes_.clear();  // the programs before their window manager
    if (manager_) manager_->Stop();
  }
  Rect RectOf(WindowHandle window) {
    Rect rect;
    EXPECT_TRUE(system_->GetWindowRect(window, rect));
    return rect;
  }
  // Waits for a condition the window manager brings about in its own time.
  template <typename Condition>
  bool Eventually(Condition condition) {
    for (int i = 0; i < 100; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(30ms);
    }
    return false;
  }

  std::unique_ptr<test::Process> manager_;
};

TEST_F(X11WindowManagerTest, MinimisesRestoresMaximisesAndRaisesThroughTheManager) {
  WindowHandle demo = LaunchDemo("演示棋盘");
  WindowHandle other = LaunchDemo("另一个");
  ASSERT_TRUE(demo && other);
  EXPECT_TRUE(Listed(demo));
  EXPECT_TRUE(Listed(other));
  // The frame is the manager's: the window's rectangle is its own 500 × 550, below a title bar.
  Rect normal = RectOf(demo);
  EXPECT_EQ(normal.right - normal.left, 500);
  EXPECT_EQ(normal.bottom - normal.top, 550);
  EXPECT_GT(normal.top, 0);

  ASSERT_TRUE(Tool("xdotool", {"windowminimize", "--sync", std::to_string(demo)}));
  EXPECT_TRUE(Eventually([&] { return system_->IsMinimized(demo); }));
  EXPECT_TRUE(system_->IsVisible(demo));  // still offered in the window list
  EXPECT_TRUE(Listed(demo));
  // A capture restores a minimised window first.
  CaptureContext context = system_->AcquireCaptureContext(demo);
  CapturedImage image;
  CaptureWindowImage(*system_, image, demo, context);
  system_->ReleaseCaptureContext(demo, context);
  EXPECT_TRUE(Eventually([&] { return !system_->IsMinimized(demo); }));

  EXPECT_TRUE(system_->HasMaximizeBox(demo));
  system_->ShowMaximized(demo);
  EXPECT_TRUE(Eventually([&] { return RectOf(demo).right - RectOf(demo).left > 1000; }));
  system_->Restore(demo);
  EXPECT_TRUE(Eventually([&] { return RectOf(demo).right - RectOf(demo).left == 500; }));

  system_->BringToForeground(other);
  EXPECT_TRUE(Eventually([&] { return system_->TopLevelWindows().front() == other; }));
  system_->BringToForeground(demo);
  EXPECT_TRUE(Eventually([&] { return system_->TopLevelWindows().front() == demo; }));
}

TEST_F(X11WindowManagerTest, AMinimisedWindowAndItsChildrenStayVisible) {
  WindowHandle top = LaunchDemo("子窗口", {"--child"});
  ASSERT_NE(top, 0u);
  auto children = system_->Descendants(top);
  ASSERT_FALSE(children.empty());
  ASSERT_TRUE(Tool("xdotool", {"windowminimize", "--sync", std::to_string(top)}));
  EXPECT_TRUE(Eventually([&] { return system_->IsMinimized(top); }));
  EXPECT_TRUE(system_->IsVisible(top));
  EXPECT_TRUE(system_->IsVisible(children.front()));
}

TEST_F(X11WindowManagerTest, ReadsAndPlaysIntoACoveredXBoard) {
  SetDataFolder(server_.home() / "data");
  WindowHandle xboard = LaunchXBoard();
  ASSERT_NE(xboard, 0u);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnScheme(*system_, xboard, scheme, "xboard").Learned());

  // A demo board dragged over XBoard's board.
  WindowHandle cover = LaunchDemo("遮挡");
  ASSERT_NE(cover, 0u);
  Rect board = RectOf(xboard);
  ASSERT_TRUE(Tool("xdotool", {"windowmove", "--sync", std::to_string(cover),
                               std::to_string(board.left + 100), std::to_string(board.top + 100)}));
  system_->BringToForeground(cover);
  ASSERT_TRUE(Eventually([&] { return system_->TopLevelWindows().front() == cover; }));

  BoardWatcher watcher(*system_);
  ASSERT_EQ(watcher.AttachWindow(xboard), 0);
  EXPECT_EQ(watcher.boardWindow(), xboard);
  watcher.UseScheme(scheme);
  auto read = [&] {
    CapturedImage image;
    CaptureWindowImage(*system_, image, xboard, watcher.windowDC());
    CellTable table;
    LocateBoard(image, table);
    BoardPosition position{};
    if (IsValidCellTable(table)) ReadPosition(table, image, scheme, position);
    return position;
  };
  EXPECT_EQ(read(), OpeningPosition());
  EXPECT_EQ(watcher.ReplayMove(MoveRecord{12, 7, 1, 7, 4}), 0);
  BoardPosition expected = OpeningPosition();
  expected[CellIndex(7, 1)] = kEmpty;
  expected[CellIndex(7, 4)] = kRedCannon;
  EXPECT_TRUE(Eventually([&] { return read() == expected; }));
  EXPECT_EQ(system_->TopLevelWindows().front(), cover);  // the clicks raised nothing
  watcher.Detach();
  SetDataFolder({});
}

// The frame's title bar moves the window down the screen, not its pixels: damage is reported in
// the coordinates in which the capture addresses them.
TEST_F(X11WindowManagerTest, ReportsChangesInsideAFrameWhereTheCaptureShowsThem) {
  test::DrawnWindow drawn(server_.display(), {100, 100, 500, 400}, "drawn");
  ASSERT_TRUE(drawn.ok());
  const WindowHandle window = drawn.handle();
  // Managed, below a title bar. A window mapped while the manager was starting may have been
  // missed by it: mapped again then.
  for (int i = 0; i < 300 && !(Listed(window) && RectOf(window).top > 100); ++i) {
    std::this_thread::sleep_for(30ms);
    if (i % 30 == 29 && !Listed(window)) drawn.Remap();
  }
  ASSERT_TRUE(Listed(window));
  ASSERT_GT(RectOf(window).top, 100);
  const CaptureContext context = system_->AcquireCaptureContext(window);
  ASSERT_NE(context, 0u);
  EXPECT_TRUE(system_->WaitForChange(window, context, {0, 0, 400, 300}, 0ms));

  const Rect square{50, 40, 60, 50};
  drawn.Fill(square, 0xC02010);
  EXPECT_TRUE(system_->WaitForChange(window, context, square, 60s));
  drawn.Fill(square, 0x2010C0);
  // Just above and left of it, touching its corner: not met.
  EXPECT_FALSE(system_->WaitForChange(window, context, {40, 30, 50, 40}, 300ms));
  WindowPixels pixels;
  ASSERT_TRUE(system_->CaptureWindow(window, context, pixels));
  const std::uint8_t* corner =
      pixels.rows.data() + (std::size_t(square.top) * pixels.width + square.left) * 3;
  EXPECT_EQ(corner[2] << 16 | corner[1] << 8 | corner[0], 0x2010C0);
  system_->ReleaseCaptureContext(window, context);
}

}  // namespace
}  // namespace pellinor
