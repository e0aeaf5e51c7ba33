// Pellinor.exe under Wine, driven from outside as a user would drive it, by messages to its
// controls: the main dialog opens with its Chinese texts and the record panel; a window is picked
// from the list, the live window ignored, a run started, moves played on a test board, the run
// stopped, the game saved through the save dialog as the same XQF bytes the Linux build writes,
// and the program left by Exit.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "board/types.h"
#include "following/move_list.h"
#include "pellinor_version.h"
#include "platform/paths.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_system.h"
#include "rules/legal_moves.h"
#include "tests/support/scoped_data_folder.h"
#include "tests/win32/test_board_process.h"
#include "ui/common/dialog_game.h"
#include "ui/common/dialog_ids.h"
#include "ui/common/engine_texts.h"
#include "ui/common/play_panel.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kFileNameEdit = 0x480;   // edt1 of the common file dialogs
constexpr int kFileNameCombo = 0x47C;  // cmb13, the name box of newer ones

HWND ToHwnd(WindowHandle window) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A control's text, asked of the window itself (WM_GETTEXT is carried across processes).
std::string Text(HWND window) {
  if (window == nullptr) return "<none>";
  wchar_t text[512] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      5000, &length);
  return win32::Utf8FromWide(std::wstring(text, length));
}

struct FoundChild {
  int id;
  HWND window = nullptr;
};

BOOL CALLBACK FindChild(HWND window, LPARAM found) {
  auto* wanted = reinterpret_cast<FoundChild*>(found);
  if (GetDlgCtrlID(window) != wanted->id) return TRUE;
  wanted->window = window;
  return FALSE;
}

