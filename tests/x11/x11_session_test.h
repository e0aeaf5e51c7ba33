#pragma once

// A test fixture with its own Xvfb, a connection of the XCB backend to it, and the programs a
// test starts on it (ended by PID before the server).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/x11_window_system.h"
#include "tests/support/x/x_session.h"

namespace pellinor::test {

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;

class X11SessionTest : public ::testing::Test {
 public:
  explicit X11SessionTest(int screenWidth = kScreenWidth, int screenHeight = kScreenHeight)
      : server_(screenWidth, screenHeight) {}

  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    std::string error;
    system_ = CreateX11WindowSystem(server_.display(), &error);
    ASSERT_TRUE(system_) << error;
  }

  // Starts a program and waits for its window of that title, drawn and steady.
  WindowHandle Launch(std::unique_ptr<Process> process, const std::string& title) {
    EXPECT_TRUE(process) << "could not start the program for " << title;
    if (!process) return 0;
    processes_.push_back(std::move(process));
    WindowHandle window = WaitForWindow(*system_, title);
    EXPECT_NE(window, 0u) << "no window titled " << title;
    if (window != 0) {
      EXPECT_TRUE(WaitUntilSteady(*system_, window));
    }
    return window;
  }
  WindowHandle LaunchDemo(const std::string& title, std::vector<std::string> arguments = {},
                          bool collectOutput = false) {
    arguments.insert(arguments.end(), {"--title", title});
    return Launch(StartDemoBoard(server_, arguments, collectOutput), title);
  }
  // XBoard with its help note cleared.
  WindowHandle LaunchXBoard(const std::string& size = "medium",
                            const std::vector<std::string>& extraArguments = {}) {
    std::string error;
    ShownXBoard xboard = StartShownXBoard(server_, *system_, extraArguments, size, &error);
    EXPECT_NE(xboard.window, 0u) << error;
    if (xboard.window == 0) return 0;
    processes_.push_back(std::move(xboard.process));
    EXPECT_TRUE(ClearXBoardNote(server_, *system_, xboard.window));
    return xboard.window;
  }
  bool Tool(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = RunProgram(program, arguments, server_.ClientEnvironment());
    return result && *result == 0;
  }
  WindowPixels Capture(WindowHandle window) {
    CaptureContext context = system_->AcquireCaptureContext(window);
    EXPECT_NE(context, 0u);
    WindowPixels pixels;
    EXPECT_TRUE(system_->CaptureWindow(window, context, pixels));
    system_->ReleaseCaptureContext(window, context);
    return pixels;
  }
  void Click(WindowHandle window, int x, int y) {
    const std::uint32_t point =
        (static_cast<std::uint32_t>(y) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(x) & 0xFFFF);
    EXPECT_TRUE(system_->SendMouseMessage(window, MouseMessage::LeftButtonDown, 1, point));
    EXPECT_TRUE(system_->SendMouseMessage(window, MouseMessage::LeftButtonUp, 0, point));
  }
  bool Listed(WindowHandle window) {
    auto windows = system_->TopLevelWindows();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
  }

  XvfbServer server_;
  std::unique_ptr<WindowSystem> system_;
  std::vector<std::unique_ptr<Process>> processes_;
};

}  // namespace pellinor::test
