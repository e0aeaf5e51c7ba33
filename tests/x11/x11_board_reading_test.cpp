// Board reading on real windows: attaching, learning a scheme, reading the position and replaying
// a move, on the demo board (board in the top-level window and in a child window) and on XBoard.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "following/board_watcher.h"
#include "platform/paths.h"
#include "tests/x11/x11_session_test.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// Passes everything to another window system and counts the captures.
class CountingWindowSystem : public WindowSystem {
 public:
  explicit CountingWindowSystem(WindowSystem& inner) : inner_(inner) {}
  int captures() const { return captures_; }

  std::vector<WindowHandle> TopLevelWindows() override { return inner_.TopLevelWindows(); }
  std::vector<WindowHandle> Descendants(WindowHandle w) override { return inner_.Descendants(w); }
  bool IsWindow(WindowHandle w) override { return inner_.IsWindow(w); }
  bool IsVisible(WindowHandle w) override { return inner_.IsVisible(w); }
  bool IsEnabled(WindowHandle w) override { return inner_.IsEnabled(w); }
  bool IsMinimized(WindowHandle w) override { return inner_.IsMinimized(w); }
  bool HasMaximizeBox(WindowHandle w) override { return inner_.HasMaximizeBox(w); }
  bool GetWindowRect(WindowHandle w, Rect& r) override { return inner_.GetWindowRect(w, r); }
  bool GetClientSize(WindowHandle w, int& x, int& y) override {
    return inner_.GetClientSize(w, x, y);
  }
  std::string WindowTitle(WindowHandle w) override { return inner_.WindowTitle(w); }
  std::string WindowClass(WindowHandle w) override { return inner_.WindowClass(w); }
  std::int64_t WindowProcessId(WindowHandle w) override { return inner_.WindowProcessId(w); }
  IconImage WindowIcon(WindowHandle w) override { return inner_.WindowIcon(w); }
  CaptureContext AcquireCaptureContext(WindowHandle w) override {
    return inner_.AcquireCaptureContext(w);
  }
  void ReleaseCaptureContext(WindowHandle w, CaptureContext c) override {
    inner_.ReleaseCaptureContext(w, c);
  }
  bool CaptureWindow(WindowHandle w, CaptureContext c, WindowPixels& p) override {
    ++captures_;
    return inner_.CaptureWindow(w, c, p);
  }
  void Restore(WindowHandle w) override { inner_.Restore(w); }
  void ShowMaximized(WindowHandle w) override { inner_.ShowMaximized(w); }
  void BringToForeground(WindowHandle w) override { inner_.BringToForeground(w); }
  bool SendMouseMessage(WindowHandle w, MouseMessage m, std::uint32_t wp,
                        std::uint32_t lp) override {
    return inner_.SendMouseMessage(w, m, wp, lp);
  }

 private:
  WindowSystem& inner_;
  std::atomic<int> captures_{0};
};

class BoardReadingTest : public test::X11SessionTest {
 protected:
  void SetUp() override {
    X11SessionTest::SetUp();
    SetDataFolder(data_.path());
  }
  void TearDown() override { SetDataFolder({}); }

  // The position read from a fresh capture with the scheme, located anew.
  BoardPosition Read(WindowHandle window, const RecognitionScheme& scheme) {
    CaptureContext context = system_->AcquireCaptureContext(window);
    CapturedImage image;
    CaptureWindowImage(*system_, image, window, context);
    system_->ReleaseCaptureContext(window, context);
    CellTable table;
    LocateBoard(image, table);
    BoardPosition position;
    position.fill(-1);
    if (IsValidCellTable(table)) ReadPosition(table, image, scheme, position);
    return position;
  }
  // Waits until the window shows the position (programs repaint a little after a click).
  bool Shows(WindowHandle window, const RecognitionScheme& scheme, const BoardPosition& expected) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      if (Read(window, scheme) == expected) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  test::TempDir data_;
};

// The board window: the top-level's visible child of the board's size, or the top-level.
WindowHandle DemoBoardWindow(WindowSystem& system, WindowHandle top) {
  for (WindowHandle child : system.Descendants(top)) {
    int width = 0, height = 0;
    if (system.IsVisible(child) && system.GetClientSize(child, width, height) && width >= 500 &&
        height >= 550)
      return child;
  }
  return top;
}

std::string Describe(const BoardPosition& position) {
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      int code = position[CellIndex(row, column)];
      text += code < 0 ? '?' : "rheakcpRHEAKCP."[code];
    }
    text += '\n';
  }
  return text;
}

struct Target {
  std::string name;
  std::function<WindowHandle(test::X11SessionTest&)> launch;
};

void PrintTo(const Target& target, std::ostream* out) {
  *out << target.name;
}

class BoardReadingTargets : public BoardReadingTest, public ::testing::WithParamInterface<Target> {
 protected:
  WindowHandle Launch() { return GetParam().launch(*this); }
};

