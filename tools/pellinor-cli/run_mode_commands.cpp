#include "tools/pellinor-cli/run_mode_commands.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/recognition_scheme.h"
#include "board/types.h"
#include "modes/game_archive.h"
#include "modes/run_session.h"
#include "platform/native_window_system.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "records/xqf_writer.h"
#include "tools/pellinor-cli/cli_common.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;
using namespace cli;

constexpr auto kStopPollInterval = 50ms;

std::optional<Side> ParseSide(const std::string& text) {
  if (text == "red") return Side::Red;
  if (text == "black") return Side::Black;
  return std::nullopt;
}

// Prints what the run reports: moves on stdout, states and events on stderr, each line starting
// with the window's label. Called on the run thread only.
class ConsoleListener : public RunListener {
 public:
  ConsoleListener(const RunConfig& config, Notation notation)
      : config_(config), notation_(notation) {}

  void FollowStateChanged(int window, const FollowStatus& status) override {
    PrintFollowState(Label(window), status);
  }
  void MoveRecorded(int window, const FollowedGame& game, std::size_t index) override {
    if (!Prints(window, game.moves[index])) return;
    PrintMove(Label(window), game, index, notation_);
  }
  void MovesTakenBack(int window, std::size_t plies, const FollowedGame&) override {
    std::fprintf(stderr, "%stakeback %zu\n", Label(window).c_str(), plies);
    std::fflush(stderr);
  }
  void NewGameStarted(int window, std::uint32_t, const FollowedGame&) override {
    std::fprintf(stderr, "%snew game\n", Label(window).c_str());
    std::fflush(stderr);
  }
  void EngineStarted(const std::string& name, EngineProtocol protocol) override {
    std::fprintf(stderr, "engine %s (%s)\n", name.c_str(),
                 protocol == EngineProtocol::Ucci ? "ucci" : "uci");
    std::fflush(stderr);
  }
  void EngineFailed(const std::string& message) override {
    engineFailed_ = true;
    std::fprintf(stderr, "engine failed: %s\n", message.c_str());
    std::fflush(stderr);
  }
  bool engineFailed() const { return engineFailed_; }

  void RelayWaiting(int window, RelayWait why) override {
    const char* text = why == RelayWait::NewGame    ? "waiting: start a new game in this window"
                       : why == RelayWait::Position ? "waiting: this window shows another position"
                                                    : "relaying again";
    std::fprintf(stderr, "%s%s\n", Label(window).c_str(), text);
    std::fflush(stderr);
  }

 private:
  std::string Label(int window) const {
    if (config_.mode == RunMode::Battle) return window == 0 ? "A " : "B ";
    return window == 0 ? "" : "live ";
  }
  // Record and play mode print the game window's moves; battle mode each window's own side.
  bool Prints(int window, const MoveRecord& move) const {
    if (config_.mode != RunMode::Battle) return window == 0;
    return PieceSide(move.piece) == config_.windows[window].side;
  }

  RunConfig config_;
  Notation notation_;
  bool engineFailed_ = false;
};

// What a run cannot start with, in the command line's words.
std::string ProblemText(const RunCheck& check, const std::vector<std::string>& options) {
  const std::string option = check.window >= 0 ? options[check.window] : std::string();
  switch (check.problem) {
    case RunProblem::None:
      return {};
    case RunProblem::NoWindow:
      return "the window of " + option + " is gone";
    case RunProblem::NoBoard:
      return "no board found in the window of " + option;
    case RunProblem::NoScheme:
    case RunProblem::UnknownScheme:
    case RunProblem::SchemeDamaged:
      return SchemeFailure(check.scheme);
    case RunProblem::NoSide:
      return "no side for " + option;
    case RunProblem::SameSides:
      return "both windows play the same side: give one red and the other black";
    case RunProblem::NoEngine:
      return "no engine given (--engine)";
    case RunProblem::NoThread:
      return "cannot start the tracking threads";
    case RunProblem::Busy:
      return "a run is still active";
  }
  return {};
}

// A scheme the run can use; an error message otherwise.
std::optional<std::string> CheckScheme(const std::string& name) {
  // Counted in UTF-16 units, as the dialogs count them; malformed names fail to load below.
  if (Utf16Length(name).value_or(0) > static_cast<std::size_t>(kMaxSchemeNameChars))
    return "scheme names have at most " + std::to_string(kMaxSchemeNameChars) + " characters";
  RecognitionScheme scheme;
  if (LoadScheme(name, scheme) != SchemeLoadError::None) return SchemeFailure(name);
  return std::nullopt;
}

// The file of game `number` (0 for the first) of a run saved as `file`: the first keeps the name,
// the next are FILE-2.xqf, FILE-3.xqf ...
std::filesystem::path NumberedFile(const std::string& file, std::size_t number) {
  std::filesystem::path path = Utf8Path(file);
  if (number == 0) return path;
  const std::filesystem::path extension = path.extension();
  std::filesystem::path stem = path;
  stem.replace_extension();
  std::string suffix = std::to_string(number + 1);
  suffix.insert(suffix.begin(), '-');
  return stem.concat(suffix).concat(extension.native());
}

// A game worth saving: one that started from a position read.
bool Started(const FollowedGame& game) {
  return game.startPosition != FollowedGame::EmptyBoard();
}

