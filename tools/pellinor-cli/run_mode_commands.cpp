#include "tools/pellinor-cli/run_mode_commands.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/recognition_scheme.h"
#include "board/types.h"
#include "following/board_watcher.h"
#include "modes/run_modes.h"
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

// The side box index of "red" or "black".
std::optional<int> ParseSide(const std::string& text) {
  if (text == "red") return kRedSideIndex;
  if (text == "black") return kRedSideIndex + 1;
  return std::nullopt;
}

// One watched window of the run: the watcher, its label on printed lines and how far its moves
// have been printed.
struct Source {
  BoardWatcher* watcher;
  std::string label;  // "" for record mode, "A " or "B " in battle mode
  std::size_t printed = 0;
};

// The dialog's controls for the drivers, filled from the command line. Moves handed on are printed
// from the run thread whenever the driver pauses or ends, so the output cursor is read on the
// only thread that moves it.
class ConsoleControls : public RunControls {
 public:
  ConsoleControls(std::map<SchemeBox, std::string> schemes, std::map<SideBox, int> sides,
                  bool ignoreLive, std::vector<Source> sources, Notation notation)
      : schemes_(std::move(schemes)),
        sides_(std::move(sides)),
        ignoreLive_(ignoreLive),
        sources_(std::move(sources)),
        notation_(notation) {}

  std::string SchemeName(SchemeBox box) override {
    auto it = schemes_.find(box);
    return it == schemes_.end() ? std::string() : it->second;
  }
  int SideIndex(SideBox box) override {
    auto it = sides_.find(box);
    return it == sides_.end() ? -1 : it->second;
  }
  bool IgnoreLiveWindow() override { return ignoreLive_; }

  void ShowMessage(const std::string& text, const std::string& caption) override {
    PrintHandedOn();
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (caption == kErrorCaption) failed_ = true;
  }

  void Pause(std::chrono::milliseconds duration) override {
    PrintHandedOn();
    RunControls::Pause(duration);
  }

  void FollowStateChanged(int window, const FollowStatus& status) override {
    const std::string label = window < static_cast<int>(sources_.size())
                                  ? sources_[window].label
                                  : std::string(window == 0 ? "game " : "live ");
    PrintFollowState(label, status);
  }

  bool failed() const { return failed_; }

 private:
  // Prints the moves that the driver took from each source since the last call. With the live
  // window ignored nothing is taken, and the moves are printed as they are recorded.
  void PrintHandedOn() {
    for (Source& source : sources_) {
      const std::size_t count = source.watcher->MoveCount();
      const std::size_t end =
          ignoreLive_ ? count : std::min<std::size_t>(source.watcher->outputCursor(), count);
      if (source.printed >= end) continue;  // nothing new: no copy of the list
      const FollowedGame game = source.watcher->Game();
      const Side filter = source.watcher->sideFilter();
      for (; source.printed < end && source.printed < game.moves.size(); ++source.printed) {
        const MoveRecord& move = game.moves[source.printed];
        if (filter == Side::None || PieceSide(move.piece) == filter)
          PrintMove(source.label, game, source.printed, notation_);
      }
    }
  }

  std::map<SchemeBox, std::string> schemes_;
  std::map<SideBox, int> sides_;
  bool ignoreLive_;
  std::vector<Source> sources_;
  Notation notation_;
  bool failed_ = false;
};

// Attaches the watcher to the window named by `option`; an error message on failure.
std::optional<std::string> Attach(WindowSystem& system, BoardWatcher& watcher,
                                  const CommandLine& line, const std::string& option) {
  const std::string& text = line.Value(option);
  const auto window = ParseWindowId(text);
  if (!window) return "bad window id '" + text + "' for " + option;
  if (!system.IsWindow(*window)) return "no window " + text;
  if (watcher.AttachWindow(*window) != 0) return "no board found in window " + text;
  return std::nullopt;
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

int Run(const CommandLine& line) {
  if (auto failure = UseDataFolder(line.Get("--data"))) return Fail(*failure);
  const auto notation = NotationOption(line);
  if (!notation) return UsageError("--notation is cells, iccs or chinese");
  std::optional<std::string> xqf;
  if (line.Has("--xqf")) {
    xqf = line.Value("--xqf");
    if (auto failure = CheckOutputFolder(*xqf)) return Fail(*failure);
  }

  const bool battle = line.command == "battle";
  const std::string first = battle ? "--a" : "--game";
  const std::string second = battle ? "--b" : "--live";
  const bool ignoreLive = !battle && !line.Has("--live");

  std::map<SchemeBox, std::string> schemes;
  std::map<SideBox, int> sides;
  for (const std::string& option : {first, second}) {
    if (!line.Has(option + "-scheme")) continue;
    if (auto error = CheckScheme(line.Value(option + "-scheme"))) return Fail(*error);
  }
  if (battle) {
    schemes[SchemeBox::kWindowA] = line.Value("--a-scheme");
    schemes[SchemeBox::kWindowB] = line.Value("--b-scheme");
    for (auto [option, box] :
         {std::pair{"--a-side", SideBox::kWindowA}, std::pair{"--b-side", SideBox::kWindowB}}) {
      const auto side = ParseSide(line.Value(option));
      if (!side) return UsageError(std::string(option) + " is red or black");
      sides[box] = *side;
    }
  } else {
    schemes[SchemeBox::kGameWindow] = line.Value("--game-scheme");
    if (!ignoreLive) schemes[SchemeBox::kLiveWindow] = line.Value("--live-scheme");
  }

  // Installed before anything blocks, so that a stop while attaching still ends in a record.
  CatchStopSignals();
  std::string error;
  auto system = CreateNativeWindowSystem(line.Get("--display").value_or(""), &error);
  if (!system) return Fail("cannot connect to the X display: " + error);

  BoardWatcher firstWatcher(*system);
  BoardWatcher secondWatcher(*system);
  if (auto failure = Attach(*system, firstWatcher, line, first)) return Fail(*failure);
  if (!ignoreLive)
    if (auto failure = Attach(*system, secondWatcher, line, second)) return Fail(*failure);

  std::vector<Source> sources;
  if (battle) {
    sources = {{&firstWatcher, "A "}, {&secondWatcher, "B "}};
  } else {
    sources = {{&firstWatcher, ""}};
  }
  ConsoleControls controls(std::move(schemes), std::move(sides), ignoreLive, std::move(sources),
                           *notation);
  std::atomic<bool> running{true};
  std::atomic<bool> finished{false};
  const RunContext run{running, firstWatcher, secondWatcher, controls};
  std::thread runThread([&] {
    if (battle) {
      RunBattleMode(run);
    } else {
      RunRecordMode(run);
    }
    finished = true;
  });
  bool stopped = false;
  while (!finished) {
    if (StopRequested() && !stopped) {
      StopRun(running, firstWatcher, secondWatcher);
      stopped = true;
    }
    std::this_thread::sleep_for(kStopPollInterval);
  }
  runThread.join();

  if (controls.failed()) return kFailure;
  const FollowedGame game = firstWatcher.Game();
  if (xqf && WriteXqfFile(game.startPosition, game.moves, Utf8Path(*xqf)) != RecordError::None)
    return Fail("cannot write " + *xqf);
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
