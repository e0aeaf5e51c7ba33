#include "tests/e2e/xboard_games.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace pellinor::test {

namespace {

using namespace std::chrono_literals;

std::string CliPath() {
  return std::string(PELLINOR_BIN_DIR) + "/pellinor-cli";
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// XBoard's look for following (without "-ncp", since these windows run engines), turned so that
// red is at the bottom whichever side the engine plays, without pondering (two engines on one
// machine would otherwise think at once) and without sounds.
std::vector<std::string> BaseArguments(const XBoardPace& pace) {
  std::vector<std::string> arguments;
  const std::vector<std::string> common = XBoardArguments();
  for (std::size_t i = 0; i < common.size(); ++i) {
    if (common[i] == "-ncp") continue;
    const bool userSetting = common[i] == "-animateMoving" || common[i] == "-animateDragging" ||
                             (pace.userDefaults && common[i] == "-highlightMoveWithArrow");
    if ((pace.animation || pace.userDefaults) && userSetting) {
      ++i;
      continue;
    }
    arguments.push_back(common[i]);
  }
  if (!pace.userDefaults) arguments.insert(arguments.end(), {"-autoFlipView", "false"});
  arguments.insert(arguments.end(), {"-ponderNextMove", "false", "-soundProgram", "true"});
  arguments.insert(arguments.end(), pace.timeControl.begin(), pace.timeControl.end());
  return arguments;
}

std::optional<Ply> ParseCoordinates(const std::string& text) {
  if (text.size() != 4) return std::nullopt;
  return Ply{text[0] - 'a', text[1] - '0', text[2] - 'a', text[3] - '0'};
}

}  // namespace

XBoardPace UserPace(const std::string& timeControl) {
  XBoardPace pace;
  pace.animation = true;
  pace.userDefaults = true;
  pace.timeControl = {"-tc", timeControl};
  return pace;
}

std::vector<std::string> OneEngine() {
  return {"-fcp", kEngine};
}
std::vector<std::string> TwoEngines() {
  return {"-fcp", kEngine, "-scp", kEngine};
}

std::unique_ptr<EngineXBoard> EngineXBoard::Start(const XvfbServer& server, WindowSystem& system,
                                                  const std::string& name, const XBoardPace& pace,
                                                  const std::vector<std::string>& arguments,
                                                  std::string* error) {
  for (int start = 1; start <= kXBoardStarts; ++start) {
    bool cutShort = false;
    auto board = StartOnce(server, system, name, pace, arguments, error, &cutShort);
    if (!cutShort) return board;
    std::cerr << "XBoard " << name << " shows no whole board, start " << start << " of "
              << kXBoardStarts << "\n";
  }
  if (error) *error = "XBoard " + name + " never showed its whole board";
  return nullptr;
}

std::unique_ptr<EngineXBoard> EngineXBoard::StartOnce(const XvfbServer& server,
                                                      WindowSystem& system, const std::string& name,
                                                      const XBoardPace& pace,
                                                      const std::vector<std::string>& arguments,
                                                      std::string* error, bool* cutShort) {
  std::unique_ptr<EngineXBoard> board(new EngineXBoard);
  board->server_ = &server;
  board->pgn_ = server.home() / (name + ".pgn");
  board->debugLog_ = server.home() / (name + ".debug");
  std::vector<std::string> all = BaseArguments(pace);
  all.insert(all.end(), arguments.begin(), arguments.end());
  all.insert(all.end(), {"-saveGameFile", board->pgn_.string(), "-debugMode", "true",
                         "-nameOfDebugFile", board->debugLog_.string()});
  board->process_ = server.Start("/usr/games/xboard", all, false, error);
  if (!board->process_) return nullptr;
  const pid_t pid = board->process_->pid();
  // The window of that process, once it has a usable size.
  board->window_ = WaitForWindow(
      system, [&](WindowHandle window) { return system.WindowProcessId(window) == pid; }, 100, 20s);
  if (board->window_ == 0) {
    if (error) *error = "XBoard " + name + " showed no window";
    return nullptr;
  }
  // XBoard paints its help note when its engine has started, so the note is cleared after that.
  const bool engine = std::find(arguments.begin(), arguments.end(), "-ncp") == arguments.end();
  const auto deadline = Clock::now() + 20s;
  while (engine && ReadText(board->debugLog_).find("feature done=1") == std::string::npos) {
    if (Clock::now() > deadline) {
      if (error) *error = "the engine of XBoard " + name + " did not start";
      return nullptr;
    }
    std::this_thread::sleep_for(50ms);
  }
  if (!WaitForBoardDrawn(system, board->window_, 10s)) {
    board->Kill();
    std::filesystem::remove(board->debugLog_);
    std::filesystem::remove(board->pgn_);
    *cutShort = true;
    return nullptr;
  }
  if (pace.userDefaults) {
    // Without an engine nothing above waited for the board to be drawn.
    if (!engine && !WaitUntilSteady(system, board->window_)) {
      if (error) *error = "XBoard " + name + " never held still";
      return nullptr;
    }
    return board;
  }
  if (!WaitUntilSteady(system, board->window_) ||
      !ClearXBoardNote(server, system, board->window_)) {
    if (error) *error = "XBoard " + name + " kept its help note";
    return nullptr;
  }
  return board;
}

EngineXBoard::~EngineXBoard() = default;

bool EngineXBoard::Key(const std::string& key) const {
  const auto result =
      RunProgram("xdotool", {"key", "--window", id(), key}, server_->ClientEnvironment());
  return result && *result == 0;
}

void EngineXBoard::FreezeEngines() const {
  const std::string pid = std::to_string(process_->pid());
  std::istringstream children(ReadText("/proc/" + pid + "/task/" + pid + "/children"));
  for (pid_t child; children >> child;) kill(child, SIGSTOP);
}

void EngineXBoard::ThawEngines() const {
  const std::string pid = std::to_string(process_->pid());
  std::istringstream children(ReadText("/proc/" + pid + "/task/" + pid + "/children"));
  for (pid_t child; children >> child;) kill(child, SIGCONT);
}

bool EngineXBoard::Quit() {
  if (!process_ || !process_->Running()) return true;
  kill(process_->pid(), SIGTERM);
  const bool ended = process_->Wait(10s).has_value() || !process_->Running();
  process_->Stop();  // the engines left in its group
  return ended;
}

void EngineXBoard::Kill() {
  if (!process_) return;
  kill(-process_->pid(), SIGKILL);
  process_->Stop();
}

bool EngineXBoard::GameSaved() const {
  return ReadText(pgn_).find("[Result") != std::string::npos;
}

std::optional<PgnGame> EngineXBoard::SavedGame(std::string* error) const {
  const auto games = ReadPgnFile(pgn_, error);
  if (!games) return std::nullopt;
  if (games->empty()) {
    if (error) *error = pgn_.string() + " holds no game";
    return std::nullopt;
  }
  return games->back();
}

std::vector<LoggedMove> EngineXBoard::LoggedMoves() const {
  // "<first : move g3g4" is an engine's move; ">first : usermove 1234 >first : g3g4" a move made
  // on the board and passed to the engine (XBoard logs the two halves of the command apart).
  static const std::regex engineMove(R"(^(\d+) <\w+\s*: move ([a-i][0-9][a-i][0-9])\b)");
  static const std::regex boardMove(
      R"(^(\d+) >\w+\s*: usermove\s+(?:\d+ >\w+\s*:\s*)?([a-i][0-9][a-i][0-9])\b)");
  std::vector<LoggedMove> moves;
  std::istringstream lines(ReadText(debugLog_));
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    const bool byEngine = std::regex_search(line, match, engineMove);
    if (!byEngine && !std::regex_search(line, match, boardMove)) continue;
    moves.push_back({std::stol(match[1]), *ParseCoordinates(match[2]), byEngine});
  }
  return moves;
}

