#include "engines/engine_side.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "rules/fen.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a waiting search looks at the cancel flag, and how long a cancelled search waits for
// the engine's answer to stop.
constexpr milliseconds kCancelSlice{20};
constexpr milliseconds kCancelAnswerTime{70};
// How long the engine may take to exit after quit before it is killed.
constexpr milliseconds kQuitGrace{1000};
// In automatic detection, how long UCI is given before UCCI is tried as well.
constexpr milliseconds kUciProbeTime{1000};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view FirstWord(std::string_view line) {
  line = Trim(line);
  return line.substr(0, std::min(line.find_first_of(" \t"), line.size()));
}

// The rest of `line` after its first word.
std::string_view AfterFirstWord(std::string_view line) {
  line = Trim(line);
  const std::size_t space = line.find_first_of(" \t");
  return space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The option's name from "option name <Name> type ..." (UCI) or "option <name> type ..." (UCCI).
std::string OptionName(std::string_view line) {
  std::string_view rest = AfterFirstWord(line);
  if (FirstWord(rest) == "name") rest = AfterFirstWord(rest);
  const std::size_t type = rest.find(" type ");
  return std::string(Trim(type == std::string_view::npos ? rest : rest.substr(0, type)));
}

// An engine that says it does not know "uci" is asked "ucci" at once rather than after the
// probe time. (Other lines prove nothing: engines print banners before reading anything.)
bool RefusesCommand(std::string_view line) {
  static constexpr std::string_view kUnknown = "unknown";
  return std::search(line.begin(), line.end(), kUnknown.begin(), kUnknown.end(),
                     [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) == y;
                     }) != line.end();
}

}  // namespace

std::optional<EngineOption> ParseEngineOption(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  EngineOption option{std::string(Trim(text.substr(0, equals))),
                      std::string(Trim(text.substr(equals + 1)))};
  if (option.name.empty()) return std::nullopt;
  return option;
}

EngineSide::~EngineSide() {
  Quit();
}

bool EngineSide::Running() {
  return started_ && process_.Running();
}

std::string EngineSide::Describe(const char* what) const {
  return "引擎 " + name_ + " " + what;
}

EngineReply EngineSide::Fail(EngineError error, std::string message) {
  EngineReply reply;
  reply.error = error;
  reply.message = std::move(message);
  return reply;
}

std::string EngineSide::DeathMessage() {
  process_.End(milliseconds(0));
  started_ = false;
  const std::optional<int> code = process_.ExitCode();
  return Describe("意外退出") + (code ? "（退出码 " + std::to_string(*code) + "）" : std::string());
}

EngineReply EngineSide::Start(const EngineConfig& config) {
  Quit();
  config_ = config;
  protocol_ = EngineProtocol::Auto;
  ranks_ = RankBase::Zero;
  listedOptions_.clear();
  owedBestMoves_ = 0;
  name_ = std::filesystem::path(config.path).filename().string();
  std::string why;
  if (!process_.Start(config.path, config.arguments, &why))
    return Fail(EngineError::CannotStart, "无法启动引擎 " + config.path + "：" + why);
  started_ = true;
  EngineReply reply = Handshake(config);
  if (reply.Ok()) reply = SetOptions(config.options);
  if (reply.Ok() && !WaitForReady(config.handshakeTime, why))
    reply = Fail(process_.Running() ? EngineError::NoHandshake : EngineError::Died, why);
  if (!reply.Ok()) {
    if (process_.Running()) process_.WriteLine("quit");
    process_.End(reply.error == EngineError::BadOption ? kQuitGrace : milliseconds(0));
    started_ = false;
  }
  return reply;
}