// The descendant of `top` with the control id, in the panels too.
HWND Control(HWND top, int id) {
  FoundChild found{id};
  EnumChildWindows(top, FindChild, reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// A top-level window of the process with the title, once it is there.
HWND WaitForWindow(WindowSystem& system, std::int64_t processId, const std::string& title) {
  HWND result = nullptr;
  Eventually([&] {
    for (WindowHandle window : system.TopLevelWindows()) {
      if (system.WindowProcessId(window) == processId && system.IsVisible(window) &&
          system.WindowTitle(window) == title) {
        result = ToHwnd(window);
        return true;
      }
    }
    return false;
  });
  return result;
}

// A message box of the process (class "#32770") whose text is one of the texts, or starts with one
// (a message followed by the reason); the text found.
HWND WaitForMessageBox(WindowSystem& system, std::int64_t processId,
                       const std::vector<std::string>& texts, std::string& shown) {
  HWND result = nullptr;
  Eventually([&] {
    for (WindowHandle window : system.TopLevelWindows()) {
      if (system.WindowProcessId(window) != processId || !system.IsVisible(window) ||
          system.WindowClass(window) != "#32770")
        continue;
      for (WindowHandle child : system.Descendants(window)) {
        const std::string text = Text(ToHwnd(child));
        const auto found = std::find_if(texts.begin(), texts.end(), [&](const std::string& start) {
          return text.compare(0, start.size(), start) == 0;
        });
        if (found != texts.end()) {
          shown = *found;
          result = ToHwnd(window);
          return true;
        }
      }
    }
    return false;
  });
  return result;
}

// The position a fresh capture of the window shows, read with the scheme.
BoardPosition Read(WindowSystem& system, WindowHandle window, const RecognitionScheme& scheme) {
  CapturedImage image;
  CaptureWindowImage(system, image, window, 0);
  CellTable table;
  LocateBoard(image, table);
  BoardPosition position;
  position.fill(-1);
  if (IsValidCellTable(table)) ReadPosition(table, image, scheme, position);
  return position;
}

void Click(HWND button) {
  DWORD_PTR ignored;
  SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

class Win32AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program runs from a folder of its own, so that its data folder beside it is the test's.
    app_ = fs::temp_directory_path() / ("pellinor-app-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(app_ / "data");
    fs::copy_file(ExecutableDir() / "Pellinor.exe", app_ / "Pellinor.exe",
                  fs::copy_options::overwrite_existing);
    SetDataFolder(app_ / "data");
  }
  void TearDown() override {
    SetDataFolder({});
    std::error_code ignored;
    fs::remove_all(app_, ignored);
  }

  std::string AppPath() const {
    const std::u8string path = (app_ / "Pellinor.exe").u8string();
    return std::string(path.begin(), path.end());
  }

  std::unique_ptr<WindowSystem> system_ = CreateWin32WindowSystem();
  fs::path app_;
};

TEST_F(Win32AppTest, MainDialogOpensWithItsChineseTextsAndTheRecordPanel) {
  test::ChildProcess app(AppPath(), {});
  ASSERT_TRUE(app.started());
  HWND dialog = WaitForWindow(*system_, app.processId(), "Pellinor");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(system_->WindowClass(reinterpret_cast<WindowHandle>(dialog)), "Pellinor_WndCls");
  using namespace main_id;
  const std::pair<int, const char*> texts[] = {
      {kRunModeLabel, "运行模式"},
      {kRunMode, "记谱模式"},
      {kSaveRecord, "保存棋谱"},
      {kRefresh, "刷新/重置"},
      {kStart, "开始"},
      {kStop, "停止"},
      {kExit, "退出"},
      {panel_id::kGameWindowTitle, "请选择一个窗口"},
      {panel_id::kLiveWindowTitle, "请选择一个窗口"},
      {panel_id::kIgnoreLiveWindow, "忽略"},
  };
  for (auto [id, text] : texts) EXPECT_EQ(Text(Control(dialog, id)), text) << id;

  // Save waits for a run; the record panel is shown and usable, the battle panel hidden.
  EXPECT_FALSE(IsWindowEnabled(Control(dialog, kSaveRecord)));
  EXPECT_TRUE(IsWindowEnabled(Control(dialog, kStart)));
  HWND recordPanel = GetParent(Control(dialog, panel_id::kPickGameWindow));
  HWND battlePanel = GetParent(Control(dialog, panel_id::kPickWindowA));
  EXPECT_TRUE(IsWindowVisible(recordPanel) && IsWindowEnabled(recordPanel));
  EXPECT_FALSE(IsWindowVisible(battlePanel) || IsWindowEnabled(battlePanel));
  for (int id : kRecordPanelControls) EXPECT_TRUE(IsWindowEnabled(Control(dialog, id))) << id;

  // The mode box switches the panels.
  SendMessageW(Control(dialog, kRunMode), CB_SETCURSEL, 1, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kRunMode, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Control(dialog, kRunMode)));
  EXPECT_TRUE(IsWindowVisible(battlePanel) && IsWindowEnabled(battlePanel));
  EXPECT_FALSE(IsWindowVisible(recordPanel));
  EXPECT_EQ(Text(Control(dialog, panel_id::kWindowASide)), "红方");

  Click(Control(dialog, kExit));
  EXPECT_TRUE(app.WaitForExit(10000));
}

// A record run through the dialog, from picking the window to saving the game.
TEST_F(Win32AppTest, RecordsAGameThroughTheDialogAndSavesIt) {
  // Without a maximise box a pick restores the board rather than maximising it under the dialog,
  // which under Wine would cover part of it.
  test::TestBoardProcess board(*system_, "对局棋盘",
                               {"--left", "900", "--top", "0", "--fixed-size"});
  ASSERT_NE(board.window(), 0u);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, board.window(), scheme, "对局方案").Learned());

  test::ChildProcess app(AppPath(), {});
  HWND dialog = WaitForWindow(*system_, app.processId(), "Pellinor");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(Control(dialog, panel_id::kGameWindowScheme)), "对局方案");

  // Pick the board's row: select rows from the keyboard until the pick shows its title.
  HWND list = Control(dialog, main_id::kWindowList);
  const auto rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  ASSERT_GE(rows, 1);
  bool picked = false;
  for (int row = 0; row < rows && !picked; ++row) {
    SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    for (int step = 0; step < row; ++step) SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    Click(Control(dialog, panel_id::kPickGameWindow));
    picked = Text(Control(dialog, panel_id::kGameWindowTitle)) == "对局棋盘";
  }
  ASSERT_TRUE(picked);

  // Ignoring the live window turns its controls off.
  Click(Control(dialog, panel_id::kIgnoreLiveWindow));
  for (int id : kLiveWindowControls) EXPECT_FALSE(IsWindowEnabled(Control(dialog, id))) << id;

  Click(Control(dialog, main_id::kStart));
  ASSERT_TRUE(Eventually([&] { return !IsWindowEnabled(Control(dialog, main_id::kStart)); }));
  std::this_thread::sleep_for(1s);  // the opening seen and settled
  const std::vector<MoveRecord> game = {
      {kRedCannon, 7, 1, 7, 4},
      {kBlackHorse, 0, 7, 2, 6},
      {kRedHorse, 9, 7, 7, 6},
      {kBlackRook, 0, 8, 0, 7},
  };
  for (const MoveRecord& move : game) {
    ASSERT_EQ(ReplayMove(*system_, board.window(), scheme.cells, move), 0);
    std::this_thread::sleep_for(1200ms);
  }
  Click(Control(dialog, main_id::kStop));

  // The driver's end message, then everything usable again.
  HWND ended = WaitForWindow(*system_, app.processId(), kNoticeCaption);
  ASSERT_NE(ended, nullptr);
  bool saysEnded = false;
  EnumChildWindows(
      ended,
      [](HWND child, LPARAM found) -> BOOL {
        if (Text(child) == kRecordEndedText) *reinterpret_cast<bool*>(found) = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&saysEnded));
  EXPECT_TRUE(saysEnded);
  PostMessageW(ended, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kSaveRecord)); }));
  for (int id : kLiveWindowControls) EXPECT_FALSE(IsWindowEnabled(Control(dialog, id))) << id;

  // Save through the save dialog.
  PostMessageW(Control(dialog, main_id::kSaveRecord), BM_CLICK, 0, 0);
  HWND save = WaitForWindow(*system_, app.processId(), kSaveTitle);
  ASSERT_NE(save, nullptr);
  const fs::path record = app_ / "对局.xqf";
  HWND name = Control(save, kFileNameEdit);
  if (name == nullptr) name = Control(save, kFileNameCombo);
  ASSERT_NE(name, nullptr);
  const std::wstring path = record.wstring();
  DWORD_PTR ignored;
  SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL,
                      5000, &ignored);
  PostMessageW(save, WM_COMMAND, IDOK, 0);
  HWND saved = WaitForWindow(*system_, app.processId(), kSavedCaption);
  ASSERT_NE(saved, nullptr);
  PostMessageW(saved, WM_COMMAND, IDOK, 0);

  std::ifstream written(record, std::ios::binary);
  std::ifstream expected(ExecutableDir() / "opening_moves.xqf", std::ios::binary);
  ASSERT_TRUE(written.good() && expected.good());
  const std::vector<char> actualBytes(std::istreambuf_iterator<char>(written), {});
  const std::vector<char> expectedBytes(std::istreambuf_iterator<char>(expected), {});
  EXPECT_EQ(actualBytes.size(), expectedBytes.size());
  const auto difference = std::mismatch(actualBytes.begin(), actualBytes.end(),
                                        expectedBytes.begin(), expectedBytes.end());
  EXPECT_TRUE(actualBytes == expectedBytes)
      << "first difference at byte " << (difference.first - actualBytes.begin());

  Click(Control(dialog, main_id::kExit));
  EXPECT_TRUE(app.WaitForExit(10000));
}

