#include "modes/run_session.h"

#include <optional>
#include <system_error>

#include "board/recognition_scheme.h"
#include "modes/game_clock.h"
#include "platform/log.h"
#include "rules/legal_moves.h"

namespace pellinor {

void RunListener::FollowStateChanged(int, const FollowStatus&) {}
void RunListener::MoveRecorded(int, const FollowedGame&, std::size_t) {}
void RunListener::MovesTakenBack(int, std::size_t, const FollowedGame&) {}
void RunListener::NewGameStarted(int, std::uint32_t, const FollowedGame&) {}
void RunListener::MoveClicked(int, const MoveRecord&, std::chrono::milliseconds) {}
void RunListener::RelayWaiting(int, RelayWait) {}
void RunListener::EngineStarted(const std::string&, EngineProtocol) {}
void RunListener::EngineFailed(const std::string&) {}
void RunListener::EngineFailedBecause(EngineError, const std::string& message) {
  EngineFailed(message);
}
void RunListener::TimeRanOut(Side, bool, const std::string&) {}
void RunListener::PositionAnalysed(std::uint32_t, std::size_t, const Analysis&,
                                   const std::string&) {}
void RunListener::RunEnded(RunEnd, int) {}

// What the listener has been told of one window: its follow state, which game and its moves, with
// the time each move was first seen.
class WindowReport {
 public:
  using Clock = std::chrono::steady_clock;

  WindowReport(BoardWatcher& watcher, int window) : watcher_(watcher), window_(window) {}

  // Tells the listener what changed since the last call.
  void Tell(RunListener& listener) {
    const FollowSnapshot now = watcher_.Snapshot();
    const StateKey key{now.status.state, now.status.reason, now.status.orientation};
    if (!state_ || *state_ != key) {
      state_ = key;
      listener.FollowStateChanged(window_, now.status);
    }
    while (gameNumber_ < now.status.gameNumber) {
      const std::vector<FollowedGame> games = watcher_.Games();
      FollowedGame finished = gameNumber_ < games.size() ? games[gameNumber_] : FollowedGame{};
      ++gameNumber_;
      moves_.clear();
      seenAt_.clear();
      listener.NewGameStarted(window_, gameNumber_, finished);
    }
    std::size_t same = 0;
    while (same < moves_.size() && same < now.game.moves.size() &&
           moves_[same] == now.game.moves[same])
      ++same;
    if (same < moves_.size()) {
      const std::size_t plies = moves_.size() - same;
      moves_.resize(same);
      seenAt_.resize(same);
      FollowedGame left = now.game;
      left.moves.resize(same);
      listener.MovesTakenBack(window_, plies, left);
    }
    const Clock::time_point seen = Clock::now();
    for (std::size_t index = same; index < now.game.moves.size(); ++index) {
      moves_.push_back(now.game.moves[index]);
      seenAt_.push_back(seen);
      listener.MoveRecorded(window_, now.game, index);
    }
  }

  // When the move at `index` of the current game was first seen; now when it was not.
  Clock::time_point SeenAt(std::size_t index) const {
    return index < seenAt_.size() ? seenAt_[index] : Clock::now();
  }

 private:
  struct StateKey {
    FollowState state;
    LostReason reason;
    std::optional<Orientation> orientation;
    bool operator==(const StateKey&) const = default;
  };
  BoardWatcher& watcher_;
  int window_;
  std::optional<StateKey> state_;
  std::uint32_t gameNumber_ = 0;
  std::vector<MoveRecord> moves_;
  std::vector<Clock::time_point> seenAt_;
};

namespace {

using Clock = std::chrono::steady_clock;

// The watchers tell of every move and change of state; this only bounds how late the end of
// tracking (a window that closed) and a relay's wait are noticed.
constexpr std::chrono::milliseconds kLongestWait{100};

RunCheck Problem(RunProblem problem, int window = -1, std::string scheme = {},
                 std::filesystem::path schemeFile = {}) {
  RunCheck check;
  check.problem = problem;
  check.window = window;
  check.scheme = std::move(scheme);
  check.schemeFile = std::move(schemeFile);
  return check;
}

// The position of a followed game before its move at `index`.
GamePosition PositionBefore(const FollowedGame& game, std::size_t index) {
  GamePosition position{game.startPosition, game.firstMover};
  for (std::size_t i = 0; i < index && i < game.moves.size(); ++i)
    position = ApplyMove(position, game.moves[i]);
  return position;
}

// Hands the moves of one watcher on to another: a move taken from the source waits until the
// target shows the position it was played in, then is clicked there once if it is legal there. A
// target that shows the move already (a person played it) needs no click. A move the source took
// back, or one of a game the source left, is dropped.
class Relay {
 public:
  Relay(BoardWatcher& source, const WindowReport& sourceReport, BoardWatcher& target,
        int targetWindow)
      : source_(source),
        sourceReport_(sourceReport),
        target_(target),
        targetWindow_(targetWindow) {}

