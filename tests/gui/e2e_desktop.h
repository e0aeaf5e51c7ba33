#pragma once

// Driving real programs on an Xvfb server as a person would: the pointer and the keyboard through
// xdotool, message boxes answered with Return, screenshots with ImageMagick's import.

#include <QPoint>
#include <QRect>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window_system.h"
#include "tests/support/x/x_session.h"

class QWidget;

namespace pellinor::test {

class Desktop {
 public:
  Desktop(const XvfbServer& server, WindowSystem& system) : server_(server), system_(system) {}

  // Moves the pointer to a point of the window (window coordinates) and clicks the left button.
  bool Click(WindowHandle window, QPoint at);
  // Moves the pointer into the window without clicking (keys then reach what is under it).
  bool Point(WindowHandle window, QPoint at);
  // Key names as xdotool knows them ("Return", "ctrl+a", "Down"), to the focused window.
  bool Keys(const std::vector<std::string>& keys);
  // Types text as on the keyboard, `delayMs` between keys (characters without a key of their own,
  // such as Chinese ones, are typed through a remapped key and want a longer delay).
  bool Type(const std::string& text, int delayMs = 30);
  // Brings a top-level window to the front, as a task bar would: with no window manager a click
  // raises nothing, and the boards that Pellinor maximises cover the whole screen.
  bool Raise(WindowHandle window);
  // Places a top-level window (no window manager: the program's own position is only a wish).
  bool Move(WindowHandle window, int x, int y);

  // Waits for a visible top-level window titled `caption` (a message box); 0 on timeout.
  WindowHandle WaitForBox(const std::string& caption,
                          std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Waits until the window is gone or hidden.
  bool WaitUntilClosed(WindowHandle window,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Answers the message box titled `caption` with Return and waits until it has closed.
  bool Answer(const std::string& caption,
              std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Answers the box titled `caption` with `keys` (a button's mnemonic) and waits until it closed.
  bool AnswerWith(const std::string& caption, const std::vector<std::string>& keys,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // The text on the clipboard (xclip), lines ended by newlines; empty when none could be read
  // within a few seconds.
  std::string ClipboardText();

  // The whole screen as <artifacts>/<name>.png.
  bool Screenshot(const std::string& name);
  // One window as Pellinor captures it (also while covered) as <artifacts>/<name>.png.
  bool WindowShot(WindowHandle window, const std::string& name);
  static std::filesystem::path ArtifactsFolder();

 private:
  bool Tool(const std::vector<std::string>& arguments);

  const XvfbServer& server_;
  WindowSystem& system_;
};

// Where a control of a dialog lies, in the coordinates of the dialog's top-level window.
QPoint CentreIn(const QWidget* dialog, const QWidget* control);
QPoint CentreIn(const QWidget* dialog, const QWidget* control, const QRect& rect);

}  // namespace pellinor::test
