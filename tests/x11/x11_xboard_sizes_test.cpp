// Learning and reading XBoard's board at every size it offers, flipped (red at the top) and
// maximised under a window manager on common screens: the opening read back exactly, or learning
// refuses with its reason.

#include <gtest/gtest.h>

#include <thread>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/orientation.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "platform/paths.h"
#include "tests/x11/x11_session_test.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// The position read from a fresh capture with the scheme, located anew; all -1 without a board.
BoardPosition ReadWindow(WindowSystem& system, WindowHandle window,
                         const RecognitionScheme& scheme) {
  CaptureContext context = system.AcquireCaptureContext(window);
  CapturedImage image;
  CaptureWindowImage(system, image, window, context);
  system.ReleaseCaptureContext(window, context);
  CellTable table;
  LocateBoard(image, table);
  BoardPosition position;
  position.fill(-1);
  if (IsValidCellTable(table)) ReadPosition(table, image, scheme, position);
  return position;
}

std::string Describe(const BoardPosition& position) {
  std::string text;
  for (int k = 0; k < kCells; ++k) {
    text += position[k] < 0 ? '?' : "rheakcpRHEAKCP."[position[k]];
    if (k % kColumns == kColumns - 1) text += '\n';
  }
  return text;
}

struct Size {
  std::string name;
  bool readable;  // false: learning must refuse, the board being too small
};

void PrintTo(const Size& size, std::ostream* out) {
  *out << size.name;
}

class XBoardSizes : public test::X11SessionTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    X11SessionTest::SetUp();
    SetDataFolder(data_.path());
  }
  void TearDown() override { SetDataFolder({}); }
  test::TempDir data_;
};

TEST_P(XBoardSizes, LearnsAndReadsTheOpeningOrRefusesWithTheReason) {
  const WindowHandle window = LaunchXBoard(GetParam().name);
  ASSERT_NE(window, 0u);
  RecognitionScheme scheme;
  const LearnOutcome outcome = LearnSchemeWithRetries(*system_, window, scheme, "xboard");
  if (!GetParam().readable) {
    EXPECT_EQ(outcome.failure, LearnFailure::NotLearned);
    EXPECT_NE(outcome.reason.find("棋盘太小，分不清棋子：格距"), std::string::npos)
        << outcome.reason;
    EXPECT_FALSE(std::filesystem::exists(data_.path() / "xboard"));
    return;
  }
  ASSERT_TRUE(outcome.Learned()) << outcome.reason;
  RecognitionScheme stored;
  ASSERT_EQ(LoadScheme("xboard", stored), SchemeLoadError::None);
  const BoardPosition position = ReadWindow(*system_, window, stored);
  EXPECT_EQ(position, OpeningPosition()) << Describe(position);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, XBoardSizes,
    ::testing::Values(Size{"tiny", false}, Size{"teeny", true}, Size{"dinky", true},
                      Size{"petite", true}, Size{"slim", true}, Size{"small", true},
                      Size{"mediocre", true}, Size{"middling", true}, Size{"average", true},
                      Size{"moderate", true}, Size{"medium", true}, Size{"bulky", true},
                      Size{"large", true}, Size{"big", true}, Size{"huge", true},
                      Size{"giant", true}, Size{"colossal", true}),
    [](const auto& info) { return info.param.name; });

// XBoard's flipped view (a user playing black): learned under the right codes, and the scheme
// reads both views.
class XBoardFlipped : public XBoardSizes {};

TEST_P(XBoardFlipped, LearnsRedAtTheTopAndReadsBothViews) {
  const WindowHandle flipped = LaunchXBoard(GetParam().name, {"-flipView", "true"});
  ASSERT_NE(flipped, 0u);
  RecognitionScheme scheme;
  const LearnOutcome outcome = LearnSchemeWithRetries(*system_, flipped, scheme, "flipped");
  ASSERT_TRUE(outcome.Learned()) << outcome.reason;
  const BoardPosition redAtTop = ToWindowView(OpeningPosition(), Orientation::RedAtTop);
  BoardPosition position = ReadWindow(*system_, flipped, scheme);
  EXPECT_EQ(position, redAtTop) << Describe(position);
  processes_.clear();
  const WindowHandle normal = LaunchXBoard(GetParam().name);
  ASSERT_NE(normal, 0u);
  position = ReadWindow(*system_, normal, scheme);
  EXPECT_EQ(position, OpeningPosition()) << Describe(position);
}

INSTANTIATE_TEST_SUITE_P(Sizes, XBoardFlipped,
                         ::testing::Values(Size{"teeny", true}, Size{"medium", true},
                                           Size{"colossal", true}),
                         [](const auto& info) { return info.param.name; });

// XBoard maximised under Openbox: its board fills the screen (squares of about 100 and 130
// pixels on these screens).
struct Screen {
  int width;
  int height;
};

class XBoardMaximised : public test::X11SessionTest, public ::testing::WithParamInterface<Screen> {
 public:
  XBoardMaximised() : X11SessionTest(GetParam().width, GetParam().height) {}

 protected:
  void SetUp() override {
    X11SessionTest::SetUp();
    if (HasFatalFailure()) return;
    SetDataFolder(data_.path());
    std::string error;
    manager_ = test::StartWindowManager(server_, &error);
    ASSERT_TRUE(manager_) << "Openbox is needed for these tests: " << error;
  }
  void TearDown() override {
    processes_.clear();  // the programs before their window manager
    if (manager_) manager_->Stop();
    SetDataFolder({});
  }
  std::unique_ptr<test::Process> manager_;
  test::TempDir data_;
};

TEST_P(XBoardMaximised, LearnsAndReadsTheOpening) {
  const WindowHandle window = LaunchXBoard("medium");
  ASSERT_NE(window, 0u);
  system_->ShowMaximized(window);
  Rect rect{};
  for (int i = 0; i < 100; ++i) {
    if (system_->GetWindowRect(window, rect) && rect.right - rect.left >= GetParam().width * 9 / 10)
      break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(rect.right - rect.left, GetParam().width * 9 / 10);
  // XBoard scales its board a while after the window grew (seconds on a busy machine): wait until
  // the board drawn fills the screen and stays.
  auto boardSpacing = [&] {
    CaptureContext context = system_->AcquireCaptureContext(window);
    CapturedImage image;
    CaptureWindowImage(*system_, image, window, context);
    system_->ReleaseCaptureContext(window, context);
    CellTable table;
    LocateBoard(image, table);
    return IsValidCellTable(table) ? table[1].x - table[0].x : 0;
  };
  for (int i = 0; i < 60 && boardSpacing() < 90; ++i) std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(test::WaitUntilSteady(*system_, window, 20s, 1s));
  RecognitionScheme scheme;
  const LearnOutcome outcome = LearnSchemeWithRetries(*system_, window, scheme, "maximised");
  ASSERT_TRUE(outcome.Learned()) << outcome.reason;
  EXPECT_GE(scheme.dx, 90);
  const BoardPosition position = ReadWindow(*system_, window, scheme);
  EXPECT_EQ(position, OpeningPosition()) << Describe(position);
}

INSTANTIATE_TEST_SUITE_P(Screens, XBoardMaximised,
                         ::testing::Values(Screen{1920, 1080}, Screen{2560, 1440}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace pellinor
