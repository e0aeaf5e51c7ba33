// The main dialog: the window list, the two mode panels, Start and Stop, and the run session with
// the two board watchers that every run works on; beside them the game panel with the followed
// game and a status line per window. Start hands the session a RunConfig read from the panels; the
// run thread posts its end to the dialog and never waits for the GUI thread. The game panel reads
// the watchers from the GUI thread, on a timer while a run is active.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "following/board_watcher.h"
#include "modes/game_archive.h"
#include "modes/run_session.h"
#include "platform/paths.h"
#include "ui/common/board_diagram.h"
#include "ui/common/dialog_choices.h"
#include "ui/common/dialog_game.h"
#include "ui/common/dialog_ids.h"
#include "ui/common/dialog_logic.h"
#include "ui/common/engine_texts.h"
#include "ui/common/game_view.h"
#include "ui/common/play_panel.h"
#include "ui/win32/board_diagram_gdi.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/resource.h"
#include "ui/win32/win32_dialog_support.h"

namespace pellinor::win32 {
namespace {

static_assert(IDC_WINDOW_LIST == main_id::kWindowList && IDC_REFRESH == main_id::kRefresh &&
              IDC_START == main_id::kStart && IDC_STOP == main_id::kStop &&
              IDC_EXIT == main_id::kExit && IDC_RUN_MODE == main_id::kRunMode &&
              IDC_RUN_MODE_LABEL == main_id::kRunModeLabel &&
              IDC_SAVE_RECORD == main_id::kSaveRecord && IDM_STUDY == main_id::kStudyCommand &&
              IDM_ABOUT == main_id::kAboutCommand && IDM_HELP == main_id::kHelpCommand);
static_assert(IDC_PICK_GAME == panel_id::kPickGameWindow &&
              IDC_PICK_LIVE == panel_id::kPickLiveWindow &&
              IDC_GAME_TITLE == panel_id::kGameWindowTitle &&
              IDC_GAME_SCHEME == panel_id::kGameWindowScheme &&
              IDC_LIVE_SCHEME == panel_id::kLiveWindowScheme &&
              IDC_LIVE_TITLE == panel_id::kLiveWindowTitle &&
              IDC_IGNORE_LIVE == panel_id::kIgnoreLiveWindow &&
              IDC_PICK_A == panel_id::kPickWindowA && IDC_PICK_B == panel_id::kPickWindowB &&
              IDC_A_TITLE == panel_id::kWindowATitle && IDC_B_TITLE == panel_id::kWindowBTitle &&
              IDC_A_SCHEME == panel_id::kWindowAScheme &&
              IDC_B_SCHEME == panel_id::kWindowBScheme && IDC_A_SIDE == panel_id::kWindowASide &&
              IDC_B_SIDE == panel_id::kWindowBSide);
static_assert(IDC_GAME_HEADING == main_id::kGameHeading &&
              IDC_FIRST_STATUS == main_id::kFirstWatchStatus &&
              IDC_SECOND_STATUS == main_id::kSecondWatchStatus &&
              IDC_MOVE_LIST == main_id::kMoveList && IDC_NOTATION == main_id::kNotation &&
              IDC_COPY_GAME == main_id::kCopyGame && IDC_SCHEME_HINT == main_id::kSchemeHint &&
              IDC_GAME_CHOICE == main_id::kGameChoice);

// The controls' area of the main dialog, in dialog units; the game panel lies right of it.
constexpr int kControlsWidthDlu = 369;
// The analysis engine's time per position, and the limits of the play panel's number boxes.
constexpr int kAnalysisMoveTimeMs = 1000;
constexpr UINT kMaxMoveTimeMs = 3600 * 1000;
constexpr UINT kMaxDepth = 99;
// How often the game panel looks at the watchers while a run is active.
constexpr UINT kGameViewPollMs = 150;
constexpr UINT_PTR kGameViewTimer = 1;

// The scheme boxes of the panels: [mode][window] (play mode watches one window).
constexpr int kSchemeBoxes[3][2] = {
    {IDC_GAME_SCHEME, IDC_LIVE_SCHEME}, {IDC_A_SCHEME, IDC_B_SCHEME}, {IDC_PLAY_SCHEME, 0}};
static_assert(IDC_PICK_PLAY == play_id::kPickPlayWindow &&
              IDC_PLAY_TITLE == play_id::kPlayWindowTitle &&
              IDC_PLAY_SCHEME == play_id::kPlayWindowScheme &&
              IDC_ENGINE_PATH == play_id::kEnginePath &&
              IDC_ENGINE_BROWSE == play_id::kChooseEngine &&
              IDC_ENGINE_SIDE == play_id::kEngineSide && IDC_MOVE_TIME == play_id::kMoveTime &&
              IDC_DEPTH == play_id::kDepth && IDC_ENGINE_OPTIONS == play_id::kEngineOptions &&
              IDC_ENGINE_PROTOCOL == play_id::kEngineProtocol &&
              IDC_LIMIT_KIND == play_id::kLimitKind && IDC_CLOCK == play_id::kClock);
static_assert(IDC_USE_ANALYSIS == analysis_id::kUseAnalysis &&
              IDC_ANALYSIS_PATH == analysis_id::kAnalysisPath &&
              IDC_ANALYSIS_BROWSE == analysis_id::kChooseAnalysis &&
              IDC_ANALYSIS_LINE == analysis_id::kAnalysisLine &&
              IDC_BOARD_DIAGRAM == analysis_id::kBoardDiagram);

// Shows the lines in the list box, changing only the rows that differ, and scrolls to the last.
void ShowLines(HWND list, const std::vector<std::string>& lines) {
  const auto count = static_cast<LRESULT>(lines.size());
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  while (SendMessageW(list, LB_GETCOUNT, 0, 0) > count)
    SendMessageW(list, LB_DELETESTRING, SendMessageW(list, LB_GETCOUNT, 0, 0) - 1, 0);
  for (LRESULT row = 0; row < count; ++row) {
    const std::wstring text = Wide(lines[row]);
    if (row < SendMessageW(list, LB_GETCOUNT, 0, 0)) {
      std::wstring shown(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, row, 0)),
                         L'\0');
      SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(shown.data()));
      if (shown == text) continue;
      SendMessageW(list, LB_DELETESTRING, row, 0);
    }
    SendMessageW(list, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(text.c_str()));
  }
  RECT client{};
  GetClientRect(list, &client);
  const LRESULT rowHeight = std::max<LRESULT>(1, SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  const LRESULT visible = std::max<LRESULT>(1, (client.bottom - client.top) / rowHeight);
  SendMessageW(list, LB_SETTOPINDEX, std::max<LRESULT>(0, count - visible), 0);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// The quit question: its text, and 保存 / 不保存 / 取消 as IDYES, IDNO and IDCANCEL.
INT_PTR CALLBACK QuitProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetControlText(dialog, IDC_QUIT_TEXT, *reinterpret_cast<const std::string*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDYES || LOWORD(wParam) == IDNO || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// The save dialog's hook: the default extension follows the chosen filter.
UINT_PTR CALLBACK SaveHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY) return 0;
  const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
  if (notice->hdr.code != CDN_TYPECHANGE) return 0;
  const auto* filters = reinterpret_cast<const std::vector<SaveFilter>*>(notice->lpOFN->lCustData);
  const DWORD index = notice->lpOFN->nFilterIndex;
  const bool xqf =
      index == 0 || index > filters->size() || (*filters)[index - 1] == SaveFilter::Xqf;
  const std::wstring suffix = Wide(xqf ? kSaveSuffix : kPgnSuffix);
  SendMessageW(GetParent(hook), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(suffix.c_str()));
  return 0;
}

