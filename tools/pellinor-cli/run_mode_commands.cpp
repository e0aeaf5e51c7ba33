/*
 * Runs the follow, record, play and battle commands. It turns the command line into a RunConfig
 * and checks the options first (exit 2), then the data folder, output folders, schemes, display
 * and windows (exit 1). It then starts a RunSession whose ConsoleListener prints what the run
 * reports, while the main thread only polls every 50 ms for a stop signal or the --seconds limit
 * and asks the session to stop once. When the session is no longer active, window 0's games are
 * written with the listener's analyses as PGN comments, and the exit status reports engine
 * failure, a lost display or success.
 */
#include "tools/pellinor-cli/run_mode_commands.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/recognition_scheme.h"
#include "board/types.h"
#include "modes/analysis_comments.h"
#include "modes/game_archive.h"
#include "modes/game_clock.h"
#include "modes/run_session.h"
#include "platform/native_window_system.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "records/xqf_writer.h"
#include "rules/notation.h"
#include "tools/pellinor-cli/cli_common.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;
using namespace cli;

// The main loop's sleep between checks, so a stop signal or an expired --seconds limit is acted on
// within about this long.
constexpr auto kStopPollInterval = 50ms;

// Only the exact lowercase words count; "Red" or "b" give none, which every caller turns into a
// usage error.
std::optional<Side> ParseSide(const std::string& text) {
  if (text == "red") return Side::Red;
  if (text == "black") return Side::Black;
  return std::nullopt;
}

// Prints what the run reports: moves on stdout, states and events on stderr, each line starting
// with the window's label. Called on the run thread only.
class ConsoleListener : public RunListener {
 public:
  // The config is held by value, so labels, sides and the engine path stay available for the whole
  // run without depending on the caller's copy.
  ConsoleListener(const RunConfig& config, Notation notation)
      : config_(config), notation_(notation) {}

  void FollowStateChanged(int window, const FollowStatus& status) override {
    PrintFollowState(Label(window), status);
  }
  void MoveRecorded(int window, const FollowedGame& game, std::size_t index) override {
    // In battle mode both windows see every move, and only the window whose configured side played
    // it prints it; in the other modes only window 0 prints.
    if (!Prints(window, game.moves[index])) return;
    PrintMove(Label(window), game, index, notation_);
  }
  void MovesTakenBack(int window, std::size_t plies, const FollowedGame& game) override {
    Say(Label(window) +
        Tr("takeback " + std::to_string(plies), "悔棋 " + std::to_string(plies) + " 步"));
    // The record is window 0's game: its analyses of the moves taken back go with them.
    if (window != 0) return;
    std::lock_guard lock(commentsMutex_);
    // Locked because the analysis thread adds comments concurrently; the count passed is the
    // number of moves left after the takeback.
    comments_.TakeBack(gameNumber_, game.moves.size());
  }
  void NewGameStarted(int window, std::uint32_t gameNumber, const FollowedGame&) override {
    Say(Label(window) + Tr("new game", "新的一局"));
    if (window != 0) return;
    std::lock_guard lock(commentsMutex_);
    // Remembered so that a later takeback drops analyses from the game now being followed, not an
    // earlier one.
    gameNumber_ = gameNumber;
  }
  void EngineStarted(const std::string& name, EngineProtocol protocol) override {
    // Kept for EnglishEngineFailure, which falls back to the configured path while no name has
    // been reported.
    engineName_ = name;
    const std::string spoken = protocol == EngineProtocol::Ucci ? "ucci" : "uci";
    Say(Tr("engine " + name + " (" + spoken + ")", "引擎 " + name + "（" + spoken + "）"));
  }
  void EngineFailedBecause(EngineError error, const std::string& message) override {
    engineFailed_ = true;
    Say(Tr("engine failed: " + EnglishEngineFailure(error), "引擎出错：" + message));
  }
  void TimeRanOut(Side side, bool engine, const std::string& message) override {
    // A side running out of time counts as a failure too, so such a run still saves its games but
    // exits with kFailure.
    engineFailed_ = true;
    const std::string color = side == Side::Red ? "red" : "black";
    Say(Tr("time up: " + color + (engine ? " (the engine)" : " (the window)") +
               " ran out of time on the clock",
           "超时：" + message));
  }
  // The engine failed or a side's time ran out.
  bool engineFailed() const { return engineFailed_; }

