// The main dialog: the window list, the two mode panels, Start and Stop, and the run session with
// the two board watchers that every run works on. Start hands the session a RunConfig read from the
// panels; the run thread posts its end to the dialog and never waits for the GUI thread.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "following/board_watcher.h"
#include "modes/game_archive.h"
#include "modes/run_session.h"
#include "platform/paths.h"
#include "records/xqf_writer.h"
#include "ui/common/dialog_ids.h"
#include "ui/common/dialog_logic.h"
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

// The run session's end, posted to the dialog from the run thread.
constexpr UINT kRunEndedMessage = WM_APP + 1;

class MainDialog : private RunListener {
 public:
  MainDialog(HINSTANCE instance, WindowSystem& system)
      : instance_(instance), system_(system), session_(system) {}

  // Whatever ended the dialog, no run outlives the watchers. The dialog window is gone by now,
  // so the run thread's posts to it fail at once.
  ~MainDialog() { session_.Close(); }

  int Run() {
    return static_cast<int>(DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_MAIN), nullptr, Proc,
                                            reinterpret_cast<LPARAM>(this)));
  }

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* self = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    if (message == WM_INITDIALOG) self->dialog_ = dialog;
    return self->Handle(message, wParam, lParam);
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
        for (int id : {IDC_GAME_SCHEME, IDC_LIVE_SCHEME, IDC_A_SCHEME, IDC_B_SCHEME})
          FillSchemeCombo(panel, id);
        return TRUE;
      case WM_COMMAND:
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
          case IDC_IGNORE_LIVE:
            UpdateLiveWindowControls(panel);
            return TRUE;
        }
        break;
    }
    return FALSE;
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
        Close();
        return TRUE;
      case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam));
      case WM_NOTIFY:
        if (IsKeyColumnTrack(reinterpret_cast<const NMHDR*>(lParam))) {
          SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
          return TRUE;
        }
        return FALSE;
      case WM_PICK_GAME_WINDOW:
      case WM_PICK_LIVE_WINDOW:
      case WM_PICK_WINDOW_A:
      case WM_PICK_WINDOW_B:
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
      case IDCANCEL:
        Close();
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
    for (const char* mode : {kRecordModeText, kBattleModeText}) {
      const std::wstring text = Wide(mode);
      SendDlgItemMessageW(dialog_, IDC_RUN_MODE, CB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(text.c_str()));
    }
    LayoutControls();
    SendDlgItemMessageW(dialog_, IDC_RUN_MODE, CB_SETCURSEL, 0, 0);
    // Save becomes usable when a run has ended.
    EnableControl(dialog_, IDC_SAVE_RECORD, false);
    RefreshWindowList();
  }

  void LayoutControls() {
    if (dialog_ == nullptr || recordPanel_ == nullptr || battlePanel_ == nullptr) return;
    RECT client;
    GetClientRect(dialog_, &client);
    HWND active = runMode_ == 0 ? recordPanel_ : battlePanel_;
    HWND other = runMode_ == 0 ? battlePanel_ : recordPanel_;
    for (const ControlPlace& place :
         MainDialogLayout(client.left, client.top, client.right, client.bottom)) {
      HWND control = place.id == kActivePanel ? active : GetDlgItem(dialog_, place.id);
      if (control != nullptr)
        MoveWindow(control, place.x, place.y, place.width, place.height, TRUE);
    }
    EnableWindow(active, TRUE);
    ShowWindow(active, SW_SHOW);
    EnableWindow(other, FALSE);
    ShowWindow(other, SW_HIDE);
  }

  void OnModeChange() {
    const auto index = SendDlgItemMessageW(dialog_, IDC_RUN_MODE, CB_GETCURSEL, 0, 0);
    if (index != 0 && index != 1) return;
    runMode_ = static_cast<int>(index);
    LayoutControls();
    HWND panel = runMode_ == 0 ? recordPanel_ : battlePanel_;
    const TitleLabels labels = TitleLabelsOf(runMode_);
    SetControlText(panel, labels.first, ShownWindowTitle(system_, session_.watcher(0).window()));
    SetControlText(panel, labels.second, ShownWindowTitle(system_, session_.watcher(1).window()));
  }

  void RefreshWindowList() {
    if (runActive_) return;
    session_.DetachAll();
    RefreshWindowRows(system_, GetDlgItem(dialog_, IDC_WINDOW_LIST), rowWindows_);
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
    SetControlText(target->mode == 0 ? recordPanel_ : battlePanel_, target->label,
                   ShownWindowTitle(system_, window));
  }

  void OnStart() {
    if (runActive_) return;
    const RunConfig config = ChosenRun();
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
    archive_ = std::move(archive);
    {
      std::lock_guard lock(gamesMutex_);
      games_.assign(1, FollowedGame{});
    }
    BeginRun();
  }

  void OnStop() { session_.Stop(); }

  // The run the panels describe.
  RunConfig ChosenRun() {
    RunConfig config;
    config.mode = runMode_ == 0 ? RunMode::Record : RunMode::Battle;
    for (int i = 0; i < kRunWindows; ++i) config.windows[i].window = session_.watcher(i).window();
    if (config.mode == RunMode::Record) {
      config.windows[0].scheme = SchemeName(recordPanel_, IDC_GAME_SCHEME);
      config.windows[1].scheme = SchemeName(recordPanel_, IDC_LIVE_SCHEME);
      config.ignoreLive = IsDlgButtonChecked(recordPanel_, IDC_IGNORE_LIVE) == BST_CHECKED;
    } else {
      config.windows[0].scheme = SchemeName(battlePanel_, IDC_A_SCHEME);
      config.windows[1].scheme = SchemeName(battlePanel_, IDC_B_SCHEME);
      config.windows[0].side = ChosenSide(IDC_A_SIDE);
      config.windows[1].side = ChosenSide(IDC_B_SIDE);
    }
    return config;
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
    MoveRecorded(window, game, 0);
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
    if (tell) ShowMessageBox(RunEndedText(session_.config().mode), kNoticeCaption);
    EndRun();
    runActive_ = false;
  }

  void EnablePanels(bool enable) {
    for (int id : kRecordPanelControls) EnableControl(recordPanel_, id, enable);
    if (enable) UpdateLiveWindowControls(recordPanel_);
    for (int id : kBattlePanelControls) EnableControl(battlePanel_, id, enable);
  }

  void BeginRun() {
    EnablePanels(false);
    for (int id : kRunLockedControls) EnableControl(dialog_, id, false);
  }

  void EndRun() {
    EnablePanels(true);
    for (int id : kRunLockedControls) EnableControl(dialog_, id, true);
    OnModeChange();
  }

  // Exit, the close box and Esc: a run still going is stopped as Stop does, and its thread ended.
  void Close() {
    closing_ = true;
    session_.Close();
    FinishRun(false);
    EndDialog(dialog_, IDCANCEL);
  }

  void OnStudy() {
    RunStudyDialog(instance_, dialog_, system_);
    for (int id : {IDC_GAME_SCHEME, IDC_LIVE_SCHEME}) FillSchemeCombo(recordPanel_, id);
    for (int id : {IDC_A_SCHEME, IDC_B_SCHEME}) FillSchemeCombo(battlePanel_, id);
  }

  void OnHelp() {
    const std::wstring file = (ExecutableDir() / L"ReadMe.html").wstring();
    ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

  void OnSaveRecord() {
    if (runActive_) return;
    std::wstring filter = Wide(kSaveFilter);
    filter += L'\0';
    filter += L"*.xqf";
    filter += L'\0';
    const std::wstring title = Wide(kSaveTitle);
    const std::wstring suffix = Wide(kSaveSuffix);
    std::wstring file = Wide(kSaveInitialName);
    file.resize(32768, L'\0');
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog_;
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrTitle = title.c_str();
    request.lpstrDefExt = suffix.c_str();
    request.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&request)) return;
    file.resize(file.find(L'\0'));
    FollowedGame game;
    {
      std::lock_guard lock(gamesMutex_);
      if (!games_.empty()) game = games_.back();
    }
    if (WriteXqfFile(game.startPosition, game.moves, std::filesystem::path(file)) ==
        RecordError::None)
      ShowMessageBox(kSavedText, kSavedCaption);
    else
      ShowMessageBox(kSaveFailedText, kSaveFailedCaption);
  }

  HINSTANCE instance_;
  WindowSystem& system_;
  HWND dialog_ = nullptr;
  HWND recordPanel_ = nullptr;
  HWND battlePanel_ = nullptr;
  RunSession session_;
  // Saves every game of a run as it goes; replaced at each start.
  std::unique_ptr<GameArchive> archive_;
  RowWindowMap rowWindows_;
  int runMode_ = 0;
  bool runActive_ = false;
  bool closing_ = false;
  std::mutex gamesMutex_;  // guards games_
  std::vector<FollowedGame> games_;
};

}  // namespace

int RunMainDialog(HINSTANCE instance, WindowSystem& system) {
  MainDialog dialog(instance, system);
  return dialog.Run();
}

}  // namespace pellinor::win32
