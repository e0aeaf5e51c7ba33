#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "following/board_watcher.h"
#include "following/news_signal.h"
#include "modes/run_config.h"

namespace pellinor {

// How a run ended.
enum class RunEnd : std::uint8_t {
  Stopped,       // Stop or Close
  WindowClosed,  // a watched window closed (record mode: the game window)
  EngineFailed,  // play: the engine could not start, died, hung or answered no legal move
  TimeUp,        // play: a side's time on the clock ran out
};

// Why moves of one window wait to be clicked into the other.
enum class RelayWait : std::uint8_t {
  None,      // relaying
  NewGame,   // the source began a new game that the target does not show yet
  Position,  // the target shows another position of the game (a takeback on one side only)
};

// What a run reports, in order, on the run thread. A front end hands each call on to its own
// thread; no call may wait for the thread that stops or closes the session.
class RunListener {
 public:
  virtual ~RunListener() = default;
  // Where following window `window` now stands; called at the start and at every change.
  virtual void FollowStateChanged(int window, const FollowStatus& status);
  // The move at `index` of `game` entered the game followed in `window`.
  virtual void MoveRecorded(int window, const FollowedGame& game, std::size_t index);
  // The last `plies` moves of the game followed in `window` were taken back; `game` is what is
  // left.
  virtual void MovesTakenBack(int window, std::size_t plies, const FollowedGame& game);
  // Window `window` began game `gameNumber` (0 for the run's first) after `finished`.
  virtual void NewGameStarted(int window, std::uint32_t gameNumber, const FollowedGame& finished);
  // `move` was clicked into window `window`, `delay` after it entered the other window's game.
  virtual void MoveClicked(int window, const MoveRecord& move, std::chrono::milliseconds delay);
  // Moves for window `window` wait, or relaying into it goes on again (RelayWait::None).
  virtual void RelayWaiting(int window, RelayWait why);
  // Play: the engine is ready (its name and protocol are known now).
  virtual void EngineStarted(const std::string& name, EngineProtocol protocol);
  // Play: the engine failed; `message` says how. RunEnded(EngineFailed) follows.
  virtual void EngineFailed(const std::string& message);
  // The same with which failure it was (a front end that words its own messages needs it); calls
  // EngineFailed(message) unless overridden.
  virtual void EngineFailedBecause(EngineError error, const std::string& message);
  // Play: `side`'s time on the clock ran out (the engine's when `engine`); `message` says so.
  // RunEnded(TimeUp) follows.
  virtual void TimeRanOut(Side side, bool engine, const std::string& message);
  // The analysis engine's evaluation of game `gameNumber` of window 0 after its first `plies`
  // moves. Called on the analysis thread, not the run thread; `message` non-empty when the
  // analysis engine failed (no more analyses follow then).
  virtual void PositionAnalysed(std::uint32_t gameNumber, std::size_t plies,
                                const Analysis& analysis, const std::string& message);
  // The run is over; the session accepts Start again once this returned.
  virtual void RunEnded(RunEnd how, int window);
};

class WindowReport;

// One run of a mode over two watched windows: owns the watchers, the run thread and the relays.
// Start checks a RunConfig and starts the run; events go to a listener; Stop ends the run, Close
// ends it and waits for its thread. The watchers keep their windows between runs; the games of the
// last run stay readable until the next starts.
class RunSession {
 public:
  explicit RunSession(WindowSystem& system);
  ~RunSession();
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // The watcher of window 0 or 1. Front ends read games and follow states through it; attach and
  // detach through the session.
  BoardWatcher& watcher(int window) { return *watchers_[window]; }
  const BoardWatcher& watcher(int window) const { return *watchers_[window]; }

  // Attaches window `window`'s watcher to `target`: false when no board was found in it. Refused
  // (false) while a run is active.
  bool Attach(int window, WindowHandle target);
  // Forgets both windows. Not while a run is active.
  void DetachAll();

  // Checks `config` and, when it is sound, starts the run on a thread of its own; on failure
  // nothing changed. Attaches a window the config names that its watcher does not hold yet.
  RunCheck Start(const RunConfig& config, RunListener& listener);
  // Asks the run to end; returns at once.
  void Stop();
  // Ends the run, if any, and waits for its thread.
  void Close();
  // True from a successful Start until the run thread has reported its end.
  bool IsActive() const { return active_; }
  const RunConfig& config() const { return config_; }

  // How long a battle that ends because a window went waits for the other window to show a move
  // just clicked into it.
  static constexpr std::chrono::milliseconds kClickedMoveWait{2000};
  // How long a relay waits before it says why (a click takes a moment to show).
  static constexpr std::chrono::milliseconds kWaitBeforeTelling{1500};

 private:
  RunCheck Check(const RunConfig& config);
  void RunThread();
  // Evaluates window 0's position after each move with the analysis engine until the run ends.
  void AnalysisThread(EngineConfig engine, RunListener& listener);
  // Play mode's loop, telling of window 0 through `report`: EngineFailed or TimeUp when the run
  // ended so, else Stopped (the run was stopped or the window closed).
  RunEnd PlayLoop(RunListener& listener, WindowReport& report);

  WindowSystem& system_;
  std::array<std::unique_ptr<BoardWatcher>, kRunWindows> watchers_;
  RunConfig config_;
  RunListener* listener_ = nullptr;
  NewsSignal news_;
  std::atomic<bool> running_{false};
  std::atomic<bool> active_{false};
  std::thread thread_;
  std::thread analyst_;
};

}  // namespace pellinor