  void Step(RunListener& listener) {
    const FollowSnapshot source = source_.Snapshot();
    // Moves of the side the source does not play are passed over.
    MoveRecord move;
    while (!pending_ && source_.outputCursor() < source.game.moves.size()) {
      if (source_.TakeNextMove(move) == 0)
        pending_ = Pending{move, source_.outputCursor() - 1, source.status.gameNumber};
    }
    if (!pending_) return Wait(listener, RelayWait::None);
    if (source.status.gameNumber != pending_->gameNumber ||
        pending_->index >= source.game.moves.size() ||
        source.game.moves[pending_->index] != pending_->move) {
      pending_.reset();
      return Wait(listener, RelayWait::None);
    }
    const GamePosition before = PositionBefore(source.game, pending_->index);
    const GamePosition after = ApplyMove(before, pending_->move);
    const FollowStatus target = target_.Status();
    if (target.state != FollowState::Following) return;
    if (target.position == after) {
      pending_.reset();
      return Wait(listener, RelayWait::None);
    }
    if (target.position != before || !IsLegalMove(before, pending_->move)) {
      const bool newGame = pending_->index == 0 && source.status.gameNumber > 0;
      return Wait(listener, newGame ? RelayWait::NewGame : RelayWait::Position);
    }
    target_.ReplayMove(pending_->move);
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - sourceReport_.SeenAt(pending_->index));
    PELLINOR_LOG(Info) << "clicked move " << pending_->index + 1 << " into window " << targetWindow_
                       << ", " << delay.count() << " ms after it was seen";
    listener.MoveClicked(targetWindow_, pending_->move, delay);
    clicked_ = after;
    pending_.reset();
    Wait(listener, RelayWait::None);
  }

  // True while the target, still followed, has not yet shown the position of the last click.
  bool AwaitingClickedMove() {
    if (clicked_ && (!target_.IsTracking() || target_.Status().position == *clicked_))
      clicked_.reset();
    return clicked_.has_value();
  }

 private:
  // Notes why moves wait; the listener hears of a wait once it has lasted kWaitBeforeTelling, and
  // of its end when it had heard of it.
  void Wait(RunListener& listener, RelayWait why) {
    if (why != waiting_) {
      waiting_ = why;
      waitingSince_ = Clock::now();
    }
    const bool due =
        why == RelayWait::None || Clock::now() - waitingSince_ >= RunSession::kWaitBeforeTelling;
    if (due && told_ != why) {
      told_ = why;
      PELLINOR_LOG(Info) << "relaying into window " << targetWindow_
                         << (why == RelayWait::None      ? " goes on"
                             : why == RelayWait::NewGame ? " waits for a new game there"
                                                         : " waits for the same position there");
      listener.RelayWaiting(targetWindow_, why);
    }
  }

  struct Pending {
    MoveRecord move;
    std::size_t index;
    std::uint32_t gameNumber;
  };
  BoardWatcher& source_;
  const WindowReport& sourceReport_;
  BoardWatcher& target_;
  int targetWindow_;
  std::optional<Pending> pending_;
  std::optional<GamePosition> clicked_;
  RelayWait waiting_ = RelayWait::None;
  RelayWait told_ = RelayWait::None;
  Clock::time_point waitingSince_{};
};

}  // namespace

RunSession::RunSession(WindowSystem& system) : system_(system) {
  for (auto& watcher : watchers_) {
    watcher = std::make_unique<BoardWatcher>(system);
    watcher->NotifyNewsTo(&news_);
  }
}

RunSession::~RunSession() {
  Close();
}

bool RunSession::Attach(int window, WindowHandle target) {
  if (active_) return false;
  return watchers_[window]->AttachWindow(target) == 0;
}

void RunSession::DetachAll() {
  if (active_) return;
  for (auto& watcher : watchers_) watcher->Detach();
}

