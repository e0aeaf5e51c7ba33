// One backend shared by several threads, as the capture threads, the run thread and the dialogs
// share it: captures with their own contexts, listing, clicks and contexts taken and given back,
// while one of the windows closes.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/x11/x11_window_system.h"
#include "tests/support/x/x_session.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

TEST(X11Threads, OneBackendServesSeveralThreadsWhileAWindowCloses) {
  test::XvfbServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  std::string error;
  auto system = CreateX11WindowSystem(server.display(), &error);
  ASSERT_TRUE(system) << error;
  auto staying = server.Start("xmessage", {"-name", "staying", "留下"});
  auto closing = server.Start("xmessage", {"-name", "closing", "关闭"});
  ASSERT_TRUE(staying && closing);
  const WindowHandle windows[] = {test::WaitForWindow(*system, "staying"),
                                  test::WaitForWindow(*system, "closing")};
  ASSERT_TRUE(windows[0] && windows[1]);

  std::atomic<bool> running{true};
  std::atomic<int> stayingCaptures{0}, failedStayingCaptures{0};
  std::vector<std::thread> threads;
  for (WindowHandle window : windows) {
    threads.emplace_back([&, window] {
      CaptureContext context = system->AcquireCaptureContext(window);
      WindowPixels pixels;
      while (running) {
        bool captured = system->CaptureWindow(window, context, pixels);
        if (window == windows[0]) {
          ++stayingCaptures;
          if (!captured) ++failedStayingCaptures;
        }
      }
      system->ReleaseCaptureContext(window, context);
    });
  }
  threads.emplace_back([&] {
    while (running) {
      for (WindowHandle window : system->TopLevelWindows()) {
        system->WindowTitle(window);
        system->WindowIcon(window);
        system->Descendants(window);
      }
    }
  });
  threads.emplace_back([&] {
    while (running) {
      CaptureContext context = system->AcquireCaptureContext(windows[0]);
      system->SendMouseMessage(windows[1], MouseMessage::LeftButtonUp, 0, 0x00010001);
      system->ReleaseCaptureContext(windows[0], context);
    }
  });

  std::this_thread::sleep_for(500ms);
  closing->Stop();
  std::this_thread::sleep_for(500ms);
  running = false;
  for (std::thread& thread : threads) thread.join();

  EXPECT_GT(stayingCaptures.load(), 10);
  EXPECT_EQ(failedStayingCaptures.load(), 0);
  EXPECT_FALSE(system->IsWindow(windows[1]));
  WindowPixels pixels;
  CaptureContext context = system->AcquireCaptureContext(windows[0]);
  EXPECT_TRUE(system->CaptureWindow(windows[0], context, pixels));
  system->ReleaseCaptureContext(windows[0], context);
}

}  // namespace
}  // namespace pellinor
