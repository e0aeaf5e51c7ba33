/*
 * Drives the test desktop by running X tools against the test's Xvfb server: xdotool for the
 * pointer, keys and window placement, xclip for the clipboard, and ImageMagick's import for
 * full-screen shots. Each input action pauses after the tool returns, so the driven program takes
 * in one event before the next. Waits poll the shared WindowSystem until a deadline. Message boxes
 * are answered by pointing into the box, pressing keys, then waiting for it to close. WindowShot
 * uses the application's own capture path instead and writes a PNG to the artifacts folder.
 */
#include "tests/gui/e2e_desktop.h"

#include <QImage>
#include <QWidget>
#include <thread>

#include "board/captured_image.h"

namespace pellinor::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Time for the program to take in an input event before the next one.
constexpr auto kInputPause = 250ms;

}  // namespace

bool Desktop::Tool(const std::vector<std::string>& arguments) {
  // True only when xdotool ran and exited with 0; a program that could not start yields no result
  // and counts as a failure.
  const auto result = RunProgram("xdotool", arguments, server_.ClientEnvironment());
  return result && *result == 0;
}

bool Desktop::Point(WindowHandle window, QPoint at) {
  const bool moved = Tool({"mousemove", "--window", std::to_string(window), std::to_string(at.x()),
                           std::to_string(at.y())});
  // The pause comes even after a failed move, so callers that go on still keep the pacing.
  std::this_thread::sleep_for(kInputPause);
  return moved;
}

bool Desktop::Click(WindowHandle window, QPoint at) {
  // Moving and clicking in one xdotool call keeps the coordinates relative to the window's origin.
  const bool clicked = Tool({"mousemove", "--window", std::to_string(window),
                             std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
  std::this_thread::sleep_for(kInputPause);
  return clicked;
}

bool Desktop::Keys(const std::vector<std::string>& keys) {
  // All keys go to one xdotool call, 60 ms apart, so a menu's "Down Down Return" arrives in order.
  std::vector<std::string> arguments = {"key", "--delay", "60"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  const bool typed = Tool(arguments);
  std::this_thread::sleep_for(kInputPause);
  return typed;
}

bool Desktop::Type(const std::string& text, int delayMs) {
  const bool typed = Tool({"type", "--delay", std::to_string(delayMs), text});
  std::this_thread::sleep_for(kInputPause);
  return typed;
}

bool Desktop::Raise(WindowHandle window) {
  const bool raised = Tool({"windowraise", std::to_string(window)});
  std::this_thread::sleep_for(kInputPause);
  return raised;
}

bool Desktop::Move(WindowHandle window, int x, int y) {
  if (!Tool({"windowmove", "--sync", std::to_string(window), std::to_string(x), std::to_string(y)}))
    return false;
  // --sync returns once the move is requested; WaitUntilSteady then waits for the window to settle
  // before anything clicks into it.
  return WaitUntilSteady(system_, window);
}

WindowHandle Desktop::WaitForBox(const std::string& caption, std::chrono::milliseconds timeout) {
  return WaitForWindow(system_, caption, timeout);
}

bool Desktop::WaitUntilClosed(WindowHandle window, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Gone or hidden both count as closed, so a dialog that is only hidden still ends the wait; it
  // polls every 50 ms.
  while (system_.IsWindow(window) && system_.IsVisible(window)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

bool Desktop::Answer(const std::string& caption, std::chrono::milliseconds timeout) {
  const WindowHandle box = WaitForBox(caption, timeout);
  if (box == 0) return false;
  // The steps short-circuit: if pointing fails, no key is sent.
  return Point(box, {20, 20}) && Keys({"Return"}) && WaitUntilClosed(box);
}

bool Desktop::AnswerWith(const std::string& caption, const std::vector<std::string>& keys,
                         std::chrono::milliseconds timeout) {
  const WindowHandle box = WaitForBox(caption, timeout);
  if (box == 0) return false;
  return Point(box, {20, 20}) && Keys(keys) && WaitUntilClosed(box);
}

std::string Desktop::ClipboardText() {
  // The program that copied may take a moment to own the clipboard.
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    auto reader = server_.Start("xclip", {"-o", "-selection", "clipboard"}, /*collectOutput=*/true);
    if (reader && reader->Wait(10s) == 0) {
      std::string text;
      for (const std::string& line : reader->OutputLines()) text += line + "\n";
      // Empty output counts as "not yet owned" and is retried every 200 ms until the five seconds
      // run out.
      if (!text.empty()) return text;
    }
    std::this_thread::sleep_for(200ms);
  }
  return {};
}

std::filesystem::path Desktop::ArtifactsFolder() {
  return PELLINOR_ARTIFACTS_DIR;
}

bool Desktop::Screenshot(const std::string& name) {
  std::error_code error;
  std::filesystem::create_directories(ArtifactsFolder(), error);
  const auto file = ArtifactsFolder() / (name + ".png");
  const auto result =
      RunProgram("import", {"-window", "root", file.string()}, server_.ClientEnvironment());
  // A zero exit is not enough; the PNG must also exist with some content.
  return result && *result == 0 && std::filesystem::file_size(file, error) > 0;
}

bool Desktop::WindowShot(WindowHandle window, const std::string& name) {
  const CaptureContext context = system_.AcquireCaptureContext(window);
  CapturedImage image;
  CaptureWindowImage(system_, image, window, context);
  // The context is released before the readability check, so it is given back even when the
  // capture fails.
  system_.ReleaseCaptureContext(window, context);
  if (!IsReadable(image)) return false;
  QImage picture(image.width, image.height, QImage::Format_RGB32);
  // Row y of the captured image goes to scanline y - 1.
  for (int y = 1; y <= image.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y - 1));
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* pixel = PixelAt(image, x, y);
      // The bytes are read blue, green, red: a pixel {10, 20, 30} becomes qRgb(30, 20, 10).
      line[x] = qRgb(pixel[2], pixel[1], pixel[0]);
    }
  }
  std::error_code error;
  std::filesystem::create_directories(ArtifactsFolder(), error);
  return picture.save(QString::fromStdString((ArtifactsFolder() / (name + ".png")).string()));
}

QPoint CentreIn(const QWidget* dialog, const QWidget* control) {
  return CentreIn(dialog, control, control->rect());
}

QPoint CentreIn(const QWidget* dialog, const QWidget* control, const QRect& rect) {
  // QRect::center rounds down: a 100×20 control gives (49, 9), which mapTo then offsets by the
  // control's place in the dialog.
  return control->mapTo(dialog, rect.center());
}

}  // namespace pellinor::test