// Picks the list row whose window the pick button's label then names; false when none does.
bool PickRow(HWND dialog, int pickButton, int label, const std::string& title) {
  HWND list = Control(dialog, main_id::kWindowList);
  const auto rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    for (int step = 0; step < row; ++step) SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    Click(Control(dialog, pickButton));
    if (Text(Control(dialog, label)) == title) return true;
  }
  return false;
}

// A battle run through the dialog: red's moves on board A reach board B and black's on B reach
// A, with the schemes typed into the boxes and B's side set to black.
TEST_F(Win32AppTest, BattleRunRelaysBetweenTwoBoardsThroughTheDialog) {
  test::TestBoardProcess a(*system_, "甲棋盘",
                           {"--left", "900", "--top", "0", "--spacing", "40", "--fixed-size"});
  test::TestBoardProcess b(*system_, "乙棋盘",
                           {"--left", "900", "--top", "480", "--spacing", "40", "--fixed-size"});
  ASSERT_TRUE(a.window() && b.window());
  RecognitionScheme schemeA, schemeB;
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, a.window(), schemeA, "甲方案").Learned());
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, b.window(), schemeB, "乙方案").Learned());

  test::ChildProcess app(AppPath(), {});
  HWND dialog = WaitForWindow(*system_, app.processId(), "Pellinor");
  ASSERT_NE(dialog, nullptr);
  SendMessageW(Control(dialog, main_id::kRunMode), CB_SETCURSEL, 1, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(main_id::kRunMode, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Control(dialog, main_id::kRunMode)));
  ASSERT_TRUE(PickRow(dialog, panel_id::kPickWindowA, panel_id::kWindowATitle, "甲棋盘"));
  ASSERT_TRUE(PickRow(dialog, panel_id::kPickWindowB, panel_id::kWindowBTitle, "乙棋盘"));
  for (auto [id, name] : {std::pair{panel_id::kWindowAScheme, L"甲方案"},
                          std::pair{panel_id::kWindowBScheme, L"乙方案"}}) {
    DWORD_PTR ignored;
    SendMessageTimeoutW(Control(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name),
                        SMTO_NORMAL, 5000, &ignored);
  }
  SendMessageW(Control(dialog, panel_id::kWindowBSide), CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Text(Control(dialog, panel_id::kWindowBSide)), "黑方");

  Click(Control(dialog, main_id::kStart));
  ASSERT_TRUE(Eventually([&] { return !IsWindowEnabled(Control(dialog, main_id::kStart)); }));
  for (int id : kBattlePanelControls) EXPECT_FALSE(IsWindowEnabled(Control(dialog, id))) << id;
  std::this_thread::sleep_for(1s);
  const MoveRecord red{kRedCannon, 7, 1, 7, 4};
  const MoveRecord black{kBlackHorse, 0, 7, 2, 6};
  BoardPosition expected = OpeningPosition();
  for (const auto& [move, from, to, toScheme] :
       {std::tuple{red, a.window(), b.window(), &schemeB},
        std::tuple{black, b.window(), a.window(), &schemeA}}) {
    ASSERT_EQ(ReplayMove(*system_, from, (from == a.window() ? schemeA : schemeB).cells, move), 0);
    expected[CellIndex(move.toRow, move.toCol)] = move.piece;
    expected[CellIndex(move.fromRow, move.fromCol)] = kEmpty;
    EXPECT_TRUE(Eventually([&] { return Read(*system_, to, *toScheme) == expected; }))
        << "move of " << move.piece << " not relayed";
  }
  Click(Control(dialog, main_id::kStop));
  std::string shown;
  HWND ended = WaitForMessageBox(*system_, app.processId(), {kBattleEndedText}, shown);
  ASSERT_NE(ended, nullptr);
  PostMessageW(ended, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kStart)); }));
  for (int id : kBattlePanelControls) EXPECT_TRUE(IsWindowEnabled(Control(dialog, id))) << id;

  // The game was not saved: Exit asks first.
  PostMessageW(Control(dialog, main_id::kExit), BM_CLICK, 0, 0);
  HWND question = WaitForWindow(*system_, app.processId(), kQuitCaption);
  ASSERT_NE(question, nullptr);
  PostMessageW(question, WM_COMMAND, IDNO, 0);
  EXPECT_TRUE(app.WaitForExit(10000));
}