std::string EngineXBoard::LogTail() const {
  constexpr std::size_t kTail = 1500;
  std::string text;
  for (const auto& path : {debugLog_, server_->home() / "programs.log"}) {
    const std::string log = ReadText(path);
    text += "--- " + path.filename().string() + ":\n" +
            (log.size() > kTail ? log.substr(log.size() - kTail) : log) + "\n";
  }
  return text;
}

bool LearnScheme(const XvfbServer& server, WindowHandle window,
                 const std::filesystem::path& dataFolder, std::string* error) {
  const auto result = RunProgram(CliPath(),
                                 {"learn", "--window", std::to_string(window), "--name",
                                  kSchemeName, "--data", dataFolder.string()},
                                 server.ClientEnvironment(), 60s);
  if (result && *result == 0) return true;
  if (error)
    *error = "pellinor-cli learn " + (result ? "failed" : std::string("did not end within 60 s")) +
             " on window " + std::to_string(window);
  return false;
}

std::vector<int> ReadBoard(const XvfbServer& server, WindowHandle window,
                           const std::filesystem::path& dataFolder) {
  Process::Options options;
  options.environment = server.ClientEnvironment();
  options.collectOutput = true;
  auto process = Process::Start(CliPath(),
                                {"read", "--window", std::to_string(window), "--scheme",
                                 kSchemeName, "--data", dataFolder.string()},
                                options);
  if (!process || process->Wait(20s) != 0) return {};
  std::vector<int> codes;
  for (const std::string& line : process->OutputLines()) {
    std::istringstream in(line);
    for (int code; in >> code;) codes.push_back(code);
  }
  return codes.size() == 90 ? codes : std::vector<int>{};
}

