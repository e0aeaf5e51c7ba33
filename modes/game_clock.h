#pragma once

// The clock of a game between a window and an engine: each side's remaining time, the side whose
// time runs, and the increment a finished move adds. Time points come from the caller.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "board/types.h"
#include "engines/engine_side.h"
#include "modes/run_config.h"

namespace pellinor {

class GameClock {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  explicit GameClock(ClockSettings settings);

  // Both sides back to the starting time, nobody's time running.
  void Reset();
  // `side`'s time runs from `now`; a side whose time ran before is stopped without increment.
  void Start(Side side, TimePoint now);
  // Stops the running time at `now`; when `moved`, the side that moved gets the increment, unless
  // its time had run out. No effect when no time runs.
  void Stop(TimePoint now, bool moved);
  // The side whose time runs, if any.
  std::optional<Side> running() const { return running_; }
  // `side`'s time left at `now`; negative once it ran out.
  std::chrono::milliseconds Remaining(Side side, TimePoint now) const;
  // Whether the running side's time has run out at `now`.
  bool RanOut(TimePoint now) const;
  // Both sides' time at `now` as a search is given it (never below zero).
  EngineClock ForSearch(TimePoint now) const;

 private:
  std::chrono::milliseconds& Left(Side side) { return side == Side::Red ? red_ : black_; }

  ClockSettings settings_;
  std::chrono::milliseconds red_{0};
  std::chrono::milliseconds black_{0};
  std::optional<Side> running_;
  TimePoint since_{};
};

// Reads a clock as "MIN+SEC": the starting time in minutes and the increment in seconds, each a
// decimal number with at most three decimals ("5+3", "0.5+0", "90+30"); at most 1440 minutes and
// 3600 seconds, and some time at the start. Empty when malformed.
std::optional<ClockSettings> ParseClockSettings(std::string_view text);
// The same setting as ParseClockSettings reads it: "5+3", "0.5+0".
std::string FormatClockSettings(const ClockSettings& settings);

}  // namespace pellinor