  void PositionAnalysed(std::uint32_t gameNumber, std::size_t plies, const Analysis& analysis,
                        const std::string& message) override {
    // A non-empty message means the analysis failed; nothing is stored for that position.
    if (!message.empty()) {
      Say(Tr("analysis failed: the analysis engine stopped answering (--verbose tells why)",
             "分析出错：" + message));
      return;
    }
    // The PGN comment keeps the best line in Chinese notation; the line printed is in ICCS in
    // English.
    const std::string text = FormatAnalysisComment(analysis);
    // The English line is the score, then "depth N", then each move of the best line in ICCS, e.g.
    // a depth of 12 with two moves gives "SCORE depth 12 h2e2 h9g7".
    std::string iccs = FormatScore(analysis.score) + " depth " + std::to_string(analysis.depth);
    for (const MoveRecord& move : analysis.pv) iccs.append(" ").append(FormatIccs(move));
    Say(Tr("analysis after " + std::to_string(plies) + " plies: " + iccs,
           "第 " + std::to_string(plies) + " 步后的分析：" + text));
    std::lock_guard lock(commentsMutex_);
    // Filed under the game number the analysis came with, which may differ from gameNumber_ if a
    // new game has started since.
    comments_.Add(gameNumber, plies, analysis);
  }
  // The analyses as comments, per game and move; read once the run has ended.
  std::vector<std::vector<std::string>> comments() const {
    // Returns a copy taken under the lock, so the caller can use it without holding the mutex.
    std::lock_guard lock(commentsMutex_);
    return comments_.comments();
  }

  void RelayWaiting(int window, RelayWait why) override {
    // Any RelayWait other than NewGame and Position is reported as relaying again.
    const std::string text =
        why == RelayWait::NewGame
            ? Tr("waiting: start a new game in this window", "等待：请在这个窗口里开新局")
        : why == RelayWait::Position
            ? Tr("waiting: this window shows another position", "等待：这个窗口显示的是另一个局面")
            : Tr("relaying again", "继续转发");
    Say(Label(window) + text);
  }

 private:
  std::string Label(int window) const {
    // Battle lines start with "A " or "B "; otherwise window 0's lines have no label and window
    // 1's start with "live ".
    if (config_.mode == RunMode::Battle) return window == 0 ? "A " : "B ";
    return window == 0 ? "" : Tr("live ", "直播 ");
  }
  // Record and play mode print the game window's moves; battle mode each window's own side.
  bool Prints(int window, const MoveRecord& move) const {
    if (config_.mode != RunMode::Battle) return window == 0;
    return PieceSide(move.piece) == config_.windows[window].side;
  }

  // Flushed after each line so a script reading stderr through a pipe sees every event as it
  // happens.
  static void Say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  std::string EnglishEngineFailure(EngineError error) const {
    // Uses the name the engine reported when there is one, else the path from --engine;
    // CannotStart always names the path.
    const std::string engine =
        "the engine " + (engineName_.empty() ? config_.engine.path : engineName_);
    switch (error) {
      case EngineError::CannotStart:
        return "cannot start the engine " + config_.engine.path;
      case EngineError::NoHandshake:
        return engine + " did not finish its handshake in time (no uciok, ucciok or readyok)";
      case EngineError::BadOption:
        return engine + " does not list an option given (or its value holds a line break)";
      case EngineError::Died:
        return engine + " ended unexpectedly";
      case EngineError::Hung:
        return engine + " gave no move past its time, even after stop, and was ended";
      case EngineError::IllegalMove:
        return engine + " answered a move the rules do not allow";
      case EngineError::NoMove:
        return engine + " answered no move (nobestmove)";
      case EngineError::BadPosition:
        return "the game cannot be given to " + engine + " (it is over or not legal)";
      // These three have no reason of their own and share the generic "is not running" text below
      // the switch.
      case EngineError::NotRunning:
      case EngineError::Cancelled:
      case EngineError::None:
        break;
    }
    return engine + " is not running";
  }

  RunConfig config_;
  Notation notation_;
  std::string engineName_;
  bool engineFailed_ = false;
  // Mutable so that the const comments() can lock it.
  mutable std::mutex commentsMutex_;  // guards comments_ and gameNumber_ (analysis thread)
  AnalysisComments comments_;
  std::uint32_t gameNumber_ = 0;  // window 0's current game
};

