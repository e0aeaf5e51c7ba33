#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "board/types.h"
#include "following/follow_inference.h"
#include "following/followed_game.h"
#include "following/news_signal.h"
#include "platform/window_system.h"

namespace pellinor {

// The game followed in one window as its readers see it: the tracking thread publishes each new
// state, the driver takes the moves one at a time through the output cursor, and saving reads the
// whole game. Every call is safe from any thread; the cursor is moved by one thread only.
class MoveList {
 public:
  // An empty game, the cursor at its start, the status searching.
  void Clear();
  // Replaces the games of the run (the current one last) and the status with newer ones and
  // wakes whoever waits for them. At a new game the output cursor goes back to its start; after a
  // takeback it stays at most at the end of what is left of the game.
  void Publish(std::vector<FollowedGame> games, const FollowStatus& status);
  // The same with one game: the run's only one, or its current one when the status says so.
  void Publish(const FollowedGame& game, const FollowStatus& status);
  // The current game, and every game of the run in order (the current one last).
  FollowedGame Game() const;
  std::vector<FollowedGame> Games() const;
  FollowStatus Status() const;
  // The game and its status as published together.
  FollowSnapshot Snapshot() const;
  std::size_t MoveCount() const;
  // Waits until something is published or the timeout passes; true when something was.
  bool WaitForNews(std::uint64_t& seen, std::chrono::milliseconds timeout) const;

  // Also wakes `signal` at every publication (none: nobody); set while nothing publishes.
  void NotifyNewsTo(NewsSignal* signal) { signal_ = signal; }

  // Which moves TakeNextMove hands out: red's, black's, or with Side::None all.
  void SetSideFilter(Side filter) { sideFilter_ = filter; }
  Side sideFilter() const { return sideFilter_; }
  // 0 with the next move at the output cursor that passes the side filter; -1 when there is
  // nothing new or one move of the other side was passed over for good.
  std::int32_t TakeNextMove(MoveRecord& move);
  // Index of the next move TakeNextMove looks at.
  std::uint32_t outputCursor() const { return outputCursor_; }

 private:
  mutable std::mutex mutex_;  // guards games_, status_, news_ and moves of the output cursor
  mutable std::condition_variable published_;
  std::vector<FollowedGame> games_{FollowedGame{}};  // never empty
  FollowStatus status_;
  std::uint64_t news_ = 0;  // counts publications
  std::atomic<NewsSignal*> signal_{nullptr};
  std::atomic<Side> sideFilter_{Side::Red};
  std::atomic<std::uint32_t> outputCursor_{0};
};

// Clicks the move into the board window: press and release on the departure cell, then on the
// destination, at the given centres (board-window coordinates). 0, or -1 (nothing sent) for a
// cell off the board.
std::int32_t ReplayMove(WindowSystem& system, WindowHandle boardWindow,
                        const CellTable& clickCentres, MoveRecord move);

}  // namespace pellinor
