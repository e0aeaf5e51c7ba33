#pragma once

// What the dialogs do that is not drawing: the main dialog's layout, where a pick goes, the titles
// the panels show, bringing a picked window forward and the study dialog's learn-and-save. The Qt
// dialogs and the native Windows dialogs call these, so the behaviour lives here once.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/recognition_scheme.h"
#include "platform/window_system.h"

namespace pellinor {

// The active mode panel's place in MainDialogLayout.
constexpr int kActivePanel = -1;

// One control's place in pixels of the dialog's client area.
struct ControlPlace {
  int id;
  int x;
  int y;
  int width;
  int height;
};

// Where LayoutControls puts each control of the main dialog (and, as kActivePanel, the shown mode
// panel) for the client rectangle left, top, right, bottom: the bottom row spreads its four
// buttons over the width with five equal gaps.
std::vector<ControlPlace> MainDialogLayout(int left, int top, int right, int bottom);

// What a pick message attaches and where the title then shows.
struct PickTarget {
  int watcher;  // 0 the game window or window A, 1 the live window or window B
  int mode;     // the panel: 0 record, 1 battle, 2 play
  int label;
};
std::optional<PickTarget> PickTargetOf(int message);

// The title labels of the run mode's panel: watcher 0's, then watcher 1's (0 in play mode, which
// watches one window).
struct TitleLabels {
  int first;
  int second;
};
TitleLabels TitleLabelsOf(int runMode);

// The text a panel label shows for a window: its title, at most 255 UTF-16 units, or
// "请选择一个窗口" when the handle names no window.
std::string ShownWindowTitle(WindowSystem& system, WindowHandle window);

// Shows a picked window maximised when it has a maximise box, restored otherwise, and raises it;
// the dialog raises itself again afterwards.
void ShowPickedWindow(WindowSystem& system, WindowHandle window);

// The first `count` UTF-16 units of UTF-8 text, never splitting a character (what a box holding
// that many characters keeps of it).
std::string CutToUnits(const std::string& utf8, int count);

// The study dialog's "学习并保存方案", for the Qt and the Windows dialog alike: checks the window,
// then the typed name (cut to the scheme name length), then learns the scheme on the window and
// saves it (LearnSchemeWithRetries), handing `showProgress` the progress line before each attempt
// and once learning ended (LearnProgressText, LearnEndedText). Returns the message to show.
std::string LearnAndSaveScheme(WindowSystem& system, WindowHandle window,
                               const std::string& typedName, RecognitionScheme& scheme,
                               const std::function<void(const std::string&)>& showProgress);

}  // namespace pellinor
