#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_system.h"
#include "tests/support/x/process.h"

namespace pellinor::test {

// An Xvfb server on a display it picks itself (-displayfd), with a temporary home for the
// programs started on it, so that none of them writes into the real home folder. Ended by PID.
class XvfbServer {
 public:
  // `extraArguments` go to Xvfb as they are (for instance "-extension", "Composite").
  explicit XvfbServer(int width = 1600, int height = 1200, int depth = 24,
                      const std::vector<std::string>& extraArguments = {});
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool ok() const { return server_ != nullptr; }
  const std::string& error() const { return error_; }
  // ":N"
  const std::string& display() const { return display_; }
  const std::filesystem::path& home() const { return home_.path(); }
  // DISPLAY, HOME, the XDG folders inside the temporary home, and the X toolkits held to X11.
  Environment ClientEnvironment() const;
  // Ends the server now (its clients then lose their connections).
  void Stop() { server_.reset(); }
  // Starts a program on this server; its stderr goes to a log in the temporary home.
  std::unique_ptr<Process> Start(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 bool collectOutput = false, std::string* error = nullptr) const;

 private:
  TempDir home_;
  std::unique_ptr<Process> server_;
  std::string display_;
  std::string error_;
};

// Openbox on the server, as on a user's desktop; returns once it manages windows. Null with
// `error` set when it cannot start or does not come up.
std::unique_ptr<Process> StartWindowManager(const XvfbServer& server, std::string* error);

// The demo board built beside the tests.
std::string DemoBoardPath();
std::unique_ptr<Process> StartDemoBoard(const XvfbServer& server,
                                        const std::vector<std::string>& arguments,
                                        bool collectOutput = false);

// XBoard in its traditional xiangqi look, without engine, without move animation (which shows
// pieces in flight), never rewriting its settings file.
std::vector<std::string> XBoardArguments(const std::string& size = "medium");
std::unique_ptr<Process> StartXBoard(const XvfbServer& server,
                                     const std::vector<std::string>& extraArguments = {},
                                     const std::string& size = "medium");
// Waits until the window shows a whole board, its grid found and every cell inside the window (a
// program may map its window well before it paints it); false on timeout.
bool WaitForBoardDrawn(WindowSystem& system, WindowHandle window,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));

// XBoard started (StartXBoard) until its window, of that title, shows its board, held still.
// Under load XBoard now and then maps its window cut short (the menus over a strip of the board)
// and leaves it so; such a start is ended and made again, up to kXBoardStarts starts. Without a
// window, `error` says why.
inline constexpr int kXBoardStarts = 3;
struct ShownXBoard {
  std::unique_ptr<Process> process;
  WindowHandle window = 0;
};
ShownXBoard StartShownXBoard(const XvfbServer& server, WindowSystem& system,
                             const std::vector<std::string>& extraArguments = {},
                             const std::string& size = "medium", std::string* error = nullptr);
// XBoard paints a help note over its board until the first move or a new game; Ctrl+N clears it.
// Sent again until the window changes (XBoard may not listen yet right after it appeared), then
// waits until the window is steady.
bool ClearXBoardNote(const XvfbServer& server, WindowSystem& system, WindowHandle window);

// Waits until a visible top-level window of at least minSide × minSide pixels that `matches`
// accepts exists; 0 on timeout.
WindowHandle WaitForWindow(WindowSystem& system, const std::function<bool(WindowHandle)>& matches,
                           int minSide, std::chrono::milliseconds timeout);
// Waits until a visible top-level window with exactly this title exists; 0 on timeout.
WindowHandle WaitForWindow(WindowSystem& system, const std::string& title,
                           std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Waits until two captures of the window taken `interval` apart agree (a program has drawn its
// window and stopped changing it); false on timeout.
bool WaitUntilSteady(WindowSystem& system, WindowHandle window,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10),
                     std::chrono::milliseconds interval = std::chrono::milliseconds(150));

}  // namespace pellinor::test