RunCheck RunSession::Check(const RunConfig& config) {
  const std::array<int, 2> order = {0, 1};
  for (int i : order) {
    if (!config.Uses(i)) continue;
    BoardWatcher& watcher = *watchers_[i];
    const WindowHandle target = config.windows[i].window;
    if (target == 0) return Problem(RunProblem::NoWindow, i);
    if (watcher.window() != target) {
      if (!system_.IsWindow(target)) return Problem(RunProblem::NoWindow, i);
      if (watcher.AttachWindow(target) != 0) return Problem(RunProblem::NoBoard, i);
    } else if (!watcher.IsAttached()) {
      return Problem(RunProblem::NoWindow, i);
    }
  }
  for (int i : order) {
    if (!config.Uses(i)) continue;
    const std::string& name = config.windows[i].scheme;
    if (name.empty()) return Problem(RunProblem::NoScheme, i);
    const SchemeLoadError error = watchers_[i]->SetScheme(name);
    if (error == SchemeLoadError::None) continue;
    if (error == SchemeLoadError::Damaged)
      return Problem(RunProblem::SchemeDamaged, i, name, SchemeFilePath(name));
    return Problem(RunProblem::UnknownScheme, i, name);
  }
  if (config.mode == RunMode::Play) {
    if (config.engine.path.empty()) return Problem(RunProblem::NoEngine);
    if (config.engineSide == Side::None) return Problem(RunProblem::NoSide);
    if (config.clock && config.clock->start <= std::chrono::milliseconds(0))
      return Problem(RunProblem::NoClockTime);
  }
  if (config.mode == RunMode::Battle) {
    for (int i : order)
      if (config.windows[i].side == Side::None) return Problem(RunProblem::NoSide, i);
    if (config.windows[0].side == config.windows[1].side) return Problem(RunProblem::SameSides, 1);
  }
  return {};
}

RunCheck RunSession::Start(const RunConfig& config, RunListener& listener) {
  if (active_) return Problem(RunProblem::Busy);
  // The thread of the last run has told its end; it only has to return.
  if (thread_.joinable()) thread_.join();
  const RunCheck check = Check(config);
  if (!check.ok()) {
    PELLINOR_LOG(Warning) << "run refused: problem " << static_cast<int>(check.problem)
                          << " with window " << check.window;
    return check;
  }

  for (int i = 0; i < kRunWindows; ++i) {
    const Side filter = config.mode == RunMode::Battle ? config.windows[i].side
                        : config.mode == RunMode::Play ? Opponent(config.engineSide)
                                                       : Side::None;
    watchers_[i]->SetSideFilter(filter);
  }
  for (int i = 0; i < kRunWindows; ++i) {
    if (!config.Uses(i) || watchers_[i]->StartTracking() == 0) continue;
    for (auto& watcher : watchers_) watcher->StopTracking();
    return Problem(RunProblem::NoThread, i);
  }
  PELLINOR_LOG(Info) << (config.mode == RunMode::Record   ? "record"
                         : config.mode == RunMode::Battle ? "battle"
                                                          : "play")
                     << " run started on windows " << config.windows[0].window << " and "
                     << (config.Uses(1) ? config.windows[1].window : 0);
  config_ = config;
  listener_ = &listener;
  running_ = true;
  active_ = true;
  try {
    if (analyst_.joinable()) analyst_.join();
    if (config.analysis)
      analyst_ =
          std::thread(&RunSession::AnalysisThread, this, *config.analysis, std::ref(listener));
    thread_ = std::thread(&RunSession::RunThread, this);
  } catch (const std::system_error&) {
    running_ = false;
    active_ = false;
    for (auto& watcher : watchers_) watcher->StopTracking();
    return Problem(RunProblem::NoThread);
  }
  return {};
}

void RunSession::Stop() {
  running_ = false;
  for (auto& watcher : watchers_) watcher->RequestStop();
  news_.Notify();
}

void RunSession::Close() {
  if (active_) Stop();
  if (thread_.joinable()) thread_.join();
  if (analyst_.joinable()) analyst_.join();
}