// Learning on the opening position, then reading a fresh capture: every cell exactly.
TEST_P(BoardReadingTargets, LearnsTheOpeningPositionAndReadsItBack) {
  WindowHandle window = Launch();
  ASSERT_NE(window, 0u);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnScheme(*system_, window, scheme, "scheme").Learned());
  EXPECT_GE(scheme.dx, 10);
  EXPECT_GE(scheme.dy, 10);
  RecognitionScheme stored;
  ASSERT_EQ(LoadScheme("scheme", stored), SchemeLoadError::None);
  EXPECT_EQ(stored.cells, scheme.cells);
  BoardPosition position = Read(window, stored);
  EXPECT_EQ(position, OpeningPosition()) << Describe(position);
}

// Attaching finds the board window; replaying the red cannon to the centre moves it there.
TEST_P(BoardReadingTargets, AttachesAndReplaysAMove) {
  WindowHandle window = Launch();
  ASSERT_NE(window, 0u);
  BoardWatcher watcher(*system_);
  ASSERT_EQ(watcher.AttachWindow(window), 0);
  EXPECT_EQ(watcher.boardWindow(), DemoBoardWindow(*system_, window));
  EXPECT_TRUE(watcher.IsAttached());
  RecognitionScheme learned;
  ASSERT_TRUE(LearnScheme(*system_, window, learned, "target").Learned());
  watcher.UseScheme(learned);

  EXPECT_EQ(watcher.ReplayMove(MoveRecord{12, 7, 1, 7, 4}), 0);
  BoardPosition expected = OpeningPosition();
  expected[CellIndex(7, 1)] = kEmpty;
  expected[CellIndex(7, 4)] = kRedCannon;
  EXPECT_TRUE(Shows(window, watcher.scheme(), expected))
      << Describe(Read(window, watcher.scheme()));
  watcher.Detach();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BoardReadingTargets,
    ::testing::Values(
        Target{"DemoBoard", [](test::X11SessionTest& t) { return t.LaunchDemo("演示棋盘"); }},
        Target{"DemoBoardSmall",
               [](test::X11SessionTest& t) {
                 return t.LaunchDemo("小棋盘", {"--spacing", "36"});
               }},
        Target{"DemoBoardInAChildWindow",
               [](test::X11SessionTest& t) { return t.LaunchDemo("子窗口", {"--child"}); }},
        Target{"XBoardMedium", [](test::X11SessionTest& t) { return t.LaunchXBoard("medium"); }},
        Target{"XBoardModerate",
               [](test::X11SessionTest& t) { return t.LaunchXBoard("moderate"); }},
        Target{"XBoardBulky", [](test::X11SessionTest& t) { return t.LaunchXBoard("bulky"); }}),
    [](const auto& info) { return info.param.name; });

// A scheme learned on one demo board reads another of the same spacing set up from a FEN.
TEST_F(BoardReadingTest, ReadsAPositionSetUpFromAFen) {
  WindowHandle opening = LaunchDemo("开局");
  WindowHandle middle = LaunchDemo(
      "中局", {"--position", "2bakab1r/9/2n1c1n2/p1p1p3p/6pR1/2P6/P3P1P1P/1C2C1N2/9/RNBAKAB2 w"});
  ASSERT_TRUE(opening && middle);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnScheme(*system_, opening, scheme, "demo").Learned());
  const char* rows[] = {"..eakae.r", ".........", "..h.c.h..", "p.p.p...p", "......pR.",
                        "..P......", "P...P.P.P", ".C..C.H..", ".........", "RHEAKAE.."};
  BoardPosition expected;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const std::string codes = "rheakcpRHEAKCP.";
      expected[CellIndex(row, column)] = static_cast<std::int32_t>(codes.find(rows[row][column]));
    }
  BoardPosition position = Read(middle, scheme);
  EXPECT_EQ(position, expected) << Describe(position);
}

TEST_F(BoardReadingTest, AttachingAWindowWithoutABoardFailsAfterTenCaptures) {
  WindowHandle plain = Launch(server_.Start("xmessage", {"-name", "plain", "没有棋盘"}), "plain");
  ASSERT_NE(plain, 0u);
  CountingWindowSystem counting(*system_);
  BoardWatcher watcher(counting);
  EXPECT_EQ(watcher.AttachWindow(plain), -1);
  EXPECT_EQ(watcher.boardWindow(), 0u);
  EXPECT_EQ(counting.captures(), 10);
  EXPECT_FALSE(watcher.IsAttached());
  RecognitionScheme scheme;
  EXPECT_FALSE(LearnScheme(*system_, plain, scheme, "nothing").Learned());
  EXPECT_EQ(LoadScheme("nothing", scheme), SchemeLoadError::Missing);
}

}  // namespace
}  // namespace pellinor
