// The window list's filter: which top-level windows are offered for picking.

#include <gtest/gtest.h>

#include "modes/candidate_windows.h"
#include "tests/support/fake_window_system.h"

namespace pellinor {
namespace {

constexpr std::int64_t kOwnProcess = 4242;

struct FilterCase {
  const char* name;
  FakeWindowSystem::Window window;
  bool listed;
};

FakeWindowSystem::Window Window(int width, int height, std::string className = "XBoard",
                                std::int64_t processId = 7) {
  FakeWindowSystem::Window window;
  window.rect = {10, 20, 10 + width, 20 + height};
  window.title = "窗口";
  window.className = std::move(className);
  window.processId = processId;
  return window;
}

FakeWindowSystem::Window With(FakeWindowSystem::Window window,
                              void (*change)(FakeWindowSystem::Window&)) {
  change(window);
  return window;
}

class CandidateWindowTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CandidateWindowTest, Filter) {
  FakeWindowSystem system;
  WindowHandle window = system.AddWindow(GetParam().window);
  EXPECT_EQ(IsCandidateWindow(system, window, kOwnProcess), GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CandidateWindowTest,
    ::testing::Values(
        FilterCase{"BoardProgram", Window(520, 673), true},
        FilterCase{"ExactlyHundredSquare", Window(100, 100), true},
        FilterCase{"ClientTooNarrow", Window(99, 400), false},
        FilterCase{"ClientTooLow", Window(400, 99), false},
        FilterCase{"MinimisedSmall", With(Window(40, 20), [](auto& w) { w.minimized = true; }),
                   true},
        FilterCase{"Hidden", With(Window(400, 400), [](auto& w) { w.visible = false; }), false},
        FilterCase{"Disabled", With(Window(400, 400), [](auto& w) { w.enabled = false; }), false},
        FilterCase{"Desktop", Window(1920, 1080, "Progman"), false},
        FilterCase{"DesktopOtherCase", Window(1920, 1080, "progman"), true},
        FilterCase{"FolderWindow", Window(800, 600, "CabinetWClass"), false},
        FilterCase{"TaskBar", Window(1920, 400, "Shell_TrayWnd"), false},
        FilterCase{"OurDialogClass", Window(554, 400, "Pellinor_WndCls"), false},
        FilterCase{"OurProcess", Window(554, 400, "Qt", kOwnProcess), false},
        FilterCase{"UnknownProcess", Window(554, 400, "Qt", 0), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CandidateWindow, AWindowThatIsGoneIsNotListed) {
  FakeWindowSystem system;
  WindowHandle window = system.AddWindow(Window(400, 400));
  system.RemoveWindow(window);
  EXPECT_FALSE(IsCandidateWindow(system, window, kOwnProcess));
}

}  // namespace
}  // namespace pellinor
