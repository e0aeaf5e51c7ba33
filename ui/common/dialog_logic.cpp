/*
 * Holds the dialogs' non-drawing logic. It computes the main dialog's control rectangles from its
 * client area, maps a pick message to the watcher, panel and title label it fills, and chooses the
 * title labels for each run mode. It also cuts UTF-8 text to a count of UTF-16 units for label
 * titles and scheme names, and runs the study dialog's checks before handing learning to
 * LearnSchemeWithRetries.
 */
#include "ui/common/dialog_logic.h"

#include "board/scheme_learning.h"
#include "modes/run_config.h"

#include "ui/common/dialog_ids.h"
#include "ui/common/play_panel.h"

namespace pellinor {

std::vector<ControlPlace> MainDialogLayout(int left, int top, int right, int bottom) {
  using namespace main_id;
  const int L = left, T = top, B = bottom, W = right - left;
  // The 260 pixels are the bottom row's fixed button widths (80+60+60+60), so spare is what is
  // left to split into five equal gaps. With W = 760, spare is 500 and each gap is 100: Refresh
  // sits at 100, Start at 280, Stop at 440 and Exit at 600, ending at 660 with a gap of 100 to the
  // right.
  const int spare = W - 260;
  return {
      {kRunModeLabel, L + 5, T + 10, 55, 25},
      {kRunMode, L + 62, T + 10, 100, 25},
      {kWindowList, L + 5, T + 35, 220, B - T - 70},
      {kActivePanel, L + 230, T + 35, W - 240, B - T - 100},
      {kSaveRecord, L + 230, B - 60, W - 240, 25},
      {kRefresh, L + spare / 5, B - 30, 80, 25},
      {kStart, L + 80 + 2 * spare / 5, B - 30, 60, 25},
      {kStop, L + 140 + 3 * spare / 5, B - 30, 60, 25},
      {kExit, L + 200 + 4 * spare / 5, B - 30, 60, 25},
  };
}

// Any message that is not a pick request gives nullopt. The play pick's target comes from the play
// panel's own constant.
std::optional<PickTarget> PickTargetOf(int message) {
  using namespace panel_id;
  switch (message) {
    case WM_PICK_GAME_WINDOW:
      return PickTarget{0, 0, kGameWindowTitle};
    case WM_PICK_LIVE_WINDOW:
      return PickTarget{1, 0, kLiveWindowTitle};
    case WM_PICK_WINDOW_A:
      return PickTarget{0, 1, kWindowATitle};
    case WM_PICK_WINDOW_B:
      return PickTarget{1, 1, kWindowBTitle};
    case WM_PICK_PLAY_WINDOW:
      return kPlayPickTarget;
    default:
      return std::nullopt;
  }
}

TitleLabels TitleLabelsOf(int runMode) {
  using namespace panel_id;
  // Mode 0 is record and kPlayModeIndex is play; every other value falls through to the battle
  // panel's A and B labels.
  if (runMode == 0) return {kGameWindowTitle, kLiveWindowTitle};
  // Play mode watches the game window alone.
  if (runMode == kPlayModeIndex) return {play_id::kPlayWindowTitle, 0};
  return {kWindowATitle, kWindowBTitle};
}

std::string CutToUnits(const std::string& utf8, int count) {
  int units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length. Only four-byte sequences lie outside the BMP and
    // take two UTF-16 units as a surrogate pair.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const int needed = length == 4 ? 2 : 1;
    // The loop stops before a character that would overshoot, so it never splits one. For "a中😀"
    // with count 2, "a" and "中" use up both units, the emoji needs 2 more, and "a中" is returned. A
    // count of 0 or less returns an empty string.
    if (units + needed > count) break;
    units += needed;
    // The min keeps i within the string when the last sequence is cut short.
    i = std::min(utf8.size(), i + length);
  }
  return utf8.substr(0, i);
}

std::string ShownWindowTitle(WindowSystem& system, WindowHandle window) {
  // Both a zero handle and a handle that no longer names a live window show the "choose a window"
  // text.
  if (window == 0 || !system.IsWindow(window)) return kNoWindowTitle;
  return CutToUnits(system.WindowTitle(window), 255);
}

void ShowPickedWindow(WindowSystem& system, WindowHandle window) {
  if (system.HasMaximizeBox(window))
    system.ShowMaximized(window);
  else
    system.Restore(window);
  system.BringToForeground(window);
}

std::string LearnAndSaveScheme(WindowSystem& system, WindowHandle window,
                               const std::string& typedName, RecognitionScheme& scheme,
                               const std::function<void(const std::string&)>& showProgress) {
  // Checks run in this order: window, then name, then name validity. Only the first failure is
  // reported, and nothing is learned.
  if (window == 0) return kStudyNoWindowText;
  // The name is cut before the empty check, so the check sees what will actually be saved.
  const std::string name = CutToUnits(typedName, kMaxSchemeNameChars);
  if (name.empty()) return kStudyNoNameText;
  // The name becomes a file name in the data folder and must not lead out of it.
  if (!IsValidSchemeName(name)) return kStudyBadNameText;
  // The wrapper lets callers pass an empty std::function; progress lines are then simply dropped.
  auto show = [&showProgress](const std::string& line) {
    if (showProgress) showProgress(line);
  };
  const LearnOutcome outcome = LearnSchemeWithRetries(
      system, window, scheme, name, [&show](int attempt) { show(LearnProgressText(attempt)); });
  // The end line goes to the progress display, while the returned outcome text is the message the
  // dialog shows.
  show(LearnEndedText(outcome));
  return LearnOutcomeText(outcome);
}

}  // namespace pellinor