// The text of a list box's row, asked of the window itself.
std::string ListRow(HWND list, int row) {
  wchar_t text[512] = {};
  if (SendMessageW(list, LB_GETTEXTLEN, row, 0) >= 512) return "<long>";
  const auto length = SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
  return length < 0 ? "<none>" : win32::Utf8FromWide(std::wstring(text, length));
}

// Whether any message box or question of the process shows now.
bool AnyBoxShown(WindowSystem& system, std::int64_t processId, HWND dialog) {
  for (WindowHandle window : system.TopLevelWindows()) {
    if (system.WindowProcessId(window) == processId && system.IsVisible(window) &&
        ToHwnd(window) != dialog && system.WindowClass(window) == "#32770")
      return true;
  }
  return false;
}

// Closes a box by its button.
void Answer(HWND box, int button) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
  Eventually([&] { return !IsWindow(box); });
}

// Nothing a user does loses a game: Save with nothing says so, the game panel shows the game and
// where following stands, Esc during a run does nothing, closing during a run asks (取消 keeps the
// run), a start that fails after a game keeps it, and quitting with it unsaved asks again and
// names the automatic copy, which is there.
TEST_F(Win32AppTest, QuitAsksAndAFailedStartKeepsTheGame) {
  test::TestBoardProcess board(*system_, "对局棋盘",
                               {"--left", "900", "--top", "0", "--fixed-size"});
  ASSERT_NE(board.window(), 0u);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, board.window(), scheme, "对局方案").Learned());
  test::ChildProcess app(AppPath(), {});
  HWND dialog = WaitForWindow(*system_, app.processId(), "Pellinor");
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowEnabled(Control(dialog, main_id::kStop)));
  EXPECT_EQ(Text(Control(dialog, main_id::kCopyGame)), kCopyGameText);
  EXPECT_EQ(Text(Control(dialog, main_id::kNotation)), kChineseNotationText);

  // Save with nothing followed: said so, no file dialog.
  std::string shown;
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(main_id::kSaveRecord, BN_CLICKED), 0);
  HWND box = WaitForMessageBox(*system_, app.processId(), {kNothingToSaveText}, shown);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(system_->WindowTitle(reinterpret_cast<WindowHandle>(box)), kSaveFailedCaption);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(box); }));

  ASSERT_TRUE(PickRow(dialog, panel_id::kPickGameWindow, panel_id::kGameWindowTitle, "对局棋盘"));
  Click(Control(dialog, panel_id::kIgnoreLiveWindow));
  Click(Control(dialog, main_id::kStart));
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kStop)); }));
  std::this_thread::sleep_for(1s);
  for (const MoveRecord& move :
       {MoveRecord{kRedCannon, 7, 1, 7, 4}, MoveRecord{kBlackHorse, 0, 7, 2, 6}}) {
    ASSERT_EQ(ReplayMove(*system_, board.window(), scheme.cells, move), 0);
    std::this_thread::sleep_for(1200ms);
  }
  HWND moves = Control(dialog, main_id::kMoveList);
  EXPECT_TRUE(Eventually([&] { return ListRow(moves, 0) == "1. 炮八平五　马８进７"; }))
      << ListRow(moves, 0);
  EXPECT_EQ(Text(Control(dialog, main_id::kGameHeading)), "对局窗口的棋谱（红方走）");
  const std::string status = Text(Control(dialog, main_id::kFirstWatchStatus));
  EXPECT_EQ(status.rfind("对局窗口：跟踪中", 0), 0u) << status;
  EXPECT_NE(status.find("已记 2 着"), std::string::npos) << status;

  // Esc during a run: nothing, no question.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(AnyBoxShown(*system_, app.processId(), dialog));
  EXPECT_TRUE(IsWindowEnabled(Control(dialog, main_id::kStop)));

  // The close box during the run asks; 取消 keeps the run.
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  HWND question = WaitForWindow(*system_, app.processId(), kQuitCaption);
  ASSERT_NE(question, nullptr);
  const std::string asked = Text(GetDlgItem(question, 1051));
  EXPECT_EQ(asked.rfind(kQuitDuringRunText, 0), 0u) << asked;
  EXPECT_NE(asked.find(".xqf"), std::string::npos) << asked;
  EXPECT_EQ(Text(GetDlgItem(question, IDYES)), "保存(&S)");
  EXPECT_EQ(Text(GetDlgItem(question, IDNO)), "不保存(&N)");
  EXPECT_EQ(Text(GetDlgItem(question, IDCANCEL)), "取消");
  Answer(question, IDCANCEL);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowEnabled(Control(dialog, main_id::kStop)));

  Click(Control(dialog, main_id::kStop));
  box = WaitForMessageBox(*system_, app.processId(), {kRecordEndedText}, shown);
  ASSERT_NE(box, nullptr);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kStart)); }));
  EXPECT_FALSE(IsWindowEnabled(Control(dialog, main_id::kStop)));

  // A start that fails (the live window is wanted again but none was picked) keeps the game.
  Click(Control(dialog, panel_id::kIgnoreLiveWindow));
  PostMessageW(Control(dialog, main_id::kStart), BM_CLICK, 0, 0);
  box = WaitForMessageBox(*system_, app.processId(), {kChooseWindowText}, shown);
  ASSERT_NE(box, nullptr);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(box); }));
  EXPECT_EQ(ListRow(moves, 0), "1. 炮八平五　马８进７");
  EXPECT_TRUE(IsWindowEnabled(Control(dialog, main_id::kSaveRecord)));

  // Exit with the game unsaved asks again; 不保存 quits, and the automatic copy is there.
  PostMessageW(Control(dialog, main_id::kExit), BM_CLICK, 0, 0);
  question = WaitForWindow(*system_, app.processId(), kQuitCaption);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(Text(GetDlgItem(question, 1051)).rfind(kQuitUnsavedText, 0), 0u);
  Answer(question, IDNO);
  EXPECT_TRUE(app.WaitForExit(10000));
  bool archived = false;
  for (const auto& entry : fs::directory_iterator(app_ / "data" / fs::path(u8"棋谱")))
    archived = archived || entry.path().extension() == ".xqf";
  EXPECT_TRUE(archived);
}