EngineReply EngineSide::Handshake(const EngineConfig& config) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + config.handshakeTime;
  const Clock::time_point probeEnd =
      start + std::min(kUciProbeTime, milliseconds(config.handshakeTime / 2));
  bool sentUcci = false;
  bool uciAgain = false;
  if (config.protocol == EngineProtocol::Ucci) {
    process_.WriteLine("ucci");
    sentUcci = true;
  } else {
    process_.WriteLine("uci");
  }
  const bool probing = config.protocol == EngineProtocol::Auto;
  std::int32_t lines = 0;
  std::string line;
  for (;;) {
    Clock::time_point now = Clock::now();
    if (probing && !sentUcci && now >= probeEnd) {
      process_.WriteLine("ucci");
      sentUcci = true;
    }
    const Clock::time_point until = probing && !sentUcci ? probeEnd : deadline;
    if (now >= deadline) {
      const std::string time = std::to_string(config.handshakeTime.count()) + " 毫秒";
      if (lines == 0)
        return Fail(EngineError::NoHandshake, Describe("在 ") + time + "内没有任何回应");
      const char* expected = config.protocol == EngineProtocol::Uci    ? "uciok"
                             : config.protocol == EngineProtocol::Ucci ? "ucciok"
                                                                       : "uciok 或 ucciok";
      return Fail(EngineError::NoHandshake, Describe("在 ") + time + "内没有回应 " + expected +
                                                "（收到 " + std::to_string(lines) +
                                                " 行其他输出）");
    }
    const ReadStatus status =
        process_.ReadLine(line, std::chrono::duration_cast<milliseconds>(until - now));
    if (status == ReadStatus::Timeout) continue;
    if (status == ReadStatus::Closed) {
      process_.End(milliseconds(0));
      const std::optional<int> code = process_.ExitCode();
      return Fail(EngineError::Died,
                  Describe("在握手时退出") +
                      (code ? "（退出码 " + std::to_string(*code) + "）" : std::string()));
    }
    ++lines;
    const std::string_view word = FirstWord(line);
    if (word == "id" && FirstWord(AfterFirstWord(line)) == "name") {
      const std::string_view engineName = AfterFirstWord(AfterFirstWord(line));
      if (!engineName.empty()) name_ = std::string(engineName);
    } else if (word == "option") {
      std::string option = OptionName(line);
      if (!option.empty()) listedOptions_.push_back(std::move(option));
    } else if (word == "uciok" && config.protocol != EngineProtocol::Ucci) {
      protocol_ = EngineProtocol::Uci;
      if (!sentUcci || uciAgain) break;
      // A slow UCI engine that was asked "ucci" as well may speak UCCI from then on (fairy-
      // stockfish does): "uci" once more, and its answer, make the last word UCI's.
      process_.WriteLine("uci");
      uciAgain = true;
      listedOptions_.clear();
    } else if (word == "ucciok" && config.protocol != EngineProtocol::Uci) {
      // The answer to "ucci" before the answer to the second "uci": its options are not UCI's.
      if (uciAgain) {
        listedOptions_.clear();
        continue;
      }
      protocol_ = EngineProtocol::Ucci;
      break;
    } else if (probing && !sentUcci && RefusesCommand(line)) {
      process_.WriteLine("ucci");
      sentUcci = true;
    }
  }
  if (protocol_ == EngineProtocol::Uci) {
    const auto variant = std::find_if(listedOptions_.begin(), listedOptions_.end(),
                                      [](const std::string& o) { return o == "UCI_Variant"; });
    if (variant != listedOptions_.end()) {
      ranks_ = RankBase::One;
      process_.WriteLine("setoption name UCI_Variant value xiangqi");
    }
  }
  return {};
}

EngineReply EngineSide::SetOptions(const std::vector<EngineOption>& options) {
  for (const EngineOption& option : options) {
    // A line end inside a name or value would start a command of its own.
    if ((option.name + option.value).find_first_of("\r\n") != std::string::npos)
      return Fail(EngineError::BadOption, Describe("的选项不能含有换行：") + option.name);
    std::string name = option.name;
    auto listed = [&](std::string_view wanted) {
      return std::find_if(listedOptions_.begin(), listedOptions_.end(),
                          [&](const std::string& o) { return EqualNoCase(o, wanted); });
    };
    auto found = listed(name);
    // UCCI engines call the hash table's size "hashsize".
    if (found == listedOptions_.end() && protocol_ == EngineProtocol::Ucci &&
        EqualNoCase(name, "Hash"))
      found = listed("hashsize");
    if (found != listedOptions_.end()) {
      name = *found;
    } else if (!listedOptions_.empty()) {
      std::string known;
      for (const std::string& o : listedOptions_) known += (known.empty() ? "" : ", ") + o;
      return Fail(EngineError::BadOption,
                  Describe("没有选项 ") + option.name + "（它的选项：" + known + "）");
    }
    if (protocol_ == EngineProtocol::Uci)
      process_.WriteLine("setoption name " + name +
                         (option.value.empty() ? "" : " value " + option.value));
    else
      process_.WriteLine("setoption " + name + (option.value.empty() ? "" : " " + option.value));
  }
  return {};
}

bool EngineSide::WaitForReady(milliseconds time, std::string& why) {
  const Clock::time_point deadline = Clock::now() + time;
  process_.WriteLine("isready");
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      why = Describe("在 ") + std::to_string(time.count()) + " 毫秒内没有回应 readyok";
      return false;
    }
    const ReadStatus status = process_.ReadLine(line, left);
    if (status == ReadStatus::Closed) {
      why = DeathMessage();
      return false;
    }
    if (status == ReadStatus::Line && FirstWord(line) == "readyok") return true;
  }
}

bool EngineSide::NewGame() {
  if (!Running()) return false;
  return protocol_ != EngineProtocol::Uci || process_.WriteLine("ucinewgame");
}