// What a run cannot start with, in the command line's words.
std::string ProblemText(const RunCheck& check, const std::vector<std::string>& options) {
  // A negative window means the problem belongs to no window; for play and follow, window 1's
  // option is the empty placeholder.
  const std::string option = check.window >= 0 ? options[check.window] : std::string();
  switch (check.problem) {
    case RunProblem::None:
      return {};
    case RunProblem::NoWindow:
      return Tr("the window of " + option + " is gone", option + " 的窗口已经不在了");
    case RunProblem::NoBoard:
      return Tr("no board found in the window of " + option, option + " 的窗口里找不到棋盘");
    case RunProblem::NoScheme:
    case RunProblem::UnknownScheme:
    case RunProblem::SchemeDamaged:
      // Every scheme problem is reported through SchemeFailure with the scheme named in the check.
      return SchemeFailure(check.scheme);
    case RunProblem::NoSide:
      return Tr("no side for " + option, option + " 没有指定哪一方");
    case RunProblem::SameSides:
      return Tr("both windows play the same side: give one red and the other black",
                "两个窗口走的是同一方：请一个给红方，一个给黑方");
    case RunProblem::NoEngine:
      return Tr("no engine given (--engine)", "没有给出引擎（--engine）");
    case RunProblem::NoClockTime:
      return Tr("the clock gives no time (--clock)", "棋钟没有时间（--clock）");
    case RunProblem::NoThread:
      return Tr("cannot start the tracking threads", "无法启动跟踪线程");
    case RunProblem::Busy:
      return Tr("a run is still active", "还有一次运行没有结束");
  }
  return {};
}

// A name no scheme can have; an error message then.
std::optional<std::string> CheckSchemeName(const std::string& name) {
  // Counted in UTF-16 units, as the dialogs count them; malformed names fail to load below.
  if (Utf16Length(name).value_or(0) > static_cast<std::size_t>(kMaxSchemeNameChars))
    return Tr("scheme names have at most " + std::to_string(kMaxSchemeNameChars) + " characters",
              "方案名最多 " + std::to_string(kMaxSchemeNameChars) + " 个字符");
  return std::nullopt;
}

// A scheme the run can use; an error message otherwise.
std::optional<std::string> CheckScheme(const std::string& name) {
  RecognitionScheme scheme;
  // The scheme is loaded only to prove it loads; the loaded copy is discarded.
  if (LoadScheme(name, scheme) != SchemeLoadError::None) return SchemeFailure(name);
  return std::nullopt;
}

// The file of game `number` (0 for the first) of a run saved as `file`: the first keeps the name,
// the next are FILE-2.xqf, FILE-3.xqf ...
std::filesystem::path NumberedFile(const std::string& file, std::size_t number) {
  // For example "games.xqf" with number 1 gives "games-2.xqf" and number 2 gives "games-3.xqf"; a
  // name without extension, "game", gives "game-2".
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
  // A start position still equal to the empty board means no board was ever read for that game.
  return game.startPosition != FollowedGame::EmptyBoard();
}

// Writes every game of the run: the XQF files and one PGN file. An error message on failure.
std::optional<std::string> SaveGames(const std::vector<FollowedGame>& games,
                                     const std::optional<std::string>& xqf,
                                     const std::optional<std::string>& pgn,
                                     const std::vector<std::vector<std::string>>& comments) {
  if (xqf) {
    for (std::size_t i = 0; i < games.size(); ++i) {
      // The first file is written even for a run that saw no game, as it always was; a new game
      // left without a move is none.
      if (i > 0 && (!Started(games[i]) || games[i].moves.empty())) continue;
      const std::filesystem::path path = NumberedFile(*xqf, i);
      if (WriteXqfFile(games[i].startPosition, games[i].moves, path) != RecordError::None) {
        const std::u8string shown = path.u8string();
        const std::string name(shown.begin(), shown.end());
        return Tr("cannot write " + name, "无法写入 " + name);
      }
    }
  }
  // PGN gets every game in one file, with the PGN placeholder for an unknown date.
  if (pgn && WritePgnGames(games, Utf8Path(*pgn), "????.??.??", comments) != RecordError::None)
    return Tr("cannot write " + *pgn, "无法写入 " + *pgn);
  return std::nullopt;
}