// The choices of a start come back after a restart (from Pellinor.ini beside the data folder);
// battle sides that are equal are refused.
TEST_F(Win32AppTest, RemembersChoicesAcrossARestartAndRefusesEqualSides) {
  test::TestBoardProcess a(*system_, "甲棋盘",
                           {"--left", "900", "--top", "0", "--spacing", "40", "--fixed-size"});
  test::TestBoardProcess b(*system_, "乙棋盘",
                           {"--left", "900", "--top", "480", "--spacing", "40", "--fixed-size"});
  ASSERT_TRUE(a.window() && b.window());
  RecognitionScheme schemeA, schemeB;
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, a.window(), schemeA, "甲方案").Learned());
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, b.window(), schemeB, "乙方案").Learned());
  {
    test::ChildProcess app(AppPath(), {});
    HWND dialog = WaitForWindow(*system_, app.processId(), "Pellinor");
    ASSERT_NE(dialog, nullptr);
    SendMessageW(Control(dialog, main_id::kRunMode), CB_SETCURSEL, 1, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(main_id::kRunMode, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Control(dialog, main_id::kRunMode)));
    ASSERT_TRUE(PickRow(dialog, panel_id::kPickWindowA, panel_id::kWindowATitle, "甲棋盘"));
    ASSERT_TRUE(PickRow(dialog, panel_id::kPickWindowB, panel_id::kWindowBTitle, "乙棋盘"));
    for (auto [id, name] : {std::pair{panel_id::kWindowAScheme, L"甲方案"},
                            std::pair{panel_id::kWindowBScheme, L"乙方案"}}) {
      SendMessageW(Control(dialog, id), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(name));
    }
    // Both red: refused, nothing started.
    SendMessageW(Control(dialog, panel_id::kWindowBSide), CB_SETCURSEL, 0, 0);
    std::string shown;
    PostMessageW(Control(dialog, main_id::kStart), BM_CLICK, 0, 0);
    HWND box = WaitForMessageBox(*system_, app.processId(), {"甲窗口和乙窗口选了同一方"}, shown);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Eventually([&] { return !IsWindow(box); }));
    EXPECT_TRUE(IsWindowEnabled(Control(dialog, main_id::kStart)));

    SendMessageW(Control(dialog, panel_id::kWindowASide), CB_SETCURSEL, 1, 0);
    SendMessageW(Control(dialog, main_id::kNotation), CB_SETCURSEL, 1, 0);
    Click(Control(dialog, main_id::kStart));
    ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kStop)); }));
    Click(Control(dialog, main_id::kStop));
    box = WaitForMessageBox(*system_, app.processId(), {kBattleEndedText}, shown);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kExit)); }));
    SetWindowPos(dialog, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Click(Control(dialog, main_id::kExit));
    ASSERT_TRUE(app.WaitForExit(10000));
  }
  EXPECT_TRUE(fs::is_regular_file(app_ / "Pellinor.ini"));

  test::ChildProcess app(AppPath(), {});
  HWND dialog = WaitForWindow(*system_, app.processId(), "Pellinor");
  ASSERT_NE(dialog, nullptr);
  const std::pair<int, std::string> expected[] = {
      {main_id::kRunMode, kBattleModeText}, {main_id::kNotation, kIccsNotationText},
      {panel_id::kWindowATitle, "甲棋盘"},  {panel_id::kWindowBTitle, "乙棋盘"},
      {panel_id::kWindowAScheme, "甲方案"}, {panel_id::kWindowBScheme, "乙方案"},
      {panel_id::kWindowASide, "黑方"},     {panel_id::kWindowBSide, "红方"},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(Text(Control(dialog, id)), text) << id;
  RECT frame;
  GetWindowRect(dialog, &frame);
  EXPECT_EQ(frame.left, 40);
  EXPECT_EQ(frame.top, 30);
  Click(Control(dialog, main_id::kExit));
  EXPECT_TRUE(app.WaitForExit(10000));
}

