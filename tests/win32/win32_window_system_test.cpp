// The Win32 backend against real windows of another process (win32-test-board), under Wine in CI:
// the window list, titles and classes, child windows, rectangles, capture and clicks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/scheme_learning.h"
#include "board/types.h"
#include "following/board_watcher.h"
#include "following/move_list.h"
#include "modes/candidate_windows.h"
#include "platform/win32/win32_window_system.h"
#include "tests/support/scoped_data_folder.h"
#include "tests/win32/test_board_process.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

class Win32WindowSystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<WindowSystem> system_ = CreateWin32WindowSystem();
};

bool Contains(const std::vector<WindowHandle>& windows, WindowHandle window) {
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The window list as the dialogs offer it finds the board with its Chinese title and class.
TEST_F(Win32WindowSystemTest, ListsTheTestBoardWithItsTitleClassAndProcess) {
  test::TestBoardProcess board(*system_, "演示棋盘 一号「象棋」");
  ASSERT_NE(board.window(), 0u);
  const WindowHandle window = board.window();
  EXPECT_TRUE(Contains(system_->TopLevelWindows(), window));
  EXPECT_TRUE(Contains(CandidateWindows(*system_, 0), window));
  EXPECT_FALSE(Contains(CandidateWindows(*system_, board.processId()), window));
  EXPECT_EQ(system_->WindowTitle(window), "演示棋盘 一号「象棋」");
  EXPECT_EQ(system_->WindowClass(window), "XiangqiTestBoard");
  EXPECT_EQ(system_->WindowProcessId(window), board.processId());
  EXPECT_TRUE(system_->IsWindow(window));
  EXPECT_TRUE(system_->IsVisible(window));
  EXPECT_TRUE(system_->IsEnabled(window));
  EXPECT_FALSE(system_->IsMinimized(window));
  EXPECT_TRUE(system_->HasMaximizeBox(window));
  EXPECT_TRUE(system_->Descendants(window).empty());

  int width = 0, height = 0;
  ASSERT_TRUE(system_->GetClientSize(window, width, height));
  EXPECT_EQ(width, 500);  // ten spacings of 50
  EXPECT_EQ(height, 550);
  Rect rect;
  ASSERT_TRUE(system_->GetWindowRect(window, rect));
  EXPECT_GE(rect.right - rect.left, width);
  EXPECT_GE(rect.bottom - rect.top, height);
}

TEST_F(Win32WindowSystemTest, FindsTheBoardInAChildWindow) {
  test::TestBoardProcess board(*system_, "子窗口棋盘", {"--child"});
  ASSERT_NE(board.window(), 0u);
  const std::vector<WindowHandle> children = system_->Descendants(board.window());
  ASSERT_EQ(children.size(), 2u);
  std::vector<std::string> classes;
  for (WindowHandle child : children) classes.push_back(system_->WindowClass(child));
  EXPECT_TRUE(std::find(classes.begin(), classes.end(), "XiangqiTestBoard") != classes.end());
  EXPECT_EQ(system_->WindowClass(board.window()), "XiangqiTestFrame");

  BoardWatcher watcher(*system_);
  ASSERT_EQ(watcher.AttachWindow(board.window()), 0);
  EXPECT_EQ(system_->WindowClass(watcher.boardWindow()), "XiangqiTestBoard");
  watcher.Detach();
}

// The capture is the whole window rounded up to a multiple of 4 pixels, and it holds the board:
// under Wine through the BitBlt fallback, since PrintWindow draws nothing there.
TEST_F(Win32WindowSystemTest, CapturesTheWholeWindowWithTheBoardInIt) {
  test::TestBoardProcess board(*system_, "截图", {"--spacing", "41"});
  ASSERT_NE(board.window(), 0u);
  Rect rect;
  ASSERT_TRUE(system_->GetWindowRect(board.window(), rect));
  WindowPixels pixels;
  const CaptureContext context = system_->AcquireCaptureContext(board.window());
  EXPECT_NE(context, 0u);
  ASSERT_TRUE(system_->CaptureWindow(board.window(), context, pixels));
  system_->ReleaseCaptureContext(board.window(), context);
  EXPECT_EQ(pixels.width, (rect.right - rect.left + 3) / 4 * 4);
  EXPECT_EQ(pixels.height, rect.bottom - rect.top);
  EXPECT_EQ(pixels.bitsPerPixel, 24);
  EXPECT_EQ(pixels.rows.size(), static_cast<std::size_t>(pixels.width) * pixels.height * 3);

  CapturedImage image;
  CaptureWindowImage(*system_, image, board.window(), 0);
  CellTable table;
  LocateBoard(image, table);
  ASSERT_TRUE(IsValidCellTable(table));
  EXPECT_NEAR(table[1].x - table[0].x, 41, 1);
}

// Clicks sent with SendMessageW move a piece; the points count from the window rectangle's corner
// as captures do, so they land on the cells the scheme learned even in a framed window.
TEST_F(Win32WindowSystemTest, ClicksMoveAPieceAtTheLearnedCells) {
  test::ScopedDataFolder data;
  test::TestBoardProcess board(*system_, "点击");
  ASSERT_NE(board.window(), 0u);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnScheme(*system_, board.window(), scheme, "点击方案").Learned());
  auto click = [&](int row, int col) {
    const CellPoint centre = scheme.cells[CellIndex(row, col)];
    const std::uint32_t point = PackPointParam(centre.x, centre.y);
    EXPECT_TRUE(system_->SendMouseMessage(board.window(), MouseMessage::LeftButtonDown, 1, point));
    EXPECT_TRUE(system_->SendMouseMessage(board.window(), MouseMessage::LeftButtonUp, 0, point));
  };
  click(9, 1);  // the red horse
  click(7, 2);
  BoardPosition expected = OpeningPosition();
  expected[CellIndex(9, 1)] = kEmpty;
  expected[CellIndex(7, 2)] = kRedHorse;
  BoardPosition seen{};
  for (int attempt = 0; attempt < 20 && seen != expected; ++attempt) {
    std::this_thread::sleep_for(100ms);
    CapturedImage image;
    CaptureWindowImage(*system_, image, board.window(), 0);
    CellTable table;
    LocateBoard(image, table);
    if (IsValidCellTable(table)) ReadPosition(table, image, scheme, seen);
  }
  EXPECT_EQ(seen, expected);
}

// A handle that names no window fails quietly everywhere.
TEST_F(Win32WindowSystemTest, AClosedWindowFailsQuietly) {
  WindowHandle closed = 0;
  {
    test::TestBoardProcess board(*system_, "关闭");
    closed = board.window();
    ASSERT_NE(closed, 0u);
  }
  for (WindowHandle window : {closed, WindowHandle{0}, WindowHandle{0x7FFF1234}}) {
    SCOPED_TRACE(window);
    EXPECT_FALSE(system_->IsWindow(window));
    EXPECT_FALSE(system_->IsVisible(window));
    EXPECT_EQ(system_->WindowTitle(window), "");
    EXPECT_EQ(system_->WindowClass(window), "");
    EXPECT_EQ(system_->WindowProcessId(window), 0);
    EXPECT_TRUE(system_->Descendants(window).empty());
    EXPECT_EQ(system_->WindowIcon(window).width, 0);
    Rect rect;
    EXPECT_FALSE(system_->GetWindowRect(window, rect));
    WindowPixels pixels;
    EXPECT_FALSE(system_->CaptureWindow(window, 1, pixels));
    EXPECT_FALSE(system_->SendMouseMessage(window, MouseMessage::LeftButtonDown, 1, 0));
  }
}

}  // namespace
}  // namespace pellinor
