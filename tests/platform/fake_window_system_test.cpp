// Change reports of the fake window system: what SetPixels, RemoveWindow and releasing a context
// tell a waiter, and that a waiting thread is woken by them.

#include "tests/support/fake_window_system.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace pellinor {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 40;
constexpr int kHeight = 30;
// Long enough never to pass in a test that expects a change.
constexpr auto kPatience = 60s;

// A kWidth × kHeight image of one grey, with the rectangle `painted` (y from the top) white.
WindowPixels Image(Rect painted = {}) {
  WindowPixels pixels;
  pixels.width = kWidth;
  pixels.height = kHeight;
  pixels.rows.assign(std::size_t(kWidth) * kHeight * 3, 0x80);
  for (int y = painted.top; y < painted.bottom; ++y)
    for (int x = painted.left; x < painted.right; ++x)
      for (int c = 0; c < 3; ++c) pixels.rows[(std::size_t(y) * kWidth + x) * 3 + c] = 0xFF;
  return pixels;
}

class FakeChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeWindowSystem::Window window;
    window.rect = {100, 100, 100 + kWidth, 100 + kHeight};
    window.pixels = Image();
    window_ = system_.AddWindow(window);
    context_ = system_.AcquireCaptureContext(window_);
    ASSERT_NE(context_, 0u);
    ASSERT_TRUE(system_.WaitForChange(window_, context_, kAll, 0ms));  // the first, at once
  }
  bool Wait(const Rect& area, std::chrono::milliseconds timeout = 0ms) {
    return system_.WaitForChange(window_, context_, area, timeout);
  }

  static constexpr Rect kAll{0, 0, kWidth, kHeight};
  FakeWindowSystem system_;
  WindowHandle window_ = 0;
  CaptureContext context_ = 0;
};

TEST_F(FakeChangesTest, ReportsChangedPixelsThatMeetTheArea) {
  struct Case {
    std::string name;
    WindowPixels next;
    Rect area;
    bool reported;
  };
  WindowPixels wider = Image();
  wider.width += 4;
  wider.rows.resize(std::size_t(wider.width) * kHeight * 3, 0x80);
  const Case cases[] = {
      {"same pixels again", Image(), kAll, false},
      {"inside the area", Image({5, 5, 8, 7}), {0, 0, 10, 10}, true},
      {"overlapping the area's corner", Image({9, 9, 12, 12}), {0, 0, 10, 10}, true},
      {"right of the area", Image({10, 0, 12, 3}), {0, 0, 10, 10}, false},
      {"below the area", Image({0, 10, 3, 12}), {0, 0, 10, 10}, false},
      {"at the top row", Image({0, 0, 1, 1}), {0, 0, 1, 1}, true},
      {"a new size counts everywhere", wider, {0, 0, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_.SetPixels(window_, Image());
    Wait(kAll);  // forget the reset
    system_.SetPixels(window_, c.next);
    EXPECT_EQ(Wait(c.area), c.reported);
    EXPECT_FALSE(Wait(kAll));  // reported once
  }
}

TEST_F(FakeChangesTest, AWaitingThreadIsWokenByAChangeRemovalOrRelease) {
  // A change inside the area, after one outside it that wakes nobody.
  auto waiter = std::async(std::launch::async, [&] { return Wait({0, 0, 10, 10}, kPatience); });
  system_.SetPixels(window_, Image({20, 20, 25, 25}));
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  system_.SetPixels(window_, Image({1, 1, 2, 2}));
  EXPECT_TRUE(waiter.get());

  // The window's removal is reported once, then nothing changes any more.
  waiter = std::async(std::launch::async, [&] { return Wait({0, 0, 1, 1}, kPatience); });
  system_.RemoveWindow(window_);
  EXPECT_TRUE(waiter.get());
  EXPECT_FALSE(Wait(kAll, 20ms));

  // Releasing the context ends a wait on it.
  waiter = std::async(std::launch::async, [&] { return Wait(kAll, kPatience); });
  system_.ReleaseCaptureContext(window_, context_);
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(system_.OpenCaptureContexts(), 0);
}

TEST_F(FakeChangesTest, WithoutAContextItPollsAndReportsAChange) {
  EXPECT_FALSE(Wait(kAll, 10ms));
  EXPECT_TRUE(system_.WaitForChange(window_, 0, kAll, 10ms));
  EXPECT_TRUE(system_.WaitForChange(window_, context_ + 1, kAll, 0ms));
  // Another context of the same window has its own first report.
  CaptureContext second = system_.AcquireCaptureContext(window_);
  EXPECT_TRUE(system_.WaitForChange(window_, second, kAll, 0ms));
  EXPECT_FALSE(system_.WaitForChange(window_, second, kAll, 0ms));
  system_.ReleaseCaptureContext(window_, second);
}

}  // namespace
}  // namespace pellinor