void RunSession::RunThread() {
  RunListener& listener = *listener_;
  BoardWatcher& first = *watchers_[0];
  BoardWatcher& second = *watchers_[1];
  const bool battle = config_.mode == RunMode::Battle;
  const bool usesSecond = config_.Uses(1);
  WindowReport firstReport(first, 0);
  WindowReport secondReport(second, 1);
  Relay firstToSecond(first, firstReport, second, 1);
  Relay secondToFirst(second, secondReport, first, 0);

  if (config_.mode == RunMode::Play) {
    const RunEnd ended = PlayLoop(listener, firstReport);
    first.StopTracking();
    firstReport.Tell(listener);
    const bool stopped = !running_;
    running_ = false;
    if (analyst_.joinable()) analyst_.join();
    active_ = false;
    PELLINOR_LOG(Info) << "play run ended";
    const RunEnd how = ended != RunEnd::Stopped ? ended
                       : stopped                ? RunEnd::Stopped
                                                : RunEnd::WindowClosed;
    listener.RunEnded(how, how == RunEnd::WindowClosed ? 0 : -1);
    return;
  }
  std::uint64_t seen = 0;
  const auto going = [&] {
    return running_ && first.IsTracking() && (!battle || second.IsTracking());
  };
  while (going()) {
    firstReport.Tell(listener);
    if (usesSecond) secondReport.Tell(listener);
    // Record mode goes on recording when the live window has closed; nothing is clicked then.
    if (usesSecond && second.IsTracking()) firstToSecond.Step(listener);
    if (battle) secondToFirst.Step(listener);
    news_.Wait(seen, kLongestWait);
  }
  const bool stopped = !running_;
  const int closed = first.IsTracking() || stopped ? 1 : 0;
  if (battle) {
    // When one window went, a move just clicked into the other is still kept once it shows there.
    const auto deadline = Clock::now() + kClickedMoveWait;
    while (running_ &&
           (firstToSecond.AwaitingClickedMove() || secondToFirst.AwaitingClickedMove()) &&
           Clock::now() < deadline)
      news_.Wait(seen, kLongestWait);
  }
  // The threads may still run when tracking ended by itself; end them, so that the next run starts
  // afresh and saving reads a settled game.
  first.StopTracking();
  second.StopTracking();
  firstReport.Tell(listener);
  if (usesSecond) secondReport.Tell(listener);
  running_ = false;
  if (analyst_.joinable()) analyst_.join();
  active_ = false;
  PELLINOR_LOG(Info) << "run ended: " << (stopped ? "stopped" : "a window closed");
  listener.RunEnded(stopped ? RunEnd::Stopped : RunEnd::WindowClosed, stopped ? -1 : closed);
}

void RunSession::AnalysisThread(EngineConfig config, RunListener& listener) {
  BoardWatcher& window = *watchers_[0];
  if (config.limits.moveTime.count() == 0 && config.limits.depth == 0)
    config.limits.moveTime = std::chrono::milliseconds(500);
  EngineSide engine;
  if (const EngineReply started = engine.Start(config); !started.Ok()) {
    PELLINOR_LOG(Error) << "analysis engine failed to start: " << started.message;
    listener.PositionAnalysed(0, 0, {}, started.message);
    return;
  }
  std::uint64_t seen = 0;
  std::optional<std::pair<std::uint32_t, std::vector<MoveRecord>>> analysed;
  while (running_) {
    const FollowSnapshot now = window.Snapshot();
    const bool fresh =
        !analysed || analysed->first != now.status.gameNumber || analysed->second != now.game.moves;
    if (!fresh || now.game.startPosition == FollowedGame::EmptyBoard() ||
        LegalMoves(now.status.position).empty()) {
      news_.Wait(seen, kLongestWait);
      continue;
    }
    analysed = std::pair{now.status.gameNumber, now.game.moves};
    // A newer position cuts the search short: only the latest one is worth the time.
    const auto outdated = [&] {
      return !running_ || window.MoveCount() != now.game.moves.size() ||
             window.Status().gameNumber != now.status.gameNumber;
    };
    const EngineReply reply = engine.Analyse({now.game.startPosition, now.game.firstMover},
                                             now.game.moves, config.limits, outdated);
    if (reply.error == EngineError::Cancelled) continue;
    if (!reply.Ok()) {
      PELLINOR_LOG(Error) << "analysis engine failed: " << reply.message;
      listener.PositionAnalysed(now.status.gameNumber, now.game.moves.size(), {}, reply.message);
      return;
    }
    listener.PositionAnalysed(now.status.gameNumber, now.game.moves.size(), reply.analysis, {});
  }
}

namespace {

std::string ClockRanOutText(Side side, bool engine) {
  return std::string(side == Side::Red ? "红方" : "黑方") + (engine ? "（引擎）" : "（对局窗口）") +
         "的时间用完了";
}

}  // namespace