void EngineSide::Quit() {
  if (started_ && process_.Running()) {
    process_.WriteLine("quit");
    process_.End(kQuitGrace);
  } else {
    process_.End(milliseconds(0));
  }
  started_ = false;
}

void EngineSide::AssumeProtocol(EngineProtocol protocol, RankBase ranks) {
  protocol_ = protocol;
  ranks_ = ranks;
}

std::optional<GamePosition> EngineSide::CurrentPosition(const GamePosition& start,
                                                        const std::vector<MoveRecord>& moves,
                                                        std::string& why) {
  std::size_t from = 0;
  GamePosition position = start;
  if (start == checkedStart_ && checkedMoves_.size() <= moves.size() &&
      std::equal(checkedMoves_.begin(), checkedMoves_.end(), moves.begin())) {
    from = checkedMoves_.size();
    position = checkedPosition_;
  } else {
    const std::string problem = PositionProblem(start);
    if (!problem.empty()) {
      why = "对局的开始局面不合规则：" + problem;
      return std::nullopt;
    }
  }
  for (std::size_t i = from; i < moves.size(); ++i) {
    if (!IsLegalMove(position, moves[i])) {
      why = "对局的第 " + std::to_string(i + 1) + " 步 " + FormatIccs(moves[i]) + " 不合规则";
      return std::nullopt;
    }
    position = ApplyMove(position, moves[i]);
  }
  checkedStart_ = start;
  checkedMoves_ = moves;
  checkedPosition_ = position;
  return position;
}

EngineReply EngineSide::PrepareSearch(const GamePosition& start,
                                      const std::vector<MoveRecord>& moves,
                                      const EngineLimits& limits, const EngineClock* clock,
                                      SearchStart& search) {
  std::string why;
  const std::optional<GamePosition> position = CurrentPosition(start, moves, why);
  if (!position) return Fail(EngineError::BadPosition, why);
  if (StateOf(*position) != GameState::Playing)
    return Fail(EngineError::BadPosition, "对局已经结束：走棋的一方没有合法着法");
  search.position = *position;
  search.positionCommand = FormatPositionCommand(start, moves, ranks_);
  search.goCommand = GoCommand(*position, limits, clock);
  return {};
}

std::string EngineSide::GoCommand(const GamePosition& position, const EngineLimits& limits,
                                  const EngineClock* clock) const {
  std::string command = "go";
  auto add = [&](const char* key, long long value) {
    command += ' ';
    command += key;
    command += ' ';
    command += std::to_string(value);
  };
  const bool redToMove = position.sideToMove == Side::Red;
  if (protocol_ == EngineProtocol::Ucci) {
    // UCCI takes one limit: the clock, else the time for this move, else the depth (times in
    // milliseconds).
    if (clock) {
      add("time", (redToMove ? clock->redTime : clock->blackTime).count());
      add("increment", (redToMove ? clock->redIncrement : clock->blackIncrement).count());
      add("opptime", (redToMove ? clock->blackTime : clock->redTime).count());
      add("oppincrement", (redToMove ? clock->blackIncrement : clock->redIncrement).count());
    } else if (limits.moveTime.count() > 0) {
      add("time", limits.moveTime.count());
      add("movestogo", 1);
    } else if (limits.depth > 0) {
      add("depth", limits.depth);
    } else {
      add("time", 1000);
      add("movestogo", 1);
    }
    return command;
  }
  if (clock) {
    add("wtime", clock->redTime.count());
    add("btime", clock->blackTime.count());
    add("winc", clock->redIncrement.count());
    add("binc", clock->blackIncrement.count());
  } else if (limits.moveTime.count() > 0) {
    add("movetime", limits.moveTime.count());
  } else if (limits.depth <= 0) {
    add("movetime", 1000);
  }
  if (limits.depth > 0) add("depth", limits.depth);
  return command;
}

EngineReply EngineSide::ReadBestMove(std::string_view line, const GamePosition& position) const {
  EngineReply reply;
  const std::string_view word = FirstWord(line);
  const std::string_view text = FirstWord(AfterFirstWord(line));
  if (word == "nobestmove" || text.empty() || text == "(none)" || text == "0000") {
    reply.error = EngineError::NoMove;
    reply.message = Describe("没有给出着法") + "（" + std::string(Trim(line)) + "）";
    return reply;
  }
  reply.moveText = std::string(text);
  const std::optional<MoveRecord> move = ParseEngineMove(text, position.board, ranks_);
  if (!move) {
    reply.error = EngineError::IllegalMove;
    reply.message = Describe("给出了无法识别的着法 ") + reply.moveText;
    return reply;
  }
  if (!IsLegalMove(position, *move)) {
    reply.error = EngineError::IllegalMove;
    reply.message =
        Describe("给出了不合规则的着法 ") + reply.moveText + "（局面 " + FormatFen(position) + "）";
    return reply;
  }
  reply.move = *move;
  return reply;
}

