#pragma once

// Real games for the end-to-end tests and probes: XBoard windows with fairy-stockfish on an Xvfb
// server, pellinor-cli runs with their output lines stamped as they arrive, and the comparison of
// what XBoard saved with what Pellinor recorded and relayed.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_system.h"
#include "tests/e2e/game_notation.h"
#include "tests/support/x/x_session.h"

namespace pellinor::test {

using Clock = std::chrono::steady_clock;

inline constexpr char kEngine[] = "/usr/games/fairy-stockfish";
inline constexpr char kSchemeName[] = "xboard";

// How an XBoard draws and paces its game. The defaults are the host settings for reliable
// following: no move animation, and engines that take about two seconds a move (80 s for 40
// moves) while the side played by clicks has three times as much, so that its flag never falls.
// (A fixed time a move, "-st", ends games as "Both flags fell" when a click comes late.)
struct XBoardPace {
  bool animation = false;
  std::vector<std::string> timeControl{"-tc", "4", "-firstTimeOdds", "3", "-secondTimeOdds", "3"};
  // XBoard as a user runs it: its own defaults for animation, the last-move arrow and flipping the
  // view to the user's side, and its help note left on the board until the first move.
  bool userDefaults = false;
};

// The pace of an XBoard as users run it, at a time control such as "0:20" (minutes:seconds).
XBoardPace UserPace(const std::string& timeControl);

// A move as an XBoard's debug log shows it: when XBoard had it (milliseconds since that XBoard
// started), the ply, and whether its engine played it or it was made on the board (a click).
struct LoggedMove {
  long milliseconds = 0;
  Ply ply;
  bool byEngine = false;
};

// One XBoard in its traditional xiangqi look with an engine (or two, for TwoMachines; none with
// "-ncp"), saving its games to a PGN file and logging its engine traffic.
class EngineXBoard {
 public:
  // `name` names its files in the server's home; `arguments` are added to the common ones (an
  // engine, a mode). Waits for the window and clears XBoard's help note. Under load XBoard now and
  // then maps its window cut short and leaves it so: such a start is ended and made again (up to
  // kXBoardStarts starts). Null with `error` set.
  static std::unique_ptr<EngineXBoard> Start(const XvfbServer& server, WindowSystem& system,
                                             const std::string& name, const XBoardPace& pace,
                                             const std::vector<std::string>& arguments,
                                             std::string* error);
  ~EngineXBoard();

  WindowHandle window() const { return window_; }
  std::string id() const { return std::to_string(window_); }
  // Presses a key (xdotool's names, e.g. "ctrl+t") in the window.
  bool Key(const std::string& key) const;
  // Freezes the engines (SIGSTOP) so that no move is made after this point, and lets them go on.
  void FreezeEngines() const;
  void ThawEngines() const;
  // Ends XBoard by SIGTERM, on which it saves the game in progress to its PGN file; true when it
  // ended within the timeout.
  bool Quit();
  // Kills XBoard and its engines (SIGKILL to its process group): it saves nothing.
  void Kill();
  // True once the PGN file holds a game (XBoard saves when a game ends).
  bool GameSaved() const;
  std::optional<PgnGame> SavedGame(std::string* error) const;
  std::vector<LoggedMove> LoggedMoves() const;
  // The end of its debug log and of what the programs wrote to stderr, for failure messages.
  std::string LogTail() const;

 private:
  // One start; null with `cutShort` set when the window never showed its whole board.
  static std::unique_ptr<EngineXBoard> StartOnce(const XvfbServer& server, WindowSystem& system,
                                                 const std::string& name, const XBoardPace& pace,
                                                 const std::vector<std::string>& arguments,
                                                 std::string* error, bool* cutShort);
  EngineXBoard() = default;
  const XvfbServer* server_ = nullptr;
  std::unique_ptr<Process> process_;
  WindowHandle window_ = 0;
  std::filesystem::path pgn_;
  std::filesystem::path debugLog_;
};

// The XBoard options that put one engine in a window, and two for TwoMachines.
std::vector<std::string> OneEngine();
std::vector<std::string> TwoEngines();

// Learns the scheme kSchemeName from a window in the opening position into `dataFolder`.
bool LearnScheme(const XvfbServer& server, WindowHandle window,
                 const std::filesystem::path& dataFolder, std::string* error);

// The board position that `pellinor-cli read` reports for a window: 90 codes, or empty.
std::vector<int> ReadBoard(const XvfbServer& server, WindowHandle window,
                           const std::filesystem::path& dataFolder);

// A line of pellinor-cli's output and when it arrived.
struct TimedLine {
  Clock::time_point arrived;
  std::string text;
};

// pellinor-cli running on the server; its standard output is collected with arrival times, its
// standard error goes to a log.
class CliRun {
 public:
  static std::unique_ptr<CliRun> Start(const XvfbServer& server,
                                       const std::vector<std::string>& arguments,
                                       std::string* error);
  ~CliRun();

  pid_t pid() const;
  std::vector<TimedLine> Lines() const;
  // Waits until at least `count` lines have arrived; false on timeout or when the run ended.
  bool WaitForLines(std::size_t count, std::chrono::milliseconds timeout) const;
  // CPU seconds (user and system) that the process has used so far, and its age in seconds.
  double CpuSeconds() const;
  double AgeSeconds() const;
  bool Signal(int signal) const;
  // The exit code once the process has ended by itself, or nothing on timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  std::string ErrorLog() const;

 private:
  CliRun() = default;
  void Collect();

  std::unique_ptr<Process> process_;
  std::filesystem::path errorLog_;
  Clock::time_point started_;
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

// Waits until `done` holds; false on timeout or when pellinor-cli printed nothing for `stall`
// (the game or the following has stalled).
bool WaitWhilePlaying(const CliRun& run, const std::function<bool()>& done, Clock::duration timeout,
                      Clock::duration stall = std::chrono::seconds(45));

// The moves pellinor-cli printed, in order, with the window they came from.
struct RelayedPly {
  Clock::time_point printed;
  std::string window;
  Ply ply;
};
std::vector<RelayedPly> PrintedPlies(const std::vector<TimedLine>& lines);

// Delays, in milliseconds, from a move shown in its source window to its click in the other
// window, for every relayed ply that both debug logs show. The two logs' clocks are put on the
// test's clock by the printed lines: pellinor-cli prints a move right after its click.
std::vector<double> RelayDelays(const std::vector<RelayedPly>& relayed,
                                const std::vector<LoggedMove>& logA,
                                const std::vector<LoggedMove>& logB);

// The median and the largest value (0 for none).
double Median(std::vector<double> values);
double Largest(const std::vector<double>& values);

// How many leading plies two games share.
std::size_t CommonPrefix(const std::vector<Ply>& a, const std::vector<Ply>& b);

}  // namespace pellinor::test
