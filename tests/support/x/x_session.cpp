#include "tests/support/x/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"

namespace pellinor::test {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the display number that Xvfb writes to the pipe once it accepts connections.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, 100) <= 0) continue;
    char buffer[32];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, count);
    if (text.find('\n') != std::string::npos) break;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

XvfbServer::XvfbServer(int width, int height, int depth,
                       const std::vector<std::string>& extraArguments) {
  if (home_.path().empty()) {
    error_ = "cannot create a temporary folder";
    return;
  }
  for (const char* folder : {"config", "data", "cache", "runtime"})
    std::filesystem::create_directories(home_.path() / folder);
  chmod((home_.path() / "runtime").c_str(), 0700);

  // Xvfb writes its display number to descriptor 3 once it accepts connections.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error_ = "cannot create a pipe";
    return;
  }
  std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  Process::Options options;
  options.logFile = home_.path() / "xvfb.log";
  options.passAsFd3 = pipeFds[1];
  std::vector<std::string> arguments{"-displayfd", "3",         "-screen", "0",
                                     screen,       "-nolisten", "tcp",     "-noreset"};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  server_ = Process::Start("Xvfb", arguments, options, &error_);
  close(pipeFds[1]);
  if (server_) display_ = ReadDisplayNumber(pipeFds[0], std::chrono::seconds(20));
  close(pipeFds[0]);
  if (!server_) return;
  if (display_.empty()) {
    error_ = "Xvfb did not report a display (see " + options.logFile.string() + ")";
    server_.reset();
    return;
  }
  display_ = ":" + display_;
}

Environment XvfbServer::ClientEnvironment() const {
  return {
      {"DISPLAY", display_},
      {"HOME", home_.path().string()},
      {"XDG_CONFIG_HOME", (home_.path() / "config").string()},
      {"XDG_DATA_HOME", (home_.path() / "data").string()},
      {"XDG_CACHE_HOME", (home_.path() / "cache").string()},
      {"XDG_RUNTIME_DIR", (home_.path() / "runtime").string()},
      {"QT_QPA_PLATFORM", "xcb"},
      {"GDK_BACKEND", "x11"},
      {"WAYLAND_DISPLAY", ""},
  };
}

std::unique_ptr<Process> XvfbServer::Start(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           bool collectOutput, std::string* error) const {
  Process::Options options;
  options.environment = ClientEnvironment();
  options.collectOutput = collectOutput;
  options.logFile = home_.path() / "programs.log";
  return Process::Start(program, arguments, options, error);
}

std::string DemoBoardPath() {
  return std::string(PELLINOR_BIN_DIR) + "/demo-board";
}

std::unique_ptr<Process> StartDemoBoard(const XvfbServer& server,
                                        const std::vector<std::string>& arguments,
                                        bool collectOutput) {
  return server.Start(DemoBoardPath(), arguments, collectOutput);
}

std::vector<std::string> XBoardArguments(const std::string& size) {
  const std::string texture = "/usr/share/games/xboard/themes/textures/xqboard-9x10.png";
  return {"-variant",
          "xiangqi",
          "-ncp",
          "-pid",
          "/usr/share/games/xboard/themes/xiangqi",
          "-trueColors",
          "true",
          "-useBoardTexture",
          "true",
          "-liteBackTextureFile",
          texture,
          "-darkBackTextureFile",
          texture,
          "-overrideLineGap",
          "0",
          "-highlightMoveWithArrow",
          "false",
          "-size",
          size,
          "-animateMoving",
          "false",
          "-animateDragging",
          "false",
          "-saveSettingsOnExit",
          "false"};
}

std::unique_ptr<Process> StartWindowManager(const XvfbServer& server, std::string* error) {
  std::unique_ptr<Process> manager = server.Start("openbox", {"--sm-disable"}, false, error);
  if (!manager) return nullptr;
  for (int i = 0; i < 100; ++i) {
    const auto found =
        RunProgram("sh", {"-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"},
                   server.ClientEnvironment());
    if (found && *found == 0) return manager;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (error) *error = "Openbox did not come up";
  return nullptr;
}

std::unique_ptr<Process> StartXBoard(const XvfbServer& server,
                                     const std::vector<std::string>& extraArguments,
                                     const std::string& size) {
  std::vector<std::string> arguments = XBoardArguments(size);
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  return server.Start("/usr/games/xboard", arguments);
}

bool WaitForBoardDrawn(WindowSystem& system, WindowHandle window,
                       std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    CaptureContext context = system.AcquireCaptureContext(window);
    CapturedImage image;
    const bool captured = CaptureWindowImage(system, image, window, context);
    system.ReleaseCaptureContext(window, context);
    CellTable table;
    if (captured) LocateBoard(image, table);
    // The whole board: a window cut short may show a few rows' crossings.
    const auto inside = [&](const CellPoint& cell) {
      return cell.x < image.width && cell.y < image.height;
    };
    if (captured && IsValidCellTable(table) && std::all_of(table.begin(), table.end(), inside))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);
  return false;
}