RunEnd RunSession::PlayLoop(RunListener& listener, WindowReport& report) {
  BoardWatcher& window = *watchers_[0];
  const auto stopped = [&] { return !running_ || !window.IsTracking(); };
  // On a clock, the clock is the engine's only limit.
  EngineConfig engineConfig = config_.engine;
  std::optional<GameClock> clock;
  if (config_.clock) {
    clock.emplace(*config_.clock);
    engineConfig.limits = {};
  }
  const Side windowSide = Opponent(config_.engineSide);
  const auto ranOut = [&](Side side) {
    const bool engine = side == config_.engineSide;
    const std::string message = ClockRanOutText(side, engine);
    PELLINOR_LOG(Info) << (engine ? "the engine's" : "the window's") << " time ran out";
    listener.TimeRanOut(side, engine, message);
    return RunEnd::TimeUp;
  };
  EngineSide engine;
  const EngineReply started = engine.Start(engineConfig);
  if (!started.Ok()) {
    PELLINOR_LOG(Error) << "engine failed to start: " << started.message;
    listener.EngineFailedBecause(started.error, started.message);
    return RunEnd::EngineFailed;
  }
  PELLINOR_LOG(Info) << "engine " << engine.name() << " started";
  listener.EngineStarted(engine.name(), engine.protocol());
  std::uint32_t gameNumber = 0;
  std::optional<GamePosition> clicked;  // shown by the window once the last click landed
  std::size_t clickedPlies = 0;         // the game's length with the clicked move
  std::size_t windowFrom = 0;           // the game's length when the window's time began to run
  std::uint64_t seen = 0;
  while (!stopped()) {
    report.Tell(listener);
    const FollowSnapshot now = window.Snapshot();
    const Clock::time_point at = Clock::now();
    if (now.status.gameNumber != gameNumber) {
      gameNumber = now.status.gameNumber;
      clicked.reset();
      engine.NewGame();
      if (clock) clock->Reset();
    }
    // The click landed: the window shows its position, or the game went on past it (an opponent
    // that answers at once shows both moves in one look). The window's time runs from then.
    if (clicked && (now.status.position == *clicked || now.game.moves.size() > clickedPlies)) {
      clicked.reset();
      if (clock) {
        clock->Start(windowSide, at);
        windowFrom = clickedPlies;
      }
    }
    const bool started = now.status.state == FollowState::Following &&
                         now.game.startPosition != FollowedGame::EmptyBoard();
    const bool over = LegalMoves(now.status.position).empty();
    if (clock && started && !clicked) {
      if (over) {
        clock->Stop(at, now.game.moves.size() > windowFrom);
      } else if (now.status.position.sideToMove == windowSide) {
        if (clock->running() != windowSide) {
          clock->Start(windowSide, at);
          windowFrom = now.game.moves.size();
        }
      } else if (clock->running() == windowSide) {
        // The window moved (or took the engine's move back: no increment then).
        clock->Stop(at, now.game.moves.size() > windowFrom);
      }
    }
    if (clock && clock->running() == windowSide && clock->RanOut(at)) return ranOut(windowSide);
    const bool enginesTurn =
        started && !clicked && now.status.position.sideToMove == config_.engineSide;
    if (!enginesTurn || over) {
      news_.Wait(seen, kLongestWait);
      continue;
    }
    EngineClock limits;
    if (clock) {
      const Clock::time_point asked = Clock::now();
      clock->Start(config_.engineSide, asked);
      limits = clock->ForSearch(asked);
    }
    const EngineReply reply = engine.BestMove({now.game.startPosition, now.game.firstMover},
                                              now.game.moves, clock ? &limits : nullptr, stopped);
    const Clock::time_point answered = Clock::now();
    if (reply.error == EngineError::Cancelled) break;
    if (!reply.Ok()) {
      PELLINOR_LOG(Error) << "engine failed: " << reply.message;
      listener.EngineFailedBecause(reply.error, reply.message);
      return RunEnd::EngineFailed;
    }
    if (clock && clock->RanOut(answered)) return ranOut(config_.engineSide);
    // The window's game may have moved on meanwhile (a takeback, a new game): the move is clicked
    // only into the position it was found for.
    const FollowSnapshot after = window.Snapshot();
    const bool current = after.status.gameNumber == now.status.gameNumber &&
                         after.game.moves == now.game.moves &&
                         after.status.position == now.status.position &&
                         IsLegalMove(now.status.position, reply.move);
    if (clock) clock->Stop(answered, current);
    if (!current) continue;
    window.ReplayMove(reply.move);
    clicked = ApplyMove(now.status.position, reply.move);
    clickedPlies = now.game.moves.size() + 1;
    PELLINOR_LOG(Info) << "clicked the engine's move " << reply.moveText;
    listener.MoveClicked(0, reply.move, std::chrono::milliseconds(0));
  }
  return RunEnd::Stopped;
}

}  // namespace pellinor