int Run(const CommandLine& line) {
  // The command line is checked whole first (exit 2), then what it names (exit 1).
  const auto notation = NotationOption(line);
  // Notation is checked first so a bad --notation fails before any other option is read.
  if (!notation)
    return UsageError(
        Tr("--notation is cells, iccs or chinese", "--notation 须为 cells、iccs 或 chinese"));
  std::optional<std::chrono::seconds> limit;
  if (auto seconds = line.Get("--seconds")) {
    const auto value = ParseNumber(*seconds);
    // Zero is rejected, as are limits above one billion seconds.
    if (!value || *value == 0 || *value > 1000000000)
      return UsageError(
          Tr("bad number of seconds '" + *seconds + "'", "秒数“" + *seconds + "”不对"));
    limit = std::chrono::seconds(*value);
  }
  const std::optional<std::string> xqf = line.Get("--xqf");
  const std::optional<std::string> pgn = line.Get("--pgn");

  RunConfig config;
  std::vector<std::string> windowOptions;
  if (line.command == "battle") {
    config.mode = RunMode::Battle;
    // Battle reads --a-side and --b-side and requires opposite sides; the windows come from --a
    // and --b.
    windowOptions = {"--a", "--b"};
    for (int i = 0; i < kRunWindows; ++i) {
      const std::string option = windowOptions[i] + "-side";
      const auto side = ParseSide(line.Value(option));
      if (!side) return UsageError(Tr(option + " is red or black", option + " 须为 red 或 black"));
      config.windows[i].side = *side;
    }
    if (config.windows[0].side == config.windows[1].side)
      return UsageError(Tr("--a-side and --b-side must differ: one red, the other black",
                           "--a-side 和 --b-side 不能相同：一个 red，一个 black"));
  } else if (line.command == "play") {
    config.mode = RunMode::Play;
    // Play uses one window; the empty second entry is only read for window 1 when config.Uses(1)
    // holds or a check names it.
    windowOptions = {"--window", ""};
    const auto side = ParseSide(line.Value("--side"));
    if (!side) return UsageError(Tr("--side is red or black", "--side 须为 red 或 black"));
    config.engineSide = *side;
    config.engine.path = line.Value("--engine");
    if (auto movetime = line.Get("--movetime")) {
      const auto value = ParseNumber(*movetime);
      // The bound 86400000 ms is one day.
      if (!value || *value == 0 || *value > 86400000)
        return UsageError(
            Tr("bad --movetime '" + *movetime + "'", "--movetime 的毫秒数“" + *movetime + "”不对"));
      config.engine.limits.moveTime = std::chrono::milliseconds(*value);
    }
    if (auto depth = line.Get("--depth")) {
      const auto value = ParseNumber(*depth);
      if (!value || *value == 0 || *value > 200)
        return UsageError(Tr("bad --depth '" + *depth + "'", "--depth 的层数“" + *depth + "”不对"));
      config.engine.limits.depth = static_cast<std::int32_t>(*value);
    }
    if (auto clock = line.Get("--clock")) {
      // A clock is the engine's only limit: giving it with --movetime or --depth is a usage error.
      if (line.Has("--movetime") || line.Has("--depth"))
        return UsageError(Tr("--clock goes without --movetime and --depth",
                             "--clock 不能和 --movetime、--depth 一起用"));
      config.clock = ParseClockSettings(*clock);
      if (!config.clock)
        return UsageError(
            Tr("--clock is MIN+SEC (minutes per side, seconds added per move, "
               "e.g. 5+3 or 0.5+0), not '" +
                   *clock + "'",
               "--clock 须形如 分钟+秒（每方的分钟数，每步加的秒数，如 5+3 或 "
               "0.5+0），不是“" +
                   *clock + "”"));
    }
    // Each --option is parsed in the order given, and any malformed one stops the command.
    if (line.repeated.count("--option"))
      for (const std::string& option : line.repeated.at("--option")) {
        const auto parsed = ParseEngineOption(option);
        if (!parsed)
          return UsageError(Tr("--option is Name=Value, not '" + option + "'",
                               "--option 须形如 名=值，不是“" + option + "”"));
        config.engine.options.push_back(*parsed);
      }
  } else if (line.command == "record") {
    windowOptions = {"--game", "--live"};
    // Record mode ignores the live window unless --live is given, which RunModeCommand has tied to
    // --live-scheme.
    config.ignoreLive = !line.Has("--live");
  } else {
    windowOptions = {"--window", ""};
    config.ignoreLive = true;
  }
  // Any mode may have an analysis engine; the engine is configured only by its path.
  if (auto engine = line.Get("--analyse")) {
    config.analysis = EngineConfig{};
    config.analysis->path = *engine;
  }
  for (int i = 0; i < kRunWindows; ++i) {
    if (!config.Uses(i)) continue;
    const std::string& option = windowOptions[i];
    const std::string text = line.Value(option);
    const auto window = ParseWindowId(text);
    if (!window)
      return UsageError(
          Tr("bad window id '" + text + "' for " + option, option + " 的窗口号“" + text + "”不对"));
    config.windows[i].window = *window;
    // The scheme options are --scheme for follow and play, --game-scheme and --live-scheme for
    // record, and --a-scheme and --b-scheme for battle.
    const std::string schemeOption =
        line.command == "follow" || line.command == "play" ? "--scheme" : option + "-scheme";
    config.windows[i].scheme = line.Value(schemeOption);
    // Only the name's length is checked here, as a usage error; whether the scheme loads is
    // checked after the data folder is set.
    if (auto error = CheckSchemeName(config.windows[i].scheme)) return UsageError(*error);
  }

  // The data folder is set before CheckScheme, since schemes are loaded from it.
  if (auto failure = UseDataFolder(line.Get("--data"))) return Fail(*failure);
  for (const auto& file : {xqf, pgn})
    if (file)
      if (auto failure = CheckOutputFolder(*file)) return Fail(*failure);
  for (int i = 0; i < kRunWindows; ++i)
    if (config.Uses(i))
      if (auto error = CheckScheme(config.windows[i].scheme)) return Fail(*error);

  // Installed before anything blocks, so that a stop while attaching still ends in a record.
  CatchStopSignals();
  std::string error;
  auto system = CreateNativeWindowSystem(line.Get("--display").value_or(""), &error);
  if (!system) return Fail(DisplayFailure(line.Get("--display"), error));
  // Windows can only be checked once the display is reached, so a missing window is an exit-1
  // failure.
  for (int i = 0; i < kRunWindows; ++i)
    if (config.Uses(i) && !system->IsWindow(config.windows[i].window)) {
      const std::string id = line.Value(windowOptions[i]);
      return Fail(Tr("no window " + id, "没有窗口 " + id));
    }

  RunSession session(*system);
  ConsoleListener listener(config, *notation);
  // Start reports the first problem it finds; the run did not start then and nothing is saved.
  const RunCheck check = session.Start(config, listener);
  if (!check.ok()) return Fail(ProblemText(check, windowOptions));
  const auto started = std::chrono::steady_clock::now();
  bool stopped = false;
  // Stop is asked at most once; the loop keeps polling until the session has actually ended.
  while (session.IsActive()) {
    const bool timeUp = limit && std::chrono::steady_clock::now() - started >= *limit;
    if ((StopRequested() || timeUp) && !stopped) {
      session.Stop();
      stopped = true;
    }
    std::this_thread::sleep_for(kStopPollInterval);
  }
  // Closed before saving, so the watcher's games are read after the run has finished changing
  // them.
  session.Close();
  if (line.command == "record" || line.command == "battle") {
    std::fputs(config.mode == RunMode::Record ? "消息: 记谱结束！\n" : "消息: 对战结束！\n",
               stderr);
  }

  // The games are saved before any engine or display failure is reported, so a failed run still
  // leaves its record.
  if (auto failure = SaveGames(session.watcher(0).Games(), xqf, pgn, listener.comments()))
    return Fail(*failure);
  // The reason has already been printed by the listener, so only the status is returned here.
  if (listener.engineFailed()) return kFailure;
  // Without its display server every window seems closed, which ends a run as closing them does: a
  // display that cannot be reached any more is told as the error it is.
  std::string lost;
  // The display is probed once more only to tell a lost display from closed windows; the new
  // window system is dropped at once.
  if (!CreateNativeWindowSystem(line.Get("--display").value_or(""), &lost))
    return Fail(DisplayFailure(line.Get("--display"), lost, true) +
                (xqf ? Tr("; the moves so far are saved in " + *xqf, "；已走的着法保存在 " + *xqf)
                     : std::string()));
  return 0;
}

}  // namespace

int RunModeCommand(const CommandLine& line) {
  // Both or neither: commands other than record accept neither option, so they always pass this
  // check.
  if (line.Has("--live") != line.Has("--live-scheme"))
    return UsageError(
        Tr("--live and --live-scheme go together", "--live 和 --live-scheme 须一起给出"));
  return Run(line);
}

}  // namespace pellinor
