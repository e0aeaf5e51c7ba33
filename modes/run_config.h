#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "board/types.h"
#include "engines/engine_side.h"
#include "platform/window_system.h"

namespace pellinor {

enum class RunMode : std::uint8_t {
  Record,  // the game window's moves are recorded and copied into the live window
  Battle,  // each window's side is copied into the other, so that two programs play each other
  Play,    // an engine plays one side of the game window's game: its moves are clicked there
};

// Window 0 of a run is record mode's game window and battle mode's window A; window 1 is the live
// window and window B.
constexpr int kRunWindows = 2;

// One window of a run: the window, the scheme it is read with and, in battle mode, the side whose
// moves it plays and that are copied into the other window.
struct RunWindow {
  WindowHandle window = 0;
  std::string scheme;
  Side side = Side::None;
};

// A game clock's setting: each side's time at the start of a game and what a move adds to it.
struct ClockSettings {
  std::chrono::milliseconds start{0};
  std::chrono::milliseconds increment{0};
  bool operator==(const ClockSettings&) const = default;
};

// What a run works on, as a front end chose it; checked before the run starts.
struct RunConfig {
  RunMode mode = RunMode::Record;
  std::array<RunWindow, kRunWindows> windows;
  // Record mode only: the live window is not watched and nothing is clicked.
  bool ignoreLive = false;
  // Play mode: the engine, and the side it plays in the game window.
  EngineConfig engine;
  Side engineSide = Side::None;
  // Play mode: both sides play on a clock, the engine's time limits are not used then.
  std::optional<ClockSettings> clock;
  // Any mode: an engine that evaluates the game window's position after each move (none: no
  // analysis).
  std::optional<EngineConfig> analysis;

  // Whether the run watches window `index`.
  bool Uses(int index) const {
    return index == 0 || mode == RunMode::Battle || (mode == RunMode::Record && !ignoreLive);
  }
};

// Scheme names are at most this many characters (UTF-16 units, as the dialogs count them).
constexpr int kMaxSchemeNameChars = 62;

// Why a run cannot start.
enum class RunProblem : std::uint8_t {
  None,
  NoWindow,       // no window chosen, or the chosen one has closed
  NoBoard,        // no board found in the chosen window
  NoScheme,       // no scheme chosen
  UnknownScheme,  // no usable scheme file of that name
  SchemeDamaged,  // the scheme's file exists but is damaged
  NoSide,         // battle: a window without its side; play: no side for the engine
  SameSides,      // battle: both windows play the same side
  NoEngine,       // play: no engine program named
  NoClockTime,    // play: a clock that gives no time at all
  NoThread,       // the system refused a thread
  Busy,           // a run is still active
};

// The outcome of checking a run: the first problem found, the window it concerns and, for a damaged
// scheme, its file.
struct RunCheck {
  RunProblem problem = RunProblem::None;
  int window = -1;
  std::string scheme;
  std::filesystem::path schemeFile;

  bool ok() const { return problem == RunProblem::None; }
};

}  // namespace pellinor