ShownXBoard StartShownXBoard(const XvfbServer& server, WindowSystem& system,
                             const std::vector<std::string>& extraArguments,
                             const std::string& size, std::string* error) {
  for (int start = 1; start <= kXBoardStarts; ++start) {
    ShownXBoard shown;
    shown.process = StartXBoard(server, extraArguments, size);
    if (!shown.process) {
      if (error) *error = "XBoard could not be started";
      return {};
    }
    const pid_t pid = shown.process->pid();
    shown.window = WaitForWindow(
        system,
        [&](WindowHandle window) {
          return system.WindowProcessId(window) == pid && system.WindowTitle(window) == "xboard";
        },
        2, std::chrono::seconds(15));
    if (shown.window == 0) {
      if (error) *error = "XBoard showed no window";
      return {};
    }
    if (WaitForBoardDrawn(system, shown.window, std::chrono::seconds(10)) &&
        WaitUntilSteady(system, shown.window))
      return shown;
    int width = 0, height = 0;
    system.GetClientSize(shown.window, width, height);
    std::cerr << "XBoard's window shows no whole board (" << width << "x" << height << "), start "
              << start << " of " << kXBoardStarts << "\n";
  }
  if (error) *error = "XBoard never showed its whole board";
  return {};
}

bool ClearXBoardNote(const XvfbServer& server, WindowSystem& system, WindowHandle window) {
  // XBoard maps its window some time before it paints the board (seconds on a loaded machine,
  // rendering large pieces), and an unpainted window looks steady.
  if (!WaitForBoardDrawn(system, window)) return false;
  // The note's olive (#CCCC66) is found nowhere else in XBoard's xiangqi look.
  auto noteShown = [&] {
    CaptureContext context = system.AcquireCaptureContext(window);
    WindowPixels pixels;
    bool captured = system.CaptureWindow(window, context, pixels);
    system.ReleaseCaptureContext(window, context);
    int olive = 0;
    for (std::size_t i = 0; i + 2 < pixels.rows.size(); i += 3)
      olive += pixels.rows[i] == 0x66 && pixels.rows[i + 1] == 0xCC && pixels.rows[i + 2] == 0xCC;
    return !captured || olive > 100;
  };
  // The note may be painted a moment after the board (on a loaded machine, after the board has
  // held still): it counts as gone once two looks half a second apart show none.
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (!noteShown()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (!noteShown()) return WaitUntilSteady(system, window);
    }
    auto result = RunProgram("xdotool", {"key", "--window", std::to_string(window), "ctrl+n"},
                             server.ClientEnvironment());
    if (!result || *result != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

WindowHandle WaitForWindow(WindowSystem& system, const std::function<bool(WindowHandle)>& matches,
                           int minSide, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    for (WindowHandle window : system.TopLevelWindows()) {
      int width = 0, height = 0;
      if (matches(window) && system.IsVisible(window) &&
          system.GetClientSize(window, width, height) && width >= minSide && height >= minSide)
        return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return 0;
}

WindowHandle WaitForWindow(WindowSystem& system, const std::string& title,
                           std::chrono::milliseconds timeout) {
  return WaitForWindow(
      system, [&](WindowHandle window) { return system.WindowTitle(window) == title; }, 2, timeout);
}

bool WaitUntilSteady(WindowSystem& system, WindowHandle window, std::chrono::milliseconds timeout,
                     std::chrono::milliseconds interval) {
  CaptureContext context = system.AcquireCaptureContext(window);
  const auto deadline = Clock::now() + timeout;
  WindowPixels last;
  bool steady = false;
  while (!steady && Clock::now() < deadline) {
    WindowPixels next;
    bool captured = system.CaptureWindow(window, context, next);
    steady = captured && !last.rows.empty() && next.rows == last.rows && next.width == last.width &&
             next.height == last.height;
    last = std::move(next);
    if (!steady) std::this_thread::sleep_for(interval);
  }
  system.ReleaseCaptureContext(window, context);
  return steady;
}

}  // namespace pellinor::test