struct CliRun::Shared {
  mutable std::mutex mutex;
  std::vector<TimedLine> lines;
  std::atomic<bool> stop{false};
  std::thread collector;
};

std::unique_ptr<CliRun> CliRun::Start(const XvfbServer& server,
                                      const std::vector<std::string>& arguments,
                                      std::string* error) {
  std::unique_ptr<CliRun> run(new CliRun);
  static std::atomic<int> runs{0};
  run->errorLog_ = server.home() / ("pellinor-cli-" + std::to_string(++runs) + ".log");
  Process::Options options;
  options.environment = server.ClientEnvironment();
  options.collectOutput = true;
  options.logFile = run->errorLog_;
  run->started_ = Clock::now();
  run->process_ = Process::Start(CliPath(), arguments, options, error);
  if (!run->process_) return nullptr;
  run->shared_ = std::make_unique<Shared>();
  run->shared_->collector = std::thread([r = run.get()] { r->Collect(); });
  return run;
}

CliRun::~CliRun() {
  if (shared_) {
    shared_->stop = true;
    shared_->collector.join();
  }
}

// Stamps each line when it is first seen; polled often enough that the stamp is within a few
// milliseconds of its arrival.
void CliRun::Collect() {
  while (!shared_->stop) {
    const std::vector<std::string> lines = process_->OutputLines();
    {
      std::lock_guard lock(shared_->mutex);
      const auto now = Clock::now();
      for (std::size_t i = shared_->lines.size(); i < lines.size(); ++i)
        shared_->lines.push_back({now, lines[i]});
    }
    std::this_thread::sleep_for(2ms);
  }
}

pid_t CliRun::pid() const {
  return process_->pid();
}

std::vector<TimedLine> CliRun::Lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

