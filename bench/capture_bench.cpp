// Capture of a 1920 × 1080 window through the X11 backend, on the display named by $DISPLAY: a
// demo board of that size is started for it (and ended by its PID). Skipped without a display.

#include <benchmark/benchmark.h>

#ifdef PELLINOR_HAVE_X11

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "board/captured_image.h"
#include "platform/paths.h"
#include "platform/x11/x11_window_system.h"

extern char** environ;

namespace pellinor {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The connection and the demo board window, made once for all runs of the benchmarks.
class CaptureSession {
 public:
  static CaptureSession& Get() {
    static CaptureSession session;
    return session;
  }
  ~CaptureSession() {
    if (context != 0) system->ReleaseCaptureContext(window, context);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::unique_ptr<WindowSystem> system;
  WindowHandle window = 0;
  CaptureContext context = 0;
  std::string error;

 private:
  CaptureSession() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      error = "no X display: set DISPLAY (for instance to an Xvfb) to measure captures";
      return;
    }
    system = CreateX11WindowSystem({}, &error);
    if (!system) return;
    const std::string program = (ExecutableDir() / "demo-board").string();
    const std::string title = "capture-bench-" + std::to_string(getpid());
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const char* argv[] = {program.c_str(), "--size",      size.c_str(),
                          "--title",       title.c_str(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
      pid_ = -1;
      error = "cannot start " + program;
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
      for (WindowHandle candidate : system->TopLevelWindows())
        if (system->WindowTitle(candidate) == title) window = candidate;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window == 0) {
      error = "the demo board's window did not appear";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its first paint
    context = system->AcquireCaptureContext(window);
  }

  pid_t pid_ = -1;
};

void BM_CaptureWindow(benchmark::State& state) {
  CaptureSession& session = CaptureSession::Get();
  if (session.context == 0) {
    state.SkipWithError(session.error.c_str());
    return;
  }
  WindowPixels pixels;
  for (auto _ : state) {
    if (!session.system->CaptureWindow(session.window, session.context, pixels)) {
      state.SkipWithError("capture failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.rows.data());
  }
  if (pixels.width != kWidth || pixels.height != kHeight) state.SkipWithError("wrong image size");
  state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 3);
}
BENCHMARK(BM_CaptureWindow)->Unit(benchmark::kMillisecond);

// The capture as board reading takes it: into a CapturedImage.
void BM_CaptureWindowImage(benchmark::State& state) {
  CaptureSession& session = CaptureSession::Get();
  if (session.context == 0) {
    state.SkipWithError(session.error.c_str());
    return;
  }
  CapturedImage image;
  for (auto _ : state) {
    CaptureWindowImage(*session.system, image, session.window, session.context);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 3);
}
BENCHMARK(BM_CaptureWindowImage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellinor

#else

// Built without the X11 backend: nothing to measure.
static void BM_CaptureWindow(benchmark::State& state) {
  state.SkipWithError("built without the X11 backend");
  for (auto _ : state) {
  }
}
BENCHMARK(BM_CaptureWindow);

#endif