// Writes every game of the run: the XQF files and one PGN file. An error message on failure.
std::optional<std::string> SaveGames(const std::vector<FollowedGame>& games,
                                     const std::optional<std::string>& xqf,
                                     const std::optional<std::string>& pgn) {
  if (xqf) {
    for (std::size_t i = 0; i < games.size(); ++i) {
      // The first file is written even for a run that saw no game, as it always was; a new game
      // left without a move is none.
      if (i > 0 && (!Started(games[i]) || games[i].moves.empty())) continue;
      const std::filesystem::path path = NumberedFile(*xqf, i);
      if (WriteXqfFile(games[i].startPosition, games[i].moves, path) != RecordError::None) {
        const std::u8string name = path.u8string();
        return "cannot write " + std::string(name.begin(), name.end());
      }
    }
  }
  if (pgn && WritePgnGames(games, Utf8Path(*pgn)) != RecordError::None)
    return "cannot write " + *pgn;
  return std::nullopt;
}

int Run(const CommandLine& line) {
  if (auto failure = UseDataFolder(line.Get("--data"))) return Fail(*failure);
  const auto notation = NotationOption(line);
  if (!notation) return UsageError("--notation is cells, iccs or chinese");
  std::optional<std::chrono::seconds> limit;
  if (auto seconds = line.Get("--seconds")) {
    const auto value = ParseNumber(*seconds);
    if (!value || *value == 0 || *value > 1000000000)
      return UsageError("bad number of seconds '" + *seconds + "'");
    limit = std::chrono::seconds(*value);
  }
  const std::optional<std::string> xqf = line.Get("--xqf");
  const std::optional<std::string> pgn = line.Get("--pgn");
  for (const auto& file : {xqf, pgn})
    if (file)
      if (auto failure = CheckOutputFolder(*file)) return Fail(*failure);

  RunConfig config;
  std::vector<std::string> windowOptions;
  if (line.command == "battle") {
    config.mode = RunMode::Battle;
    windowOptions = {"--a", "--b"};
    for (int i = 0; i < kRunWindows; ++i) {
      const std::string option = windowOptions[i] + "-side";
      const auto side = ParseSide(line.Value(option));
      if (!side) return UsageError(option + " is red or black");
      config.windows[i].side = *side;
    }
  } else if (line.command == "play") {
    config.mode = RunMode::Play;
    windowOptions = {"--window", ""};
    const auto side = ParseSide(line.Value("--side"));
    if (!side) return UsageError("--side is red or black");
    config.engineSide = *side;
    config.engine.path = line.Value("--engine");
    if (auto movetime = line.Get("--movetime")) {
      const auto value = ParseNumber(*movetime);
      if (!value || *value == 0 || *value > 86400000)
        return UsageError("bad --movetime '" + *movetime + "'");
      config.engine.limits.moveTime = std::chrono::milliseconds(*value);
    }
    if (auto depth = line.Get("--depth")) {
      const auto value = ParseNumber(*depth);
      if (!value || *value == 0 || *value > 200) return UsageError("bad --depth '" + *depth + "'");
      config.engine.limits.depth = static_cast<std::int32_t>(*value);
    }
    if (auto option = line.Get("--option")) {
      const auto parsed = ParseEngineOption(*option);
      if (!parsed) return UsageError("--option is Name=Value");
      config.engine.options.push_back(*parsed);
    }
  } else if (line.command == "record") {
    windowOptions = {"--game", "--live"};
    config.ignoreLive = !line.Has("--live");
  } else {
    windowOptions = {"--window", ""};
    config.ignoreLive = true;
  }
  for (int i = 0; i < kRunWindows; ++i) {
    if (!config.Uses(i)) continue;
    const std::string& option = windowOptions[i];
    const std::string text = line.Value(option);
    const auto window = ParseWindowId(text);
    if (!window) return UsageError("bad window id '" + text + "' for " + option);
    config.windows[i].window = *window;
    const std::string schemeOption =
        line.command == "follow" || line.command == "play" ? "--scheme" : option + "-scheme";
    config.windows[i].scheme = line.Value(schemeOption);
    if (auto error = CheckScheme(config.windows[i].scheme)) return Fail(*error);
  }

  // Installed before anything blocks, so that a stop while attaching still ends in a record.
  CatchStopSignals();
  std::string error;
  auto system = CreateNativeWindowSystem(line.Get("--display").value_or(""), &error);
  if (!system) return Fail("cannot connect to the X display: " + error);
  for (int i = 0; i < kRunWindows; ++i)
    if (config.Uses(i) && !system->IsWindow(config.windows[i].window))
      return Fail("no window " + line.Value(windowOptions[i]));

  RunSession session(*system);
  ConsoleListener listener(config, *notation);
  const RunCheck check = session.Start(config, listener);
  if (!check.ok()) return Fail(ProblemText(check, windowOptions));
  const auto started = std::chrono::steady_clock::now();
  bool stopped = false;
  while (session.IsActive()) {
    const bool timeUp = limit && std::chrono::steady_clock::now() - started >= *limit;
    if ((StopRequested() || timeUp) && !stopped) {
      session.Stop();
      stopped = true;
    }
    std::this_thread::sleep_for(kStopPollInterval);
  }
  session.Close();
  if (line.command == "record" || line.command == "battle") {
    std::fputs(config.mode == RunMode::Record ? "消息: 记谱结束！\n" : "消息: 对战结束！\n",
               stderr);
  }

  if (auto failure = SaveGames(session.watcher(0).Games(), xqf, pgn)) return Fail(*failure);
  if (listener.engineFailed()) return kFailure;
  // Without its display server every window seems closed, which ends a run as closing them does: a
  // display that cannot be reached any more is told as the error it is.
  std::string lost;
  if (!CreateNativeWindowSystem(line.Get("--display").value_or(""), &lost))
    return Fail("lost the X display: " + lost +
                (xqf ? "; the moves so far are saved in " + *xqf : std::string()));
  return 0;
}

}  // namespace

int RunModeCommand(const CommandLine& line) {
  if (line.Has("--live") != line.Has("--live-scheme"))
    return UsageError("--live and --live-scheme go together");
  return Run(line);
}

}  // namespace pellinor