// The run session's end, posted to the dialog from the run thread.
constexpr UINT kRunEndedMessage = WM_APP + 1;

class MainDialog : private RunListener {
 public:
  MainDialog(HINSTANCE instance, WindowSystem& system)
      : instance_(instance),
        system_(system),
        session_(system),
        choices_(ChoiceFileBeside(DataFolder())) {}

  // Whatever ended the dialog, no run outlives the watchers. The dialog window is gone by now,
  // so the run thread's posts to it fail at once.
  ~MainDialog() { session_.Close(); }

  int Run() {
    // Ctrl+S, F1 and F5 reach the dialog's modal loop through a message filter.
    keysDialog_ = this;
    HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, KeyFilter, nullptr, GetCurrentThreadId());
    const auto result = static_cast<int>(DialogBoxParamW(
        instance_, MAKEINTRESOURCEW(IDD_MAIN), nullptr, Proc, reinterpret_cast<LPARAM>(this)));
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    keysDialog_ = nullptr;
    return result;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    if (message == WM_INITDIALOG) self->dialog_ = dialog;
    return self->Handle(message, wParam, lParam);
  }

  // The keys of the main dialog: Ctrl+S saves, F1 helps, F5 refreshes the window list, each as
  // its control would, and only while it is usable.
  static LRESULT CALLBACK KeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    MainDialog* self = keysDialog_;
    if (code == MSGF_DIALOGBOX && self != nullptr && self->dialog_ != nullptr &&
        message->message == WM_KEYDOWN &&
        (message->hwnd == self->dialog_ || IsChild(self->dialog_, message->hwnd))) {
      int command = 0;
      if (message->wParam == VK_F1)
        command = IDM_HELP;
      else if (message->wParam == VK_F5)
        command = IDC_REFRESH;
      else if (message->wParam == 'S' && (GetKeyState(VK_CONTROL) & 0x8000) != 0)
        command = IDC_SAVE_RECORD;
      if (command != 0 &&
          (command == IDM_HELP || IsWindowEnabled(GetDlgItem(self->dialog_, command)))) {
        PostMessageW(self->dialog_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return TRUE;
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  // The play panel shows the box of the limit chosen, in the place of the others.
  static void ShowLimit(HWND panel) {
    const LRESULT kind = SendDlgItemMessageW(panel, IDC_LIMIT_KIND, CB_GETCURSEL, 0, 0);
    const int boxes[] = {IDC_MOVE_TIME, IDC_DEPTH, IDC_CLOCK};
    for (int i = 0; i < 3; ++i)
      ShowWindow(GetDlgItem(panel, boxes[i]), kind == i ? SW_SHOW : SW_HIDE);
  }

  static INT_PTR CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
      case WM_INITDIALOG:
        if (GetDlgItem(panel, IDC_A_SIDE) != nullptr) {
          // The two windows play different sides: A red and B black unless chosen otherwise.
          for (int id : {IDC_A_SIDE, IDC_B_SIDE}) {
            for (const wchar_t* side : {L"红方", L"黑方"})
              SendDlgItemMessageW(panel, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(side));
            SendDlgItemMessageW(panel, id, CB_SETCURSEL, id == IDC_A_SIDE ? 0 : 1, 0);
          }
        }
        if (GetDlgItem(panel, IDC_ENGINE_SIDE) != nullptr) {
          for (const wchar_t* side : {L"红方", L"黑方"})
            SendDlgItemMessageW(panel, IDC_ENGINE_SIDE, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(side));
          SendDlgItemMessageW(panel, IDC_ENGINE_SIDE, CB_SETCURSEL, 0, 0);
          SetDlgItemInt(panel, IDC_MOVE_TIME, kDefaultMoveTimeMs, FALSE);
          SetDlgItemInt(panel, IDC_DEPTH, 0, FALSE);
          for (const wchar_t* kind : {L"每步毫秒", L"深度", L"棋钟"})
            SendDlgItemMessageW(panel, IDC_LIMIT_KIND, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(kind));
          SendDlgItemMessageW(panel, IDC_LIMIT_KIND, CB_SETCURSEL, 0, 0);
          SetControlText(panel, IDC_CLOCK, EngineChoice{}.clock);
          ShowLimit(panel);
          SetControlText(panel, IDC_ENGINE_PROTOCOL, kEngineNotStartedText);
        }
        for (int id :
             {IDC_GAME_SCHEME, IDC_LIVE_SCHEME, IDC_A_SCHEME, IDC_B_SCHEME, IDC_PLAY_SCHEME})
          FillSchemeCombo(panel, id);
        return TRUE;
      case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == IDC_LIMIT_KIND) {
          ShowLimit(panel);
          return TRUE;
        }
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
          case IDC_PICK_GAME:
            SendMessageW(GetParent(panel), WM_PICK_GAME_WINDOW, 0, 0);
            return TRUE;
          case IDC_PICK_LIVE:
            SendMessageW(GetParent(panel), WM_PICK_LIVE_WINDOW, 0, 0);
            return TRUE;
          case IDC_PICK_A:
            SendMessageW(GetParent(panel), WM_PICK_WINDOW_A, 0, 0);
            return TRUE;
          case IDC_PICK_B:
            SendMessageW(GetParent(panel), WM_PICK_WINDOW_B, 0, 0);
            return TRUE;
          case IDC_PICK_PLAY:
            SendMessageW(GetParent(panel), WM_PICK_PLAY_WINDOW, 0, 0);
            return TRUE;
          case IDC_ENGINE_BROWSE:
            ChooseEngine(panel, IDC_ENGINE_PATH);
            return TRUE;
          case IDC_IGNORE_LIVE:
            UpdateLiveWindowControls(panel);
            return TRUE;
        }
        break;
    }
    return FALSE;
  }

  // An engine chooser: the chosen program's path goes into the path box `pathId` of `panel`.
  // True when one was chosen.
  static bool ChooseEngine(HWND panel, int pathId) {
    std::wstring filter = Wide(kEngineFilter);
    filter += L'\0';
    filter += L"*.exe";
    filter += L'\0';
    const std::wstring title = Wide(kEngineChooserTitle);
    std::wstring file = Wide(ControlText(panel, pathId));
    file.resize(32768, L'\0');
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = GetAncestor(panel, GA_ROOT);
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrTitle = title.c_str();
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetOpenFileNameW(&request)) return false;
    file.resize(file.find(L'\0'));
    SetControlText(panel, pathId, Utf8(file));
    return true;
  }

  // The live window's ">>" button and scheme box follow the "忽略" box.
  static void UpdateLiveWindowControls(HWND panel) {
    const bool enable = IsDlgButtonChecked(panel, IDC_IGNORE_LIVE) != BST_CHECKED;
    for (int id : kLiveWindowControls) EnableControl(panel, id, enable);
  }

  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
      case WM_SIZE:
        LayoutControls();
        return FALSE;
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == main_id::kSystemAboutCommand) {
          RunAboutBox(instance_, dialog_);
          return TRUE;
        }
        return FALSE;
      case WM_CLOSE:
        TryClose();
        return TRUE;
      case WM_CTLCOLORSTATIC:
        // The no-scheme hint in red, as a warning.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog_, IDC_SCHEME_HINT)) {
          HDC context = reinterpret_cast<HDC>(wParam);
          SetTextColor(context, RGB(0xB0, 0, 0));
          SetBkColor(context, GetSysColor(COLOR_BTNFACE));
          return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        return FALSE;
      case WM_TIMER:
        if (wParam == kGameViewTimer) RefreshGameView();
        return TRUE;
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID != IDC_BOARD_DIAGRAM) return FALSE;
        DrawBoardDiagram(item->hDC, item->rcItem, shownDiagram_);
        return TRUE;
      }
      case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam));
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (IsKeyColumnTrack(header)) {
          SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
          return TRUE;
        }
        // A double-click picks the window for the first slot of the shown panel that has none.
        if (header->idFrom == IDC_WINDOW_LIST && header->code == NM_DBLCLK) {
          OnPickFirstEmpty();
          return TRUE;
        }
        return FALSE;
      }
      case WM_PICK_GAME_WINDOW:
      case WM_PICK_LIVE_WINDOW:
      case WM_PICK_WINDOW_A:
      case WM_PICK_WINDOW_B:
      case WM_PICK_PLAY_WINDOW:
        OnPickWindow(static_cast<int>(message));
        return TRUE;
      case kRunEndedMessage:
        FinishRun(!closing_);
        return TRUE;
    }
    return FALSE;
  }

  INT_PTR OnCommand(int id, int code) {
    switch (id) {
      case IDC_REFRESH:
        RefreshWindowList();
        return TRUE;
      case IDC_START:
        OnStart();
        return TRUE;
      case IDC_STOP:
        OnStop();
        return TRUE;
      case IDC_EXIT:
        TryClose();
        return TRUE;
      case IDCANCEL:
        // Esc closes a drop-down or nothing; during a run it never ends the program.
        if (!runActive_) TryClose();
        return TRUE;
      case IDC_NOTATION:
        if (code == CBN_SELCHANGE) RefreshGameView();
        return TRUE;
      case IDC_GAME_CHOICE:
        if (code == CBN_SELCHANGE) OnGameChoice();
        return TRUE;
      case IDC_COPY_GAME:
        OnCopyGame();
        return TRUE;
      case IDC_ANALYSIS_BROWSE:
        if (ChooseEngine(dialog_, IDC_ANALYSIS_PATH))
          CheckDlgButton(dialog_, IDC_USE_ANALYSIS, BST_CHECKED);
        return TRUE;
      case IDC_SAVE_RECORD:
        OnSaveRecord();
        return TRUE;
      case IDC_RUN_MODE:
        if (code == CBN_SELCHANGE) OnModeChange();
        return TRUE;
      case IDM_STUDY:
        OnStudy();
        return TRUE;
      case IDM_HELP:
        OnHelp();
        return TRUE;
      case IDM_ABOUT:
        RunAboutBox(instance_, dialog_);
        return TRUE;
    }
    return FALSE;
  }

  void OnInitDialog() {
    recordPanel_ =
        CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_RECORD_PANEL), dialog_, PanelProc, 0);
    battlePanel_ =
        CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_BATTLE_PANEL), dialog_, PanelProc, 0);
    playPanel_ =
        CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_PLAY_PANEL), dialog_, PanelProc, 0);
    wchar_t aboutText[128] = {};
    if (LoadStringW(instance_, IDS_ABOUT_SYSTEM_MENU, aboutText, 128) > 0) {
      HMENU systemMenu = GetSystemMenu(dialog_, FALSE);
      AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(systemMenu, MF_STRING, main_id::kSystemAboutCommand, aboutText);
    }
    HICON icon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_APP));
    SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SetUpWindowList(GetDlgItem(dialog_, IDC_WINDOW_LIST));
    for (const char* mode : {kRecordModeText, kBattleModeText, kPlayModeText}) {
      const std::wstring text = Wide(mode);
      SendDlgItemMessageW(dialog_, IDC_RUN_MODE, CB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(text.c_str()));
    }
    LayoutControls();
    SendDlgItemMessageW(dialog_, IDC_RUN_MODE, CB_SETCURSEL, 0, 0);
    for (const char* notation : {kChineseNotationText, kIccsNotationText}) {
      const std::wstring text = Wide(notation);
      SendDlgItemMessageW(dialog_, IDC_NOTATION, CB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendDlgItemMessageW(dialog_, IDC_NOTATION, CB_SETCURSEL, 0, 0);
    ShowWindow(GetDlgItem(dialog_, IDC_GAME_CHOICE), SW_HIDE);
    SetControlText(dialog_, IDC_COPY_GAME, kCopyGameText);
    SetControlText(dialog_, IDC_SCHEME_HINT, kNoSchemeHint);
    // Save becomes usable when a run has ended; Stop only while one is active.
    EnableControl(dialog_, IDC_SAVE_RECORD, false);
    EnableControl(dialog_, IDC_STOP, false);
    RefreshWindowList();
    UpdateSchemeHint();
    RestoreChoices();
    RefreshGameView();
  }

  // The remembered choices of the last start: position, notation, mode, sides, the ignore box,
  // and the last run's windows when windows of the same titles are there again, with the schemes
  // last used for them.
  void RestoreChoices() {
    const RememberedChoices choices = LoadChoices(choices_);
    if (choices.position) {
      // Only where the dialog's top left corner is on a screen.
      const POINT corner{(*choices.position)[0], (*choices.position)[1]};
      if (MonitorFromPoint(corner, MONITOR_DEFAULTTONULL) != nullptr)
        SetWindowPos(dialog_, nullptr, corner.x, corner.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SendDlgItemMessageW(dialog_, IDC_NOTATION, CB_SETCURSEL, choices.notation, 0);
    SendDlgItemMessageW(dialog_, IDC_RUN_MODE, CB_SETCURSEL, choices.runMode, 0);
    OnModeChange();
    const int sideBoxes[kRunWindows] = {IDC_A_SIDE, IDC_B_SIDE};
    for (int i = 0; i < kRunWindows; ++i) {
      if (choices.sides[i])
        SendDlgItemMessageW(battlePanel_, sideBoxes[i], CB_SETCURSEL,
                            *choices.sides[i] == Side::Red ? 0 : 1, 0);
    }
    if (choices.ignoreLive) {
      CheckDlgButton(recordPanel_, IDC_IGNORE_LIVE, BST_CHECKED);
      UpdateLiveWindowControls(recordPanel_);
    }
    if (!choices.enginePath.empty())
      SetControlText(playPanel_, IDC_ENGINE_PATH, choices.enginePath);
    if (choices.engineSide)
      SendDlgItemMessageW(playPanel_, IDC_ENGINE_SIDE, CB_SETCURSEL,
                          *choices.engineSide == Side::Red ? 0 : 1, 0);
    if (choices.engineMoveTimeMs)
      SetDlgItemInt(playPanel_, IDC_MOVE_TIME, *choices.engineMoveTimeMs, FALSE);
    SetDlgItemInt(playPanel_, IDC_DEPTH, choices.engineDepth, FALSE);
    SetControlText(playPanel_, IDC_ENGINE_OPTIONS, WindowsLines(choices.engineOptions));
    SendDlgItemMessageW(playPanel_, IDC_LIMIT_KIND, CB_SETCURSEL,
                        static_cast<WPARAM>(choices.engineLimit), 0);
    if (!choices.engineClock.empty()) SetControlText(playPanel_, IDC_CLOCK, choices.engineClock);
    ShowLimit(playPanel_);
    SetControlText(dialog_, IDC_ANALYSIS_PATH, choices.analysisPath);
    CheckDlgButton(dialog_, IDC_USE_ANALYSIS, choices.useAnalysis ? BST_CHECKED : BST_UNCHECKED);
    const TitleLabels labels = TitleLabelsOf(runMode_);
    HWND panel = PanelOf(runMode_);
    for (int i = 0; i < kRunWindows; ++i) {
      const std::string& title = choices.windowTitles[i];
      if (title.empty() || (i == 1 && labels.second == 0)) continue;
      for (const auto& [row, window] : rowWindows_) {
        if (system_.WindowTitle(window) != title) continue;
        if (window == session_.watcher(1 - i).window() || !session_.Attach(i, window)) continue;
        SetControlText(panel, i == 0 ? labels.first : labels.second,
                       ShownWindowTitle(system_, window));
        ChooseRememberedScheme(runMode_, i, window);
        break;
      }
    }
  }

  // The panel of a run mode: 0 record, 1 battle, 2 play.
  HWND PanelOf(int mode) const {
    return mode == 0 ? recordPanel_ : mode == 1 ? battlePanel_ : playPanel_;
  }

  // Selects the scheme last used for the window's title in window `window`'s box of panel `mode`.
  void ChooseRememberedScheme(int mode, int window, WindowHandle target) {
    const std::string scheme = RememberedScheme(choices_, system_.WindowTitle(target));
    if (scheme.empty() || kSchemeBoxes[mode][window] == 0) return;
    HWND panel = PanelOf(mode);
    const std::wstring text = Wide(scheme);
    const LRESULT index =
        SendDlgItemMessageW(panel, kSchemeBoxes[mode][window], CB_FINDSTRINGEXACT,
                            static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index != CB_ERR)
      SendDlgItemMessageW(panel, kSchemeBoxes[mode][window], CB_SETCURSEL, index, 0);
  }

  // Shows the no-scheme hint while the data folder holds no scheme.
  void UpdateSchemeHint() {
    ShowWindow(GetDlgItem(dialog_, IDC_SCHEME_HINT), ListSchemes().empty() ? SW_SHOW : SW_HIDE);
  }

  void LayoutControls() {
    if (dialog_ == nullptr || recordPanel_ == nullptr || battlePanel_ == nullptr ||
        playPanel_ == nullptr)
      return;
    RECT client;
    GetClientRect(dialog_, &client);
    // The controls keep to their area; the game panel beside them stays where the template has it.
    RECT area{0, 0, kControlsWidthDlu, 0};
    MapDialogRect(dialog_, &area);
    client.right = std::min(client.right, area.right);
    // The layout is in pixels at 96 DPI; at another DPI it is laid out on the area at 96 DPI and
    // scaled, so that the fonts, larger there, still fit.
    HDC screen = GetDC(dialog_);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen != nullptr) ReleaseDC(dialog_, screen);
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi > 0 ? dpi : 96, 96); };
    const auto unscaled = [dpi](int pixels) { return MulDiv(pixels, 96, dpi > 0 ? dpi : 96); };
    HWND active = PanelOf(runMode_);
    for (const ControlPlace& place : MainDialogLayout(0, 0, unscaled(client.right - client.left),
                                                      unscaled(client.bottom - client.top))) {
      HWND control = place.id == kActivePanel ? active : GetDlgItem(dialog_, place.id);
      if (control != nullptr)
        MoveWindow(control, client.left + scaled(place.x), client.top + scaled(place.y),
                   scaled(place.width), scaled(place.height), TRUE);
    }
    // The hint shown while there is no scheme, beside the mode box.
    MoveWindow(GetDlgItem(dialog_, IDC_SCHEME_HINT), client.left + scaled(170),
               client.top + scaled(3), client.right - client.left - scaled(175), scaled(30), TRUE);
    for (int mode : {0, 1, 2}) {
      EnableWindow(PanelOf(mode), mode == runMode_);
      ShowWindow(PanelOf(mode), mode == runMode_ ? SW_SHOW : SW_HIDE);
    }
  }

  void OnModeChange() {
    const auto index = SendDlgItemMessageW(dialog_, IDC_RUN_MODE, CB_GETCURSEL, 0, 0);
    if (index < 0 || index > 2) return;
    runMode_ = static_cast<int>(index);
    LayoutControls();
    HWND panel = PanelOf(runMode_);
    const TitleLabels labels = TitleLabelsOf(runMode_);
    SetControlText(panel, labels.first, ShownWindowTitle(system_, session_.watcher(0).window()));
    if (labels.second != 0)
      SetControlText(panel, labels.second, ShownWindowTitle(system_, session_.watcher(1).window()));
    // The game panel names the mode's windows.
    if (!runActive_) RefreshGameView();
  }

  void RefreshWindowList() {
    if (runActive_) return;
    session_.DetachAll();
    RefreshWindowRows(system_, GetDlgItem(dialog_, IDC_WINDOW_LIST), rowWindows_);
    // The windows picked before are let go: the panels say so.
    for (int mode : {0, 1, 2}) {
      const TitleLabels labels = TitleLabelsOf(mode);
      for (int label : {labels.first, labels.second})
        if (label != 0) SetControlText(PanelOf(mode), label, kNoWindowTitle);
    }
  }

  void OnPickWindow(int message) {
    const std::optional<PickTarget> target = PickTargetOf(message);
    // A watcher being tracked is not re-attached under its threads.
    if (!target || runActive_) return;
    const WindowHandle window =
        SelectedRowWindow(GetDlgItem(dialog_, IDC_WINDOW_LIST), rowWindows_);
    if (window == 0) return;
    BringWindowForward(system_, window, dialog_);
    if (!session_.Attach(target->watcher, window))
      ShowMessageBox(kAttachFailedText, kAttachFailedCaption);
    SetControlText(PanelOf(target->mode), target->label, ShownWindowTitle(system_, window));
    ChooseRememberedScheme(target->mode, target->watcher, window);
  }

  // Picks the selected window for the first slot of the shown panel that has no window.
  void OnPickFirstEmpty() {
    if (runMode_ == 2) {
      OnPickWindow(WM_PICK_PLAY_WINDOW);
      return;
    }
    const int first = runMode_ == 0 ? WM_PICK_GAME_WINDOW : WM_PICK_WINDOW_A;
    const int second = runMode_ == 0 ? WM_PICK_LIVE_WINDOW : WM_PICK_WINDOW_B;
    const bool ignoreLive =
        runMode_ == 0 && IsDlgButtonChecked(recordPanel_, IDC_IGNORE_LIVE) == BST_CHECKED;
    const bool firstEmpty = session_.watcher(0).window() == 0;
    const bool secondEmpty = session_.watcher(1).window() == 0 && !ignoreLive;
    OnPickWindow(firstEmpty || !secondEmpty ? first : second);
  }

  void OnStart() {
    if (runActive_) return;
    RunConfig config = ChosenRun();
    // The engines' boxes read before anything starts; a mistake there changes nothing.
    const EngineChoice engine = ChosenEngine();
    if (config.mode == RunMode::Play) {
      const EngineConfigResult made = MakeEngineConfig(engine);
      if (!made.error.empty()) {
        ShowMessageBox(made.error, kErrorCaption);
        return;
      }
      config.engine = made.config;
      config.clock = made.clock;
    }
    if (config.analysis && config.analysis->path.empty()) {
      ShowMessageBox(kNoAnalysisPathText, kErrorCaption);
      return;
    }
    RunListener& listener = *this;
    auto archive =
        std::make_unique<GameArchive>(listener, DataFolder() / Utf8Path(kArchiveFolderName),
                                      system_.WindowTitle(config.windows[0].window));
    const RunCheck check = session_.Start(config, *archive);
    if (!check.ok()) {
      // A run that cannot start changes nothing.
      ShowMessageBox(RunProblemText(check, config.mode), kErrorCaption);
      return;
    }
    runActive_ = true;
    std::array<std::string, kRunWindows> titles;
    for (int i = 0; i < kRunWindows; ++i) titles[i] = system_.WindowTitle(config.windows[i].window);
    RememberRun(choices_, runMode_, config, titles);
    if (config.mode == RunMode::Play) RememberEngineDetails(choices_, engine);
    RememberAnalysis(choices_, config.analysis.has_value(),
                     ControlText(dialog_, IDC_ANALYSIS_PATH));
    archive_ = std::move(archive);
    savedByUser_ = false;
    shownIndex_ = -1;
    {
      std::lock_guard lock(gamesMutex_);
      games_.assign(1, FollowedGame{});
      relayWaits_.fill(RelayWait::None);
      comments_.Clear();
      analysis_.reset();
      engineText_ = config.mode == RunMode::Play ? kEngineNotStartedText : "";
    }
    if (config.mode == RunMode::Play)
      SetControlText(playPanel_, IDC_ENGINE_PROTOCOL, kEngineNotStartedText);
    BeginRun();
  }

  void OnStop() { session_.Stop(); }

  // The run the panels describe.
  RunConfig ChosenRun() {
    RunConfig config;
    config.mode = runMode_ == 0 ? RunMode::Record : runMode_ == 1 ? RunMode::Battle : RunMode::Play;
    for (int i = 0; i < kRunWindows; ++i) config.windows[i].window = session_.watcher(i).window();
    if (config.mode == RunMode::Play) {
      // The engine plays in the game window alone.
      config.windows[1] = {};
      config.windows[0].scheme = SchemeName(playPanel_, IDC_PLAY_SCHEME);
      config.engine = MakeEngineConfig(ChosenEngine()).config;
      config.engineSide = SendDlgItemMessageW(playPanel_, IDC_ENGINE_SIDE, CB_GETCURSEL, 0, 0) == 0
                              ? Side::Red
                              : Side::Black;
    } else if (config.mode == RunMode::Record) {
      config.windows[0].scheme = SchemeName(recordPanel_, IDC_GAME_SCHEME);
      config.windows[1].scheme = SchemeName(recordPanel_, IDC_LIVE_SCHEME);
      config.ignoreLive = IsDlgButtonChecked(recordPanel_, IDC_IGNORE_LIVE) == BST_CHECKED;
    } else {
      config.windows[0].scheme = SchemeName(battlePanel_, IDC_A_SCHEME);
      config.windows[1].scheme = SchemeName(battlePanel_, IDC_B_SCHEME);
      config.windows[0].side = ChosenSide(IDC_A_SIDE);
      config.windows[1].side = ChosenSide(IDC_B_SIDE);
    }
    if (IsDlgButtonChecked(dialog_, IDC_USE_ANALYSIS) == BST_CHECKED) {
      config.analysis = EngineConfig{};
      config.analysis->path = Trimmed(ControlText(dialog_, IDC_ANALYSIS_PATH));
      // A quick look after each move: the game goes on meanwhile.
      config.analysis->limits.moveTime = std::chrono::milliseconds(kAnalysisMoveTimeMs);
    }
    return config;
  }

  // The play panel's engine as its boxes hold it; an empty or zero time is the default.
  EngineChoice ChosenEngine() const {
    EngineChoice choice;
    choice.path = Trimmed(ControlText(playPanel_, IDC_ENGINE_PATH));
    BOOL read = FALSE;
    const UINT time = GetDlgItemInt(playPanel_, IDC_MOVE_TIME, &read, FALSE);
    choice.moveTimeMs =
        read && time > 0 && time <= kMaxMoveTimeMs ? static_cast<int>(time) : kDefaultMoveTimeMs;
    const UINT depth = GetDlgItemInt(playPanel_, IDC_DEPTH, &read, FALSE);
    choice.depth = read && depth <= kMaxDepth ? static_cast<int>(depth) : 0;
    choice.options = ControlText(playPanel_, IDC_ENGINE_OPTIONS);
    const LRESULT kind = SendDlgItemMessageW(playPanel_, IDC_LIMIT_KIND, CB_GETCURSEL, 0, 0);
    choice.limit = kind == 1   ? EngineLimitKind::Depth
                   : kind == 2 ? EngineLimitKind::Clock
                               : EngineLimitKind::MoveTime;
    choice.clock = Trimmed(ControlText(playPanel_, IDC_CLOCK));
    return choice;
  }

  static std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  }

  // Lines as a multi-line edit box shows them: CR LF between them.
  static std::string WindowsLines(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
      out += text[i];
    }
    return out;
  }

  static std::string SchemeName(HWND panel, int id) {
    return CutToUnits(ControlText(panel, id), kMaxSchemeNameChars);
  }

  // A side box reads as red only with "红方" selected and not typed over; otherwise as black.
  Side ChosenSide(int id) {
    HWND combo = GetDlgItem(battlePanel_, id);
    if (combo == nullptr) return Side::Black;
    const auto index = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    if (index != panel_id::kRedSideIndex) return Side::Black;
    wchar_t item[64] = {};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, index, 0) >= 64) return Side::Black;
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item));
    wchar_t typed[64] = {};
    GetWindowTextW(combo, typed, 64);
    return std::wstring(item) == typed ? Side::Red : Side::Black;
  }

  // The session's events, on the run thread: the game window's games are kept for saving.
  void MoveRecorded(int window, const FollowedGame& game, std::size_t) override {
    if (window != 0) return;
    std::lock_guard lock(gamesMutex_);
    UpdateCurrentGame(games_, game);
  }
  void MovesTakenBack(int window, std::size_t, const FollowedGame& game) override {
    if (window != 0) return;
    std::lock_guard lock(gamesMutex_);
    UpdateCurrentGame(games_, game);
    comments_.TakeBack(static_cast<std::uint32_t>(games_.size() - 1), game.moves.size());
  }
  void EngineStarted(const std::string& name, EngineProtocol protocol) override {
    std::lock_guard lock(gamesMutex_);
    engineText_ = EngineStartedText(name, protocol);
  }
  void EngineFailed(const std::string& message) override {
    std::lock_guard lock(gamesMutex_);
    engineFailure_ = message;
    engineText_ = EngineFailedText(message);
  }
  // A side out of time is told after the end, as an engine failure is.
  void TimeRanOut(Side, bool, const std::string& message) override {
    std::lock_guard lock(gamesMutex_);
    engineFailure_ = message;
  }
  void PositionAnalysed(std::uint32_t gameNumber, std::size_t plies, const Analysis& analysis,
                        const std::string& message) override {
    std::lock_guard lock(gamesMutex_);
    if (message.empty()) comments_.Add(gameNumber, plies, analysis);
    analysis_ = ShownAnalysis{
        gameNumber, plies, message.empty() ? AnalysisText(analysis) : AnalysisFailedText(message)};
  }
  void RelayWaiting(int window, RelayWait why) override {
    std::lock_guard lock(gamesMutex_);
    relayWaits_[window] = why;
  }
  void NewGameStarted(int window, std::uint32_t, const FollowedGame& finished) override {
    if (window != 0) return;
    std::lock_guard lock(gamesMutex_);
    BeginNextGame(games_, finished);
  }
  void RunEnded(RunEnd, int) override { PostMessageW(dialog_, kRunEndedMessage, 0, 0); }

  // The end of the run on the GUI thread: the message, unless the dialog closes, and the controls.
  void FinishRun(bool tell) {
    if (!runActive_) return;
    // The run has ended: the watcher's games are final, a game without a move included.
    if (std::vector<FollowedGame> games = session_.watcher(0).Games(); !games.empty()) {
      std::lock_guard lock(gamesMutex_);
      games_ = std::move(games);
    }
    std::string failure;
    {
      std::lock_guard lock(gamesMutex_);
      failure = std::exchange(engineFailure_, {});
    }
    // An engine that failed says how, after the end.
    if (tell)
      ShowMessageBox(RunEndedText(session_.config().mode) + (failure.empty() ? "" : "\n" + failure),
                     kNoticeCaption);
    EndRun();
    runActive_ = false;
    {
      std::lock_guard lock(gamesMutex_);
      relayWaits_.fill(RelayWait::None);
    }
    KillTimer(dialog_, kGameViewTimer);
    RefreshGameView();
  }

  MoveNotation Notation() const {
    return SendDlgItemMessageW(dialog_, IDC_NOTATION, CB_GETCURSEL, 0, 0) == 1
               ? MoveNotation::Iccs
               : MoveNotation::Chinese;
  }

  // The game the panel shows: the one chosen, else the run's current one.
  FollowedGame ShownGame() {
    std::lock_guard lock(gamesMutex_);
    return ShownGameOf(games_, shownIndex_);
  }

  // Reads the watchers' games and states into the game panel.
  void RefreshGameView() {
    std::vector<FollowedGame> games;
    std::array<RelayWait, kRunWindows> waits{};
    std::optional<ShownAnalysis> analysis;
    std::string engineText;
    {
      std::lock_guard lock(gamesMutex_);
      games = games_;
      waits = relayWaits_;
      analysis = analysis_;
      engineText = engineText_;
    }
    const FollowedGame game = ShownGameOf(games, shownIndex_);
    SetTextIfChanged(IDC_GAME_HEADING, GameHeadingText(runMode_, game));
    if (!engineText.empty() && ControlText(playPanel_, IDC_ENGINE_PROTOCOL) != engineText)
      SetControlText(playPanel_, IDC_ENGINE_PROTOCOL, engineText);
    const int ids[kRunWindows] = {IDC_FIRST_STATUS, IDC_SECOND_STATUS};
    for (int i = 0; i < kRunWindows; ++i) {
      const WatchView view =
          watchSlots_[i].View(session_.watcher(i), system_, runActive_, ranOnce_);
      // Play mode has one window; the engine's state takes the second line.
      SetTextIfChanged(ids[i], runMode_ == kPlayModeIndex && i == 1
                                   ? ControlText(playPanel_, IDC_ENGINE_PROTOCOL)
                                   : WatchStatusText(runMode_, i, view, runActive_, waits[i]));
    }
    // The analysis of the game shown only, told after which move.
    const int shown = shownIndex_ >= 0 ? shownIndex_ : static_cast<int>(games.size()) - 1;
    std::string analysisLine;
    if (analysis && static_cast<int>(analysis->gameNumber) == shown)
      analysisLine = ShownAnalysisText(analysis->plies, analysis->text);
    else if (runActive_ && session_.config().analysis)
      analysisLine = kAnalysisWaitingText;
    SetTextIfChanged(IDC_ANALYSIS_LINE, analysisLine);
    const BoardDiagram diagram = DiagramOf(game);
    if (diagram.board != shownDiagram_.board || diagram.lastMove != shownDiagram_.lastMove ||
        diagram.known != shownDiagram_.known) {
      shownDiagram_ = diagram;
      InvalidateRect(GetDlgItem(dialog_, IDC_BOARD_DIAGRAM), nullptr, FALSE);
    }
    HWND choice = GetDlgItem(dialog_, IDC_GAME_CHOICE);
    const auto count = static_cast<LRESULT>(games.size());
    while (SendMessageW(choice, CB_GETCOUNT, 0, 0) > count)
      SendMessageW(choice, CB_DELETESTRING, SendMessageW(choice, CB_GETCOUNT, 0, 0) - 1, 0);
    while (SendMessageW(choice, CB_GETCOUNT, 0, 0) < count) {
      const std::wstring text =
          Wide(GameChoiceText(static_cast<int>(SendMessageW(choice, CB_GETCOUNT, 0, 0))));
      SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(choice, CB_SETCURSEL,
                 shownIndex_ >= 0 && shownIndex_ < count ? shownIndex_ : count - 1, 0);
    ShowWindow(choice, count > 1 ? SW_SHOW : SW_HIDE);
    const MoveNotation notation = Notation();
    if (shownNotation_ == notation && game == shownGame_) return;
    ShowLines(GetDlgItem(dialog_, IDC_MOVE_LIST), GameLines(game, notation));
    shownGame_ = game;
    shownNotation_ = notation;
  }

  void SetTextIfChanged(int id, const std::string& text) {
    if (ControlText(dialog_, id) != text) SetControlText(dialog_, id, text);
  }

  void OnGameChoice() {
    const auto index =
        static_cast<int>(SendDlgItemMessageW(dialog_, IDC_GAME_CHOICE, CB_GETCURSEL, 0, 0));
    std::size_t count = 0;
    {
      std::lock_guard lock(gamesMutex_);
      count = games_.size();
    }
    shownIndex_ = index < 0 || index + 1 >= static_cast<int>(count) ? -1 : index;
    RefreshGameView();
  }

  // The shown game as text on the clipboard.
  void OnCopyGame() {
    const std::wstring text = Wide(GameText(ShownGame(), Notation()));
    if (!OpenClipboard(dialog_)) return;
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* target = GlobalLock(memory)) {
        std::memcpy(target, text.c_str(), bytes);
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
      } else {
        GlobalFree(memory);
      }
    }
    CloseClipboard();
  }

  void EnablePanels(bool enable) {
    for (int id : kRecordPanelControls) EnableControl(recordPanel_, id, enable);
    if (enable) UpdateLiveWindowControls(recordPanel_);
    for (int id : kBattlePanelControls) EnableControl(battlePanel_, id, enable);
    for (int id : kPlayPanelControls) EnableControl(playPanel_, id, enable);
    for (int id : kAnalysisControls) EnableControl(dialog_, id, enable);
  }

  void BeginRun() {
    ranOnce_ = true;
    for (int i = 0; i < kRunWindows; ++i) watchSlots_[i].Begin(session_.watcher(i).window());
    EnablePanels(false);
    for (int id : kRunLockedControls) EnableControl(dialog_, id, false);
    EnableControl(dialog_, IDC_STOP, true);
    SetTimer(dialog_, kGameViewTimer, kGameViewPollMs, nullptr);
    RefreshGameView();
  }

  void EndRun() {
    // Stop goes off before Start comes on: never both usable.
    EnableControl(dialog_, IDC_STOP, false);
    EnablePanels(true);
    for (int id : kRunLockedControls) EnableControl(dialog_, id, true);
    OnModeChange();
  }

  // Exit, the close box and Esc when idle: asks first when a run is active or the last run's game
  // was not saved; 保存 saves through the save dialog and quits only once saved.
  void TryClose() {
    std::vector<FollowedGame> games;
    {
      std::lock_guard lock(gamesMutex_);
      games = games_;
    }
    const std::optional<std::string> question =
        QuitQuestion(runActive_, games, savedByUser_,
                     archive_ ? archive_->CurrentFile() : std::filesystem::path());
    if (question) {
      const INT_PTR answer = DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_QUIT), dialog_,
                                             QuitProc, reinterpret_cast<LPARAM>(&*question));
      if (answer != IDYES && answer != IDNO) return;
      StopAndWaitForRun();
      if (answer == IDYES) {
        OnSaveRecord();
        if (!savedByUser_) return;
      }
    }
    Close();
  }

  // Ends an active run as Stop does and waits for its thread; the end is not told.
  void StopAndWaitForRun() {
    closing_ = true;
    session_.Close();
    FinishRun(false);
    closing_ = false;
  }

  // Leaves the program: a run still going is stopped, its thread ended; the position and the
  // notation are remembered.
  void Close() {
    closing_ = true;
    session_.Close();
    FinishRun(false);
    RECT frame;
    if (GetWindowRect(dialog_, &frame))
      RememberDialog(choices_, frame.left, frame.top, Notation() == MoveNotation::Iccs ? 1 : 0);
    EndDialog(dialog_, IDCANCEL);
  }

  void OnStudy() {
    RunStudyDialog(instance_, dialog_, system_);
    for (int id : {IDC_GAME_SCHEME, IDC_LIVE_SCHEME}) FillSchemeCombo(recordPanel_, id);
    for (int id : {IDC_A_SCHEME, IDC_B_SCHEME}) FillSchemeCombo(battlePanel_, id);
    FillSchemeCombo(playPanel_, IDC_PLAY_SCHEME);
    UpdateSchemeHint();
  }

  void OnHelp() {
    const std::wstring file = (ExecutableDir() / L"ReadMe.html").wstring();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Without a browser to open it, the user learns where the guide is.
    if (result <= 32) ShowMessageBox(kHelpFailedText + Utf8(file), kErrorCaption);
  }

  void OnSaveRecord() {
    if (runActive_) return;
    std::vector<FollowedGame> games;
    {
      std::lock_guard lock(gamesMutex_);
      games = games_;
    }
    const FollowedGame game = ShownGameOf(games, shownIndex_);
    if (NothingToSave(game)) {
      ShowMessageBox(kNothingToSaveText, kSaveFailedCaption);
      return;
    }
    const std::vector<SaveFilter> filters = SaveFilters(games.size());
    std::wstring filter;
    for (SaveFilter item : filters) {
      filter += Wide(SaveFilterText(item));
      filter += L'\0';
      filter += item == SaveFilter::Xqf ? L"*.xqf" : L"*.pgn";
      filter += L'\0';
    }
    const std::wstring title = Wide(kSaveTitle);
    const std::wstring suffix = Wide(kSaveSuffix);
    const std::wstring folder = Wide(LoadChoices(choices_).saveFolder);
    std::wstring file = Wide(kSaveInitialName);
    file.resize(32768, L'\0');
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog_;
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    request.lpstrTitle = title.c_str();
    request.lpstrDefExt = suffix.c_str();
    request.lCustData = reinterpret_cast<LPARAM>(&filters);
    request.lpfnHook = SaveHook;
    request.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER |
                    OFN_ENABLEHOOK | OFN_ENABLESIZING;
    if (!GetSaveFileNameW(&request)) return;
    file.resize(file.find(L'\0'));
    const std::filesystem::path path(file);
    std::string extension = Utf8(path.extension().wstring());
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const SaveFilter chosen = request.nFilterIndex >= 1 && request.nFilterIndex <= filters.size()
                                  ? filters[request.nFilterIndex - 1]
                                  : SaveFilter::Xqf;
    std::vector<std::vector<std::string>> comments;
    {
      std::lock_guard lock(gamesMutex_);
      comments = comments_.comments();
    }
    const std::size_t shown = shownIndex_ >= 0 && shownIndex_ < static_cast<int>(games.size())
                                  ? static_cast<std::size_t>(shownIndex_)
                                  : games.size() - 1;
    const RecordError result =
        SaveGames(games, game, SaveFormatOf(extension, chosen), path, PgnDateToday(),
                  shown < comments.size() ? comments[shown] : std::vector<std::string>{}, comments);
    if (result == RecordError::None) {
      savedByUser_ = true;
      RememberSaveFolder(choices_, Utf8(path.parent_path().wstring()));
    }
    const SaveMessage message = SaveResultMessage(result);
    ShowMessageBox(message.text, message.caption);
  }

  static inline MainDialog* keysDialog_ = nullptr;
  HINSTANCE instance_;
  WindowSystem& system_;
  HWND dialog_ = nullptr;
  HWND recordPanel_ = nullptr;
  HWND battlePanel_ = nullptr;
  HWND playPanel_ = nullptr;
  RunSession session_;
  // Saves every game of a run as it goes; replaced at each start.
  std::unique_ptr<GameArchive> archive_;
  RowWindowMap rowWindows_;
  IniChoiceStore choices_;
  int runMode_ = 0;
  bool runActive_ = false;
  bool closing_ = false;
  bool savedByUser_ = false;  // the last run's game was saved with Save
  bool ranOnce_ = false;
  std::array<WatchTracker, kRunWindows> watchSlots_;
  // The game of games_ that the panel shows; -1 for the current one.
  int shownIndex_ = -1;
  FollowedGame shownGame_;
  std::optional<MoveNotation> shownNotation_;
  BoardDiagram shownDiagram_;
  std::mutex gamesMutex_;  // guards games_, relayWaits_ and the engines' words below
  std::vector<FollowedGame> games_;
  std::array<RelayWait, kRunWindows> relayWaits_{};
  std::string engineFailure_;  // how the engine failed in play mode
  std::string engineText_;     // the play panel's engine line: its name and protocol, or failure
  // The analysis engine's last word: the game and ply it is about, and its text.
  struct ShownAnalysis {
    std::uint32_t gameNumber = 0;
    std::size_t plies = 0;
    std::string text;
  };
  std::optional<ShownAnalysis> analysis_;
  AnalysisComments comments_;  // the run's analyses, kept for the PGN
};

}  // namespace

int RunMainDialog(HINSTANCE instance, WindowSystem& system) {
  MainDialog dialog(instance, system);
  return dialog.Run();
}

}  // namespace pellinor::win32