// How many pixels of the colour the control shows now, in a capture of the whole dialog.
int PixelsOfColour(WindowSystem& system, HWND dialog, HWND control, COLORREF colour) {
  CapturedImage image;
  if (!CaptureWindowImage(system, image, reinterpret_cast<WindowHandle>(dialog), 0)) return -1;
  RECT frame{}, area{};
  GetWindowRect(dialog, &frame);
  GetWindowRect(control, &area);
  int count = 0;
  for (long y = area.top - frame.top; y < area.bottom - frame.top; ++y) {
    for (long x = area.left - frame.left; x < area.right - frame.left; ++x) {
      if (!image.Contains(x, y + 1)) continue;
      const std::uint8_t* pixel =
          image.pixels.data() + y * image.Stride() + x * static_cast<long>(kBytesPerPixel);
      count += pixel[2] == GetRValue(colour) && pixel[1] == GetGValue(colour) &&
               pixel[0] == GetBValue(colour);
    }
  }
  return count;
}

// Sets a control's text from outside, as typing would leave it.
void SetText(HWND control, const std::wstring& text) {
  DWORD_PTR ignored;
  SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL,
                      5000, &ignored);
}

// Play mode through the dialog: the test engine (built for Windows) plays red on a test board
// picked in the play panel, with a depth and options, and analyses every position too; its moves
// are clicked there, black's replies are clicked by the test. A bad option line is refused in a
// message box with Chinese buttons; the panel shows the engine's protocol and the analysis; the
// game saved as PGN keeps the analyses as comments; the engine's boxes come back after a restart.
TEST_F(Win32AppTest, PlayPanelRunsTheTestEngineOnABoard) {
  test::TestBoardProcess board(*system_, "对弈棋盘",
                               {"--left", "900", "--top", "0", "--fixed-size"});
  ASSERT_NE(board.window(), 0u);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, board.window(), scheme, "对弈方案").Learned());
  // The engines write what they read here (Pellinor.exe and the engines inherit it).
  const fs::path engineLog = app_ / "engine.log";
  SetEnvironmentVariableW(L"PELLINOR_TEST_ENGINE_LOG", engineLog.wstring().c_str());
  test::ChildProcess app(AppPath(), {});
  SetEnvironmentVariableW(L"PELLINOR_TEST_ENGINE_LOG", nullptr);
  HWND dialog = WaitForWindow(*system_, app.processId(), "Pellinor");
  ASSERT_NE(dialog, nullptr);
  SendMessageW(Control(dialog, main_id::kRunMode), CB_SETCURSEL, 2, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(main_id::kRunMode, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Control(dialog, main_id::kRunMode)));
  HWND playPanel = GetParent(Control(dialog, play_id::kPickPlayWindow));
  ASSERT_TRUE(IsWindowVisible(playPanel));
  ASSERT_TRUE(PickRow(dialog, play_id::kPickPlayWindow, play_id::kPlayWindowTitle, "对弈棋盘"));
  EXPECT_EQ(Text(Control(dialog, play_id::kPlayWindowScheme)), "对弈方案");
  EXPECT_EQ(Text(Control(dialog, play_id::kEngineSide)), "红方");
  const std::wstring engine = (ExecutableDir() / "test-engine.exe").wstring();
  SetText(Control(dialog, play_id::kEnginePath), engine);
  SetText(Control(dialog, play_id::kMoveTime), L"100");
  SetText(Control(dialog, play_id::kDepth), L"3");
  SetText(Control(dialog, analysis_id::kAnalysisPath), engine);
  SendMessageW(Control(dialog, analysis_id::kUseAnalysis), BM_SETCHECK, BST_CHECKED, 0);
  ASSERT_EQ(SendMessageW(Control(dialog, analysis_id::kUseAnalysis), BM_GETCHECK, 0, 0),
            BST_CHECKED);
  EXPECT_EQ(Text(Control(dialog, play_id::kEngineProtocol)), kEngineNotStartedText);
  // The board diagram: no game yet, so no piece and no move marked.
  constexpr COLORREF kMarkColour = RGB(0x20, 0x70, 0xd0);
  constexpr COLORREF kRedInk = RGB(0xc0, 0x1c, 0x1c);
  HWND diagram = Control(dialog, analysis_id::kBoardDiagram);
  ASSERT_NE(diagram, nullptr);
  EXPECT_EQ(PixelsOfColour(*system_, dialog, diagram, kMarkColour), 0);
  EXPECT_EQ(PixelsOfColour(*system_, dialog, diagram, kRedInk), 0);

  // An option line that is none: refused before anything starts, in Chinese to the buttons.
  SetText(Control(dialog, play_id::kEngineOptions), L"hashsize=8\r\nthreads");
  std::string shown;
  PostMessageW(Control(dialog, main_id::kStart), BM_CLICK, 0, 0);
  HWND refused = WaitForMessageBox(*system_, app.processId(), {"引擎选项第 2 行写法不对"}, shown);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(Text(GetDlgItem(refused, IDOK)), "确定");
  PostMessageW(refused, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(refused); }));
  EXPECT_FALSE(IsWindowEnabled(Control(dialog, main_id::kStop)));
  SetText(Control(dialog, play_id::kEngineOptions), L"hashsize=8\r\nthreads=1");
  Click(Control(dialog, main_id::kStart));
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kStop)); }));
  for (int id : {play_id::kEnginePath, play_id::kPickPlayWindow})
    EXPECT_FALSE(IsWindowEnabled(Control(dialog, id))) << id;

  // Each engine move is found among red's legal moves by the board it leaves; black replies.
  GamePosition position;
  for (int round = 0; round < 4; ++round) {
    std::optional<MoveRecord> red;
    ASSERT_TRUE(Eventually(
        [&] {
          const BoardPosition shown = Read(*system_, board.window(), scheme);
          for (const MoveRecord& move : LegalMoves(position))
            if (ApplyMove(position, move).board == shown) red = move;
          return red.has_value();
        },
        20s))
        << "no legal engine move in round " << round << ": "
        << Text(Control(dialog, main_id::kFirstWatchStatus)) << " / "
        << Text(Control(dialog, play_id::kEngineProtocol)) << " / "
        << Text(Control(dialog, analysis_id::kAnalysisLine));
    position = ApplyMove(position, *red);
    const std::vector<MoveRecord> replies = LegalMoves(position);
    ASSERT_FALSE(replies.empty());
    const MoveRecord& reply = replies[(round * 5) % replies.size()];
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(ReplayMove(*system_, board.window(), scheme.cells, reply), 0);
    position = ApplyMove(position, reply);
  }
  HWND moves = Control(dialog, main_id::kMoveList);
  EXPECT_TRUE(Eventually([&] { return ListRow(moves, 3).rfind("4. ", 0) == 0; }))
      << ListRow(moves, 3);
  // The diagram shows the pieces and boxes the last move's two cells.
  EXPECT_TRUE(Eventually([&] {
    return PixelsOfColour(*system_, dialog, diagram, kMarkColour) > 40;
  })) << PixelsOfColour(*system_, dialog, diagram, kMarkColour);
  EXPECT_GT(PixelsOfColour(*system_, dialog, diagram, kRedInk), 100);
  const std::string protocol = Text(Control(dialog, play_id::kEngineProtocol));
  EXPECT_EQ(protocol, "引擎：Pellinor test engine（UCCI 协议）");
  EXPECT_EQ(Text(Control(dialog, main_id::kSecondWatchStatus)), protocol);
  EXPECT_TRUE(Eventually([&] {
    return Text(Control(dialog, analysis_id::kAnalysisLine)).find("着后：评分 ") !=
           std::string::npos;
  })) << Text(Control(dialog, analysis_id::kAnalysisLine));
  Click(Control(dialog, main_id::kStop));
  HWND ended = WaitForMessageBox(*system_, app.processId(), {"对弈结束！"}, shown);
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(Text(GetDlgItem(ended, IDOK)), "确定");
  PostMessageW(ended, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kExit)); }));
  EXPECT_EQ(Text(Control(dialog, main_id::kGameHeading)).rfind("对局窗口的棋谱", 0), 0u);

  std::ifstream logged(engineLog, std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(logged)), {});
  EXPECT_NE(log.find("setoption hashsize 8"), std::string::npos) << log;

  // Saved as PGN (the typed extension says so): the analyses follow their moves as comments.
  PostMessageW(Control(dialog, main_id::kSaveRecord), BM_CLICK, 0, 0);
  HWND save = WaitForWindow(*system_, app.processId(), kSaveTitle);
  ASSERT_NE(save, nullptr);
  HWND name = Control(save, kFileNameEdit);
  if (name == nullptr) name = Control(save, kFileNameCombo);
  ASSERT_NE(name, nullptr);
  const fs::path record = app_ / "对弈.pgn";
  SetText(name, record.wstring());
  PostMessageW(save, WM_COMMAND, IDOK, 0);
  HWND saved = WaitForWindow(*system_, app.processId(), kSavedCaption);
  ASSERT_NE(saved, nullptr);
  PostMessageW(saved, WM_COMMAND, IDOK, 0);
  std::ifstream written(record, std::ios::binary);
  const std::string pgn((std::istreambuf_iterator<char>(written)), {});
  EXPECT_NE(pgn.find("[Variant \"xiangqi\"]"), std::string::npos) << pgn;
  std::size_t comments = 0;
  for (std::size_t at = pgn.find(" depth 2 "); at != std::string::npos;
       at = pgn.find(" depth 2 ", at + 1))
    ++comments;
  EXPECT_GE(comments, 6u) << pgn;
  ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(Control(dialog, main_id::kExit)); }));
  Click(Control(dialog, main_id::kExit));
  ASSERT_TRUE(app.WaitForExit(10000));

  // The engine's boxes and the analysis engine come back after a restart.
  test::ChildProcess again(AppPath(), {});
  dialog = WaitForWindow(*system_, again.processId(), "Pellinor");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(Control(dialog, main_id::kRunMode)), kPlayModeText);
  const std::pair<int, std::string> expected[] = {
      {play_id::kEnginePath, win32::Utf8FromWide(engine)},
      {play_id::kMoveTime, "100"},
      {play_id::kDepth, "3"},
      {play_id::kEngineOptions, "hashsize=8\r\nthreads=1"},
      {analysis_id::kAnalysisPath, win32::Utf8FromWide(engine)},
      {play_id::kEngineSide, "红方"},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(Text(Control(dialog, id)), text) << id;
  EXPECT_EQ(SendMessageW(Control(dialog, analysis_id::kUseAnalysis), BM_GETCHECK, 0, 0),
            BST_CHECKED);
  Click(Control(dialog, main_id::kExit));
  EXPECT_TRUE(again.WaitForExit(10000));
}