bool CliRun::WaitForLines(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (Lines().size() >= count) return true;
    if (!process_->Running()) return Lines().size() >= count;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

double CliRun::CpuSeconds() const {
  const std::string stat = ReadText("/proc/" + std::to_string(pid()) + "/stat");
  const std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(stat.substr(nameEnd + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stoull(field);
    if (number == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double CliRun::AgeSeconds() const {
  return std::chrono::duration<double>(Clock::now() - started_).count();
}

bool CliRun::Signal(int signal) const {
  return kill(pid(), signal) == 0;
}

std::optional<int> CliRun::Wait(std::chrono::milliseconds timeout) {
  auto result = process_->Wait(timeout);
  // The last lines may still be in the pipe when the process has ended.
  std::this_thread::sleep_for(50ms);
  return result;
}

std::string CliRun::ErrorLog() const {
  return ReadText(errorLog_);
}

bool WaitWhilePlaying(const CliRun& run, const std::function<bool()>& done, Clock::duration timeout,
                      Clock::duration stall) {
  const auto deadline = Clock::now() + timeout;
  std::size_t lines = 0;
  auto lastLine = Clock::now();
  while (!done()) {
    const auto now = Clock::now();
    if (run.Lines().size() != lines) {
      lines = run.Lines().size();
      lastLine = now;
    }
    if (now > deadline || now - lastLine > stall) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::vector<RelayedPly> PrintedPlies(const std::vector<TimedLine>& lines) {
  std::vector<RelayedPly> plies;
  for (const TimedLine& line : lines)
    if (const auto printed = ParsePrintedMove(line.text))
      plies.push_back({line.arrived, printed->window, PlyOfMove(printed->move)});
  return plies;
}

std::vector<double> RelayDelays(const std::vector<RelayedPly>& relayed,
                                const std::vector<LoggedMove>& logA,
                                const std::vector<LoggedMove>& logB) {
  auto split = [](const std::vector<LoggedMove>& log, bool byEngine) {
    std::vector<LoggedMove> part;
    for (const LoggedMove& move : log)
      if (move.byEngine == byEngine) part.push_back(move);
    return part;
  };
  const std::map<std::string, std::vector<LoggedMove>> shown = {{"A", split(logA, true)},
                                                                {"B", split(logB, true)}};
  const std::map<std::string, std::vector<LoggedMove>> clicked = {{"A", split(logA, false)},
                                                                  {"B", split(logB, false)}};
  auto other = [](const std::string& window) { return window == "A" ? "B" : "A"; };
  auto ms = [](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
  };

  // Pairs each relayed ply with its engine move in the source log and its click in the target's.
  struct Pair {
    const RelayedPly* relay;
    const LoggedMove* shown;
    const LoggedMove* clicked;
  };
  std::vector<Pair> pairs;
  std::map<std::string, std::size_t> next = {{"A", 0}, {"B", 0}};
  for (const RelayedPly& relay : relayed) {
    const std::size_t index = next[relay.window]++;
    const auto& source = shown.at(relay.window);
    const auto& target = clicked.at(other(relay.window));
    if (index >= source.size() || index >= target.size()) continue;
    if (source[index].ply != relay.ply || target[index].ply != relay.ply) continue;
    pairs.push_back({&relay, &source[index], &target[index]});
  }
  // Each log's offset to the test's clock, from the clicks into that window.
  std::map<std::string, std::vector<double>> offsets;
  for (const Pair& pair : pairs)
    offsets[other(pair.relay->window)].push_back(ms(pair.relay->printed) -
                                                 static_cast<double>(pair.clicked->milliseconds));
  if (offsets["A"].empty() || offsets["B"].empty()) return {};
  const std::map<std::string, double> offset = {{"A", Median(offsets["A"])},
                                                {"B", Median(offsets["B"])}};
  std::vector<double> delays;
  for (const Pair& pair : pairs) {
    const std::string source = pair.relay->window;
    delays.push_back(static_cast<double>(pair.clicked->milliseconds) + offset.at(other(source)) -
                     static_cast<double>(pair.shown->milliseconds) - offset.at(source));
  }
  return delays;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Largest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::size_t CommonPrefix(const std::vector<Ply>& a, const std::vector<Ply>& b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace pellinor::test
