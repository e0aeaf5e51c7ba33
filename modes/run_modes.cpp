#include "modes/run_modes.h"

#include <optional>
#include <thread>

#include "board/recognition_scheme.h"
#include "following/board_watcher.h"
#include "rules/legal_moves.h"

namespace pellinor {

void RunControls::Pause(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void RunControls::FollowStateChanged(int, const FollowStatus&) {}

namespace {

// Reads the box's scheme name and loads it into the watcher. False (after the message) when the
// box is empty or names no usable scheme file: a run on an unusable scheme would read every cell
// wrong.
bool LoadChosenScheme(const RunContext& run, BoardWatcher& watcher, SchemeBox box) {
  std::string name = run.controls.SchemeName(box);
  const SchemeLoadError error = name.empty() ? SchemeLoadError::BadName : watcher.SetScheme(name);
  if (error != SchemeLoadError::None) {
    if (error == SchemeLoadError::Damaged) {
      const std::u8string path = SchemeFilePath(name).u8string();
      run.controls.ShowMessage(kSchemeDamagedText + std::string(path.begin(), path.end()),
                               kErrorCaption);
    } else {
      run.controls.ShowMessage(kChooseSchemeText, kErrorCaption);
    }
    return false;
  }
  return true;
}

bool CheckWindows(const RunContext& run, BoardWatcher& watcher) {
  if (watcher.IsAttached()) return true;
  run.controls.ShowMessage(kChooseWindowText, kErrorCaption);
  return false;
}

Side SideFilterOf(int sideIndex) {
  return sideIndex == kRedSideIndex ? Side::Red : Side::Black;
}

// The position of a followed game before its move at `index`.
GamePosition PositionBefore(const FollowedGame& game, std::size_t index) {
  GamePosition position{game.startPosition, game.firstMover};
  for (std::size_t i = 0; i < index && i < game.moves.size(); ++i)
    position = ApplyMove(position, game.moves[i]);
  return position;
}

// Reports each change of a watcher's follow state to the controls.
class StateReporter {
 public:
  StateReporter(RunControls& controls, int window) : controls_(controls), window_(window) {}
  void Look(const BoardWatcher& watcher) {
    const FollowStatus status = watcher.Status();
    const Key key{status.state, status.reason, status.orientation.has_value(),
                  status.orientation.value_or(Orientation::RedAtBottom)};
    if (reported_ && key == last_) return;
    reported_ = true;
    last_ = key;
    controls_.FollowStateChanged(window_, status);
  }

 private:
  struct Key {
    FollowState state;
    LostReason reason;
    bool oriented;
    Orientation orientation;
    bool operator==(const Key&) const = default;
  };
  RunControls& controls_;
  int window_;
  bool reported_ = false;
  Key last_{};
};

// Hands the moves of one watcher on to another: a move taken from the source waits until the
// target shows the position it was played in, then is clicked there once if it is legal there.
// A target that shows the move already (a person played it) needs no click.
class Relay {
 public:
  Relay(BoardWatcher& source, BoardWatcher& target) : source_(source), target_(target) {}

  void Step() {
    if (!pending_) {
      MoveRecord move;
      if (source_.TakeNextMove(move) != 0) return;
      pending_ = Pending{move, source_.outputCursor() - 1};
    }
    const FollowedGame game = source_.Game();
    const GamePosition before = PositionBefore(game, pending_->index);
    const FollowStatus target = target_.Status();
    if (target.state != FollowState::Following) return;
    if (target.position == ApplyMove(before, pending_->move)) {
      pending_.reset();
      return;
    }
    if (target.position != before || !IsLegalMove(before, pending_->move)) return;
    target_.ReplayMove(pending_->move);
    clicked_ = ApplyMove(before, pending_->move);
    pending_.reset();
  }

  // True while the target, still followed, has not yet shown the position of the last click.
  bool AwaitingClickedMove() {
    if (clicked_ && (!target_.IsTracking() || target_.Status().position == *clicked_))
      clicked_.reset();
    return clicked_.has_value();
  }

 private:
  struct Pending {
    MoveRecord move;
    std::size_t index;
  };
  BoardWatcher& source_;
  BoardWatcher& target_;
  std::optional<Pending> pending_;
  std::optional<GamePosition> clicked_;
};

}  // namespace

void RunRecordMode(const RunContext& run) {
  BoardWatcher& game = run.first;
  BoardWatcher& live = run.second;
  bool ignore = run.controls.IgnoreLiveWindow();
  if (!CheckWindows(run, game)) return;
  if (!ignore && !CheckWindows(run, live)) return;
  if (!LoadChosenScheme(run, game, SchemeBox::kGameWindow)) return;
  // A live window that vanished since the first check passes silently; nothing is clicked then.
  const bool haveLive = !ignore && live.IsAttached();
  if (haveLive && !LoadChosenScheme(run, live, SchemeBox::kLiveWindow)) return;

  game.SetSideFilter(Side::None);
  game.StartTracking();
  if (haveLive) live.StartTracking();
  StateReporter gameState(run.controls, 0);
  StateReporter liveState(run.controls, 1);
  Relay relay(game, live);
  while (run.running && game.IsTracking()) {
    gameState.Look(game);
    if (haveLive) liveState.Look(live);
    // While the live window is ignored its moves are not clicked; they are clicked once it is not.
    if (haveLive && live.IsTracking() && !run.controls.IgnoreLiveWindow()) relay.Step();
    run.controls.Pause(kRecordPollInterval);
  }
  // The threads may still run when tracking ended by itself; end them, so that the next run
  // starts afresh and Save reads a settled move list.
  game.StopTracking();
  live.StopTracking();
  run.controls.ShowMessage(kRecordEndedText, kNoticeCaption);
}

void RunBattleMode(const RunContext& run) {
  BoardWatcher& a = run.first;
  BoardWatcher& b = run.second;
  if (!CheckWindows(run, a) || !CheckWindows(run, b)) return;
  if (!LoadChosenScheme(run, a, SchemeBox::kWindowA)) return;
  if (!LoadChosenScheme(run, b, SchemeBox::kWindowB)) return;

  a.SetSideFilter(SideFilterOf(run.controls.SideIndex(SideBox::kWindowA)));
  a.StartTracking();
  b.SetSideFilter(SideFilterOf(run.controls.SideIndex(SideBox::kWindowB)));
  b.StartTracking();
  StateReporter aState(run.controls, 0);
  StateReporter bState(run.controls, 1);
  Relay aToB(a, b);
  Relay bToA(b, a);
  while (run.running && a.IsTracking() && b.IsTracking()) {
    aState.Look(a);
    bState.Look(b);
    aToB.Step();
    bToA.Step();
    run.controls.Pause(kBattlePollInterval);
  }
  // When one window went, a move just clicked into the other is still kept once it shows there.
  const auto deadline = std::chrono::steady_clock::now() + kClickedMoveWait;
  while (run.running && (aToB.AwaitingClickedMove() || bToA.AwaitingClickedMove()) &&
         std::chrono::steady_clock::now() < deadline)
    run.controls.Pause(kBattlePollInterval);
  a.StopTracking();
  b.StopTracking();
  run.controls.ShowMessage(kBattleEndedText, kNoticeCaption);
}

void StopRun(std::atomic<bool>& running, BoardWatcher& first, BoardWatcher& second) {
  running = false;
  first.RequestStop();
  second.RequestStop();
}

}  // namespace pellinor