// The study dialog learns a scheme from the board picked in its list, the mode panels list it
// afterwards, and the about box shows its lines.
TEST_F(Win32AppTest, StudyDialogLearnsASchemeThatThePanelsThenOfferAndTheAboutBoxShows) {
  test::TestBoardProcess board(*system_, "学习棋盘",
                               {"--left", "900", "--top", "0", "--fixed-size"});
  ASSERT_NE(board.window(), 0u);
  test::ChildProcess app(AppPath(), {});
  HWND dialog = WaitForWindow(*system_, app.processId(), "Pellinor");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(Control(dialog, panel_id::kGameWindowScheme)), "");

  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(main_id::kStudyCommand, 0), 0);
  HWND study = WaitForWindow(*system_, app.processId(), "好好学习，天天向上！");
  ASSERT_NE(study, nullptr);
  EXPECT_EQ(system_->WindowClass(reinterpret_cast<WindowHandle>(study)), "Pellinor_WndCls");
  EXPECT_EQ(Text(Control(study, study_id::kLearn)), "学习并保存方案");
  EXPECT_EQ(Text(Control(study, study_id::kClose)), "关闭");
  EXPECT_EQ(Text(Control(study, study_id::kRefresh)), "刷新/重置");

  // Nothing selected yet: the selection is asked for first.
  std::string shown;
  PostMessageW(Control(study, study_id::kLearn), BM_CLICK, 0, 0);
  HWND box = WaitForMessageBox(*system_, app.processId(), {kStudyNoWindowText}, shown);
  ASSERT_NE(box, nullptr);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(box); }));

  // Try the rows until the board's one learns.
  HWND list = Control(study, study_id::kWindowList);
  const auto rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  bool learned = false;
  for (int row = 0; row < rows && !learned; ++row) {
    SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    for (int step = 0; step < row; ++step) SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    const std::wstring name = L"学习方案";
    DWORD_PTR ignored;
    SendMessageTimeoutW(Control(study, study_id::kSchemeName), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(name.c_str()), SMTO_NORMAL, 5000, &ignored);
    PostMessageW(Control(study, study_id::kLearn), BM_CLICK, 0, 0);
    box =
        WaitForMessageBox(*system_, app.processId(), {kStudyLearnedText, kStudyFailedText}, shown);
    ASSERT_NE(box, nullptr);
    learned = shown == kStudyLearnedText;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Eventually([&] { return !IsWindow(box); }));
  }
  EXPECT_TRUE(learned);
  EXPECT_TRUE(fs::is_regular_file(app_ / "data" / fs::path(u8"学习方案")));
  PostMessageW(study, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(study); }));
  for (int id : {panel_id::kGameWindowScheme, panel_id::kLiveWindowScheme, panel_id::kWindowAScheme,
                 panel_id::kWindowBScheme})
    EXPECT_EQ(Text(Control(dialog, id)), "学习方案") << id;

  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(main_id::kAboutCommand, 0), 0);
  HWND about = WaitForWindow(*system_, app.processId(), "关于...");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(Text(Control(about, about_id::kVersionLine)), kVersionLineText);
  EXPECT_EQ(Text(Control(about, about_id::kReleaseLine)),
            std::string(kReleaseLabel) + kPellinorVersion);
  EXPECT_EQ(Text(Control(about, about_id::kMakerLine)), kMakerText);
  EXPECT_EQ(Text(Control(about, about_id::kContactLink)), kContactText);
  EXPECT_EQ(Text(Control(about, about_id::kOk)), "确定");
  PostMessageW(about, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(Eventually([&] { return !IsWindow(about); }));

  Click(Control(dialog, main_id::kExit));
  EXPECT_TRUE(app.WaitForExit(10000));
}

}  // namespace
}  // namespace pellinor