EngineReply EngineSide::BestMove(const GamePosition& start, const std::vector<MoveRecord>& moves,
                                 const EngineClock* clock, const std::atomic<bool>& cancel) {
  return Search(start, moves, config_.limits, clock, [&] { return cancel.load(); });
}

EngineReply EngineSide::Analyse(const GamePosition& start, const std::vector<MoveRecord>& moves,
                                const EngineLimits& limits, const std::atomic<bool>& cancel) {
  return Search(start, moves, limits, nullptr, [&] { return cancel.load(); });
}

EngineReply EngineSide::BestMove(const GamePosition& start, const std::vector<MoveRecord>& moves,
                                 const EngineClock* clock, const CancelTest& cancelled) {
  return Search(start, moves, config_.limits, clock, cancelled);
}

EngineReply EngineSide::Analyse(const GamePosition& start, const std::vector<MoveRecord>& moves,
                                const EngineLimits& limits, const CancelTest& cancelled) {
  return Search(start, moves, limits, nullptr, cancelled);
}

EngineReply EngineSide::Search(const GamePosition& start, const std::vector<MoveRecord>& moves,
                               const EngineLimits& limits, const EngineClock* clock,
                               const CancelTest& cancelled) {
  if (!started_) return Fail(EngineError::NotRunning, "引擎没有运行");
  if (!process_.Running()) return Fail(EngineError::Died, DeathMessage());
  SearchStart search;
  EngineReply prepared = PrepareSearch(start, moves, limits, clock, search);
  if (!prepared.Ok()) return prepared;
  if (!process_.WriteLine(search.positionCommand) || !process_.WriteLine(search.goCommand))
    return Fail(EngineError::Died, DeathMessage());
  const GamePosition* position = &search.position;

  milliseconds allowed{1000};
  if (clock) {
    const bool red = position->sideToMove == Side::Red;
    allowed = red ? clock->redTime + clock->redIncrement : clock->blackTime + clock->blackIncrement;
  } else if (limits.moveTime.count() > 0) {
    allowed = limits.moveTime;
  } else if (limits.depth > 0) {
    allowed = config_.depthTime;
  }
  const Clock::time_point stopAt = Clock::now() + allowed + config_.overtime;
  Clock::time_point killAt{};
  bool stopped = false;
  Analysis analysis;
  std::string line;
  for (;;) {
    const Clock::time_point now = Clock::now();
    Clock::time_point until;
    if (cancelled && cancelled()) {
      if (!stopped) process_.WriteLine("stop");
      stopped = true;
      until = now + kCancelAnswerTime;
      // The answer to stop, if it comes at once, keeps the engine in step; otherwise it is owed.
      while (Clock::now() < until) {
        const ReadStatus status =
            process_.ReadLine(line, std::chrono::duration_cast<milliseconds>(until - Clock::now()));
        if (status == ReadStatus::Closed) break;
        if (status != ReadStatus::Line) continue;
        const std::string_view word = FirstWord(line);
        if (word != "bestmove" && word != "nobestmove") continue;
        if (owedBestMoves_ > 0) {
          --owedBestMoves_;
          continue;
        }
        return Fail(EngineError::Cancelled, "引擎思考已取消");
      }
      ++owedBestMoves_;
      return Fail(EngineError::Cancelled, "引擎思考已取消");
    }
    if (!stopped && now >= stopAt) {
      process_.WriteLine("stop");
      stopped = true;
      killAt = now + config_.stopGrace;
    }
    if (stopped && now >= killAt) {
      process_.End(milliseconds(0));
      started_ = false;
      return Fail(EngineError::Hung, Describe("超过时间 ") +
                                         std::to_string((allowed + config_.overtime).count()) +
                                         " 毫秒仍未给出着法，停止后也没有回应，已被终止");
    }
    until = std::min(now + kCancelSlice, stopped ? killAt : stopAt);
    const ReadStatus status =
        process_.ReadLine(line, std::chrono::duration_cast<milliseconds>(until - now));
    if (status == ReadStatus::Timeout) continue;
    if (status == ReadStatus::Closed) return Fail(EngineError::Died, DeathMessage());
    const std::string_view word = FirstWord(line);
    if (word == "info") {
      if (owedBestMoves_ == 0) ParseInfoLine(line, *position, ranks_, analysis);
      continue;
    }
    if (word != "bestmove" && word != "nobestmove") continue;
    if (owedBestMoves_ > 0) {
      --owedBestMoves_;
      continue;
    }
    EngineReply reply = ReadBestMove(line, *position);
    DescribeLine(*position, analysis);
    reply.analysis = std::move(analysis);
    // An engine that cannot give a legal move is not asked again.
    if (!reply.Ok()) Quit();
    return reply;
  }
}

}  // namespace pellinor
