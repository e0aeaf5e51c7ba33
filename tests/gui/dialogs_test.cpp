// The dialogs on Qt's offscreen platform with the fake backend: start-up state, mode switch,
// panels, layout, scheme lists, picking, runs from the dialog, Save, the study dialog and the
// about box.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "pellinor_version.h"
#include "platform/paths.h"
#include "records/pgn_reader.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/board_renderer.h"
#include "tests/support/fake_board_program.h"
#include "tests/support/fake_board_window.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/watcher_test_access.h"
#include "ui/about_dlg.h"
#include "ui/board_diagram_widget.h"
#include "ui/common/engine_texts.h"
#include "ui/common/play_panel.h"
#include "ui/common/study_texts.h"
#include "ui/dialog_support.h"
#include "ui/mode_panels.h"
#include "ui/static_link.h"
#include "ui/study_dlg.h"
#include "ui/vexmoor_app.h"
#include "ui/vexmoor_dlg.h"

namespace pellinor {

// Writes the dialog's private game list directly, so tests can show games without running a
// capture.
struct DialogTestAccess {
  // Shows the games as a run that just ended would have left them, Save enabled.
  static void EndRunWith(CVexmoorDlg& dialog, std::vector<FollowedGame> games) {
    dialog.games_ = std::move(games);
    // Rebuilds the move list and the board diagram from games_; without it neither would show the
    // new games.
    dialog.RefreshGameView();
    // Save is enabled by hand, as the end of a run would leave it.
    DlgItem(&dialog, main_id::kSaveRecord)->setEnabled(true);
  }
};

namespace {

using test::BoxCatcher;
using test::WaitUntil;
using namespace main_id;
using namespace std::chrono_literals;
using namespace panel_id;

// Every test gets its own temporary folder named after the process and the test, with the data
// folder one level below it, and starts with no remembered settings.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("pellinor-dialogs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    // The data folder is a subfolder so that tests can put things in its parent, such as a file
    // standing in the way or a name that climbs out with "..".
    SetDataFolder(folder_ / "data");
    // Each test starts as a first start: nothing remembered from another.
    QSettings().clear();
  }
  void TearDown() override {
    SetDataFolder({});
    std::filesystem::remove_all(folder_);
  }

  // A program window showing a board in the opening position.
  WindowHandle AddBoardProgram(const std::string& title, bool maximizeBox = true) {
    // The board is drawn in the opening position at 100,50, and the handle of the top-level window
    // is kept.
    WindowHandle window =
        test::AddBoardWindow(system_, test::RenderBoard({}), 100, 50, {}, title).top;
    // The maximise box decides how picking or selecting the window brings it forward: maximised
    // with one, restored without.
    system_.Update(window, [&](FakeWindowSystem::Window& w) { w.maximizeBox = maximizeBox; });
    return window;
  }
  // A 400x300 window without a board; the class name lets a test add a window of the dialog's own
  // class, which the window list leaves out.
  WindowHandle AddPlainWindow(const std::string& title, const std::string& className = "Editor") {
    FakeWindowSystem::Window window;
    window.rect = {0, 0, 400, 300};
    window.title = title;
    window.className = className;
    return system_.AddWindow(window);
  }
  // A scheme learned from the renderer's opening board, under `name`.
  void SaveBoardScheme(const std::string& name) {
    // Learned straight from the rendered image, so no window or capture is needed; a failed learn
    // or save stops the test's set-up.
    RecognitionScheme scheme;
    ASSERT_TRUE(LearnSchemeFromImage(test::RenderBoard({}), scheme));
    ASSERT_EQ(SaveScheme(name, scheme), SchemeSaveError::None);
  }
  // Writes zeros of the given size, creating the data folder first; the scheme list judges files
  // by their size, so this alone makes a name listed or rejected.
  void WriteFile(const std::string& name, std::size_t bytes) {
    std::filesystem::create_directories(DataFolder());
    std::ofstream(DataFolder() / name, std::ios::binary) << std::string(bytes, '\0');
  }
  static QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  static QString LabelText(QWidget* dialog, int id) { return DlgItem<QLabel>(dialog, id)->text(); }
  // Sets both the current cell and the row selection.
  static void SelectRow(QTableWidget* list, int row) {
    list->setCurrentCell(row, 0);
    list->selectRow(row);
  }
  static void Click(QWidget* dialog, int id) { DlgItem<QAbstractButton>(dialog, id)->click(); }
  // Texts of every message box caught so far, in the order shown.
  std::vector<QString> BoxTexts() const {
    std::vector<QString> texts;
    for (const auto& box : catcher_.boxes) texts.push_back(box.text);
    return texts;
  }

  std::filesystem::path folder_;
  // The fake window system that every dialog and watcher in a test runs on; it counts captures and
  // open capture contexts.
  FakeWindowSystem system_;
  // Catches message boxes and modal dialogs instead of showing them: boxes keeps each box's text,
  // caption, owner flag and buttons, answer is the button a question gets, and onDialog runs on
  // each dialog opened.
  BoxCatcher catcher_;
};

// With settings cleared, the dialog opens in record mode with only that panel shown and enabled,
// Save and Stop disabled, and each window title showing the prompt to choose one.
TEST_F(DialogTest, StartUpState) {
  CVexmoorDlg dialog(system_);
  dialog.show();
  auto* mode = DlgItem<QComboBox>(&dialog, kRunMode);
  EXPECT_EQ(Items(mode), QStringList({Text("记谱模式"), Text("对战模式"), Text("对弈模式")}));
  EXPECT_EQ(mode->currentText(), Text("记谱模式"));
  EXPECT_EQ(dialog.runMode(), 0);
  EXPECT_TRUE(dialog.recordPanel()->isVisible());
  EXPECT_TRUE(dialog.recordPanel()->isEnabled());
  EXPECT_FALSE(dialog.battlePanel()->isVisible());
  EXPECT_FALSE(dialog.battlePanel()->isEnabled());
  EXPECT_FALSE(dialog.playPanel()->isVisible());
  EXPECT_FALSE(DlgItem<QCheckBox>(&dialog, analysis_id::kUseAnalysis)->isChecked());
  EXPECT_FALSE(DlgItem(&dialog, kSaveRecord)->isEnabled());
  for (int id : {kRunMode, kRefresh, kStart, kExit, kWindowList})
    EXPECT_TRUE(DlgItem(&dialog, id)->isEnabled()) << id;
  EXPECT_FALSE(DlgItem(&dialog, kStop)->isEnabled()) << "Stop only while a run is active";
  for (int id : {kGameWindowTitle, kLiveWindowTitle, kWindowATitle, kWindowBTitle})
    EXPECT_EQ(LabelText(&dialog, id), Text("请选择一个窗口"));
  // Window A defaults to red and B to black, and B's side box takes no typed text.
  EXPECT_EQ(DlgItem<QComboBox>(&dialog, kWindowASide)->currentText(), Text("红方"));
  EXPECT_EQ(DlgItem<QComboBox>(&dialog, kWindowBSide)->currentText(), Text("黑方"));
  EXPECT_FALSE(DlgItem<QComboBox>(&dialog, kWindowBSide)->isEditable());
  EXPECT_EQ(dialog.windowTitle(), "Pellinor");
  // No scheme yet: one line says what to do.
  EXPECT_TRUE(DlgItem(&dialog, kSchemeHint)->isVisible());
  EXPECT_EQ(LabelText(&dialog, kSchemeHint), Text(kNoSchemeHint));
  EXPECT_TRUE(dialog.moveList()->isVisible());
  EXPECT_EQ(dialog.moveList()->count(), 0);
  // Column 0 shows titles at 210 pixels; column 1 is hidden and holds each row's key.
  EXPECT_EQ(dialog.windowList()->horizontalHeaderItem(0)->text(), Text("选择窗口"));
  EXPECT_EQ(dialog.windowList()->columnWidth(0), 210);
  EXPECT_TRUE(dialog.windowList()->isColumnHidden(1));

  // The menu is flattened into top-level texts and item=data entries, where data is the command
  // number each item carries.
  QStringList menu;
  for (QAction* top : dialog.menuBar()->actions()) {
    menu << top->text();
    for (QAction* item : top->menu()->actions())
      menu << item->text() + "=" + item->data().toString();
  }
  EXPECT_EQ(menu, QStringList({Text("文件"), Text("学习...=32772"), Text("帮助"),
                               Text("帮助=32775"), Text("关于 Pellinor ...=32774")}));
}

// Qt's own texts (file dialogs, standard buttons) are Chinese.
TEST_F(DialogTest, QtsOwnTextsAreChinese) {
  // The translations must be installed before the translate calls, which look up Qt's own
  // contexts.
  ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), Text("取消"));
  EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), Text("文件夹"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), Text("查找范围："));
  EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "%1 bytes"), Text("%1 字节"));
}

TEST_F(DialogTest, DialogFontsAreSongStyleCjkFonts) {
  // QFontInfo reports the family the platform actually matched, so this checks the fonts found,
  // not only the names asked for.
  for (const DialogFont* font : {&kSongTi9, &kShellDlg8}) {
    QString family = QFontInfo(DialogQFont(*font)).family();
    EXPECT_TRUE(family == "AR PL UMing CN" || family == "Noto Serif CJK SC")
        << family.toStdString();
  }
}

// The watchers are bound to plain windows through the test access rather than by picking; the
// panel shown on a switch reads its titles from them.
TEST_F(DialogTest, ModeSwitchShowsTheWatchersTitlesInTheShownPanel) {
  WindowHandle game = AddPlainWindow("对局软件");
  WindowHandle live = AddPlainWindow("直播软件");
  CVexmoorDlg dialog(system_);
  dialog.show();
  BoardWatcherTestAccess::Bind(dialog.watcher(0), game);
  BoardWatcherTestAccess::Bind(dialog.watcher(1), live);

  // Index 1 is battle mode: its panel takes the place of the record panel, which is also disabled.
  DlgItem<QComboBox>(&dialog, kRunMode)->setCurrentIndex(1);
  EXPECT_EQ(dialog.runMode(), 1);
  EXPECT_TRUE(dialog.battlePanel()->isVisible());
  EXPECT_FALSE(dialog.recordPanel()->isVisible());
  EXPECT_FALSE(dialog.recordPanel()->isEnabled());
  EXPECT_EQ(LabelText(&dialog, kWindowATitle), Text("对局软件"));
  EXPECT_EQ(LabelText(&dialog, kWindowBTitle), Text("直播软件"));

  // The live window is gone before the switch back, so its label falls back to the prompt while
  // the game window's title still shows.
  system_.RemoveWindow(live);
  DlgItem<QComboBox>(&dialog, kRunMode)->setCurrentIndex(0);
  EXPECT_TRUE(dialog.recordPanel()->isVisible());
  EXPECT_EQ(LabelText(&dialog, kGameWindowTitle), Text("对局软件"));
  EXPECT_EQ(LabelText(&dialog, kLiveWindowTitle), Text("请选择一个窗口"));
  // The panel starts at 230,35 and leaves 240 pixels of width and 100 of height to the rest of the
  // client area.
  EXPECT_EQ(dialog.recordPanel()->geometry(), QRect(230, 35, dialog.clientArea()->width() - 240,
                                                    dialog.clientArea()->height() - 100));
}

TEST_F(DialogTest, IgnoreBoxEnablesAndDisablesTheLiveWindowControls) {
  CVexmoorDlg dialog(system_);
  dialog.show();
  CWndRecordCfgDlg* panel = dialog.recordPanel();
  auto* ignore = DlgItem<QCheckBox>(panel, kIgnoreLiveWindow);
  EXPECT_FALSE(ignore->isChecked());
  EXPECT_EQ(ignore->text(), Text("忽略"));
  // Checking the box disables the live window's pick button and scheme box; the game window's
  // controls stay enabled.
  QTest::mouseClick(ignore, Qt::LeftButton);
  EXPECT_FALSE(DlgItem(panel, kPickLiveWindow)->isEnabled());
  EXPECT_FALSE(DlgItem(panel, kLiveWindowScheme)->isEnabled());
  EXPECT_TRUE(DlgItem(panel, kPickGameWindow)->isEnabled());

  // After a run the live window's controls come back as the box demands.
  panel->EnableRecordPanel(false);
  for (int id :
       {kPickGameWindow, kPickLiveWindow, kGameWindowScheme, kLiveWindowScheme, kIgnoreLiveWindow})
    EXPECT_FALSE(DlgItem(panel, id)->isEnabled()) << id;
  // Enabling it again leaves the live window's controls off while the box is checked.
  panel->EnableRecordPanel(true);
  EXPECT_TRUE(DlgItem(panel, kIgnoreLiveWindow)->isEnabled());
  EXPECT_TRUE(DlgItem(panel, kGameWindowScheme)->isEnabled());
  EXPECT_FALSE(DlgItem(panel, kPickLiveWindow)->isEnabled());
  EXPECT_FALSE(DlgItem(panel, kLiveWindowScheme)->isEnabled());

  // Unchecking the box brings the live window's controls back.
  QTest::mouseClick(ignore, Qt::LeftButton);
  EXPECT_TRUE(DlgItem(panel, kPickLiveWindow)->isEnabled());
  EXPECT_TRUE(DlgItem(panel, kLiveWindowScheme)->isEnabled());
}

TEST_F(DialogTest, LayoutAtAClientWidthOf260PixelsPutsTheButtonsSideBySide) {
  CVexmoorDlg dialog(system_);
  // The client area is fixed and LayoutControls is called directly, so the geometry checked needs
  // no show.
  dialog.clientArea()->setFixedSize(260, 375);
  dialog.LayoutControls();
  // At 260 pixels the buttons, 80+60+60+60 = 260 wide, sit edge to edge at y 345, 30 above the
  // bottom.
  EXPECT_EQ(DlgItem(&dialog, kRefresh)->geometry(), QRect(0, 345, 80, 25));
  EXPECT_EQ(DlgItem(&dialog, kStart)->geometry(), QRect(80, 345, 60, 25));
  EXPECT_EQ(DlgItem(&dialog, kStop)->geometry(), QRect(140, 345, 60, 25));
  EXPECT_EQ(DlgItem(&dialog, kExit)->geometry(), QRect(200, 345, 60, 25));
  EXPECT_EQ(DlgItem(&dialog, kRunModeLabel)->geometry(), QRect(5, 10, 55, 25));
  EXPECT_EQ(DlgItem(&dialog, kRunMode)->geometry(), QRect(62, 10, 100, 25));
  // The window list is 220 wide from x 5 and 305 high, 70 less than the client area.
  EXPECT_EQ(DlgItem(&dialog, kWindowList)->geometry(), QRect(5, 35, 220, 305));
  // Save and the panel take what is left right of x 230, 260-240 = 20 pixels; Save sits at y 315
  // above the button row, and the panel is 375-100 = 275 high.
  EXPECT_EQ(DlgItem(&dialog, kSaveRecord)->geometry(), QRect(230, 315, 20, 25));
  EXPECT_EQ(dialog.recordPanel()->geometry(), QRect(230, 35, 20, 275));

  // Wider: five equal gaps (truncated) around the four buttons.
  dialog.clientArea()->setFixedSize(560, 375);
  dialog.LayoutControls();
  // 560-260 = 300 spare pixels make five gaps of 60: Refresh at 60, Start at 60+80+60 = 200, Stop
  // at 200+60+60 = 320, Exit at 440.
  EXPECT_EQ(DlgItem(&dialog, kRefresh)->x(), 60);
  EXPECT_EQ(DlgItem(&dialog, kStart)->x(), 200);
  EXPECT_EQ(DlgItem(&dialog, kStop)->x(), 320);
  EXPECT_EQ(DlgItem(&dialog, kExit)->x(), 440);
}

TEST_F(DialogTest, TheMoveListKeepsItsLastLineInView) {
  CVexmoorDlg dialog(system_);
  dialog.show();
  // Each round of four horse moves returns both horses home, so the same moves repeat from the
  // opening position.
  std::vector<MoveRecord> moves;
  for (int round = 0; round < 15; ++round) {
    moves.push_back({kRedHorse, 9, 7, 7, 6});
    moves.push_back({kBlackHorse, 0, 7, 2, 6});
    moves.push_back({kRedHorse, 7, 6, 9, 7});
    moves.push_back({kBlackHorse, 2, 6, 0, 7});
  }
  FollowedGame game;
  game.startPosition = GamePosition{}.board;
  // The list is rebuilt after each move, and its last line must lie inside the viewport every
  // time, not only at the end.
  for (const MoveRecord& move : moves) {
    game.moves.push_back(move);
    DialogTestAccess::EndRunWith(dialog, {game});
    QListWidget* list = dialog.moveList();
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    ASSERT_TRUE(list->viewport()->rect().contains(last)) << list->count();
  }
  // Two moves to a line: 60 moves give 30 lines, and the scroll bar has left the top.
  EXPECT_EQ(dialog.moveList()->count(), 30);
  EXPECT_GT(dialog.moveList()->verticalScrollBar()->value(), 0);
}

TEST_F(DialogTest, SchemeListsOfferOnlySchemeFilesInListingOrder) {
  // Only files of exactly kSchemeFileBytes count as schemes, with or without an extension; one
  // byte short or long, and a folder, are left out.
  WriteFile("zeta", kSchemeFileBytes);
  WriteFile("象棋 A.scheme", kSchemeFileBytes);
  WriteFile("short", kSchemeFileBytes - 1);
  WriteFile("long", kSchemeFileBytes + 1);
  std::filesystem::create_directories(DataFolder() / "folder");
  // The expected order comes from ListSchemes itself, so the boxes are checked to follow it
  // without assuming how it sorts.
  std::vector<std::string> listed = ListSchemes();
  QStringList expected;
  for (const std::string& name : listed) expected << FromUtf8(name);
  ASSERT_EQ(expected.size(), 2);

  CVexmoorDlg dialog(system_);
  // All four scheme boxes get the same list with the first entry selected.
  for (int id : {kGameWindowScheme, kLiveWindowScheme, kWindowAScheme, kWindowBScheme}) {
    auto* box = DlgItem<QComboBox>(&dialog, id);
    EXPECT_EQ(Items(box), expected) << id;
    EXPECT_EQ(box->currentIndex(), 0) << id;
  }
}

TEST_F(DialogTest, SchemeListsAreFilledAgainWhenTheStudyDialogCloses) {
  WriteFile("old", kSchemeFileBytes);
  CVexmoorDlg dialog(system_);
  // A typed text and an empty selection must both be replaced when the lists are filled again.
  DlgItem<QComboBox>(&dialog, kWindowAScheme)->setEditText(Text("typed"));
  DlgItem<QComboBox>(&dialog, kLiveWindowScheme)->setCurrentIndex(-1);
  bool studied = false;
  // Runs while the study dialog is open: it swaps the only scheme file for another and then
  // rejects, so the lists must be refilled even when study is cancelled.
  catcher_.onDialog = [&](QWidget* study) {
    studied = qobject_cast<CStudyDlg*>(study) != nullptr;
    EXPECT_EQ(study->windowTitle(), Text("好好学习，天天向上！"));
    WriteFile("new", kSchemeFileBytes);
    std::filesystem::remove(DataFolder() / "old");
    static_cast<QDialog*>(study)->reject();
  };
  dialog.OnStudy();
  EXPECT_TRUE(studied);
  for (int id : {kGameWindowScheme, kLiveWindowScheme, kWindowAScheme, kWindowBScheme}) {
    auto* box = DlgItem<QComboBox>(&dialog, id);
    EXPECT_EQ(Items(box), QStringList({"new"})) << id;
    EXPECT_EQ(box->currentText(), "new") << id;
  }
  // isVisibleTo is used because the dialog itself is never shown.
  EXPECT_FALSE(DlgItem(&dialog, kSchemeHint)->isVisibleTo(&dialog));
  // The last scheme gone: the hint is back.
  catcher_.onDialog = [&](QWidget* study) {
    std::filesystem::remove(DataFolder() / "new");
    static_cast<QDialog*>(study)->reject();
  };
  dialog.OnStudy();
  EXPECT_TRUE(DlgItem(&dialog, kSchemeHint)->isVisibleTo(&dialog));
}

TEST_F(DialogTest, WindowListKeysAndPicking) {
  WindowHandle first = AddBoardProgram("棋盘一");
  // A window of the dialog's own class is not listed, so four windows give three rows.
  AddPlainWindow("我们自己的对话框", "Pellinor_WndCls");
  WindowHandle second = AddBoardProgram("棋盘二", false);
  WindowHandle third = AddPlainWindow("没有棋盘");
  // The second window is maximised and has no maximise box, so picking it must restore it.
  system_.Update(second, [](auto& w) { w.maximized = true; });
  CVexmoorDlg dialog(system_);
  dialog.show();
  QTableWidget* list = dialog.windowList();
  ASSERT_EQ(list->rowCount(), 3);
  // Topmost first, each row's key in the hidden column.
  const WindowHandle order[] = {third, second, first};
  // The last window added is topmost, so the rows run third, second, first; the hidden column
  // holds the row number, and rowWindows maps it back to the handle.
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list->item(row, 1)->text(), QString::number(row));
    EXPECT_EQ(dialog.rowWindows().at(row), order[row]);
    // Each row shows its window's icon.
    EXPECT_FALSE(list->item(row, 0)->icon().isNull());
  }
  EXPECT_EQ(list->item(1, 0)->text(), Text("棋盘二"));

  // No selection: nothing happens.
  Click(dialog.recordPanel(), kPickGameWindow);
  // With no row selected, the pick changes nothing and shows no box.
  EXPECT_EQ(dialog.watcher(0).window(), 0u);
  EXPECT_TRUE(catcher_.boxes.empty());

  // The second row: restored (it has no maximise box), raised, attached, titled.
  SelectRow(list, 1);
  // Picking attaches the watcher both to the window and to the board found in it, raises the
  // window to the top and shows its title.
  Click(dialog.recordPanel(), kPickGameWindow);
  EXPECT_EQ(dialog.watcher(0).window(), second);
  EXPECT_EQ(dialog.watcher(0).boardWindow(), second);
  // Update is used here only to read the window's state back.
  system_.Update(second, [](auto& w) { EXPECT_FALSE(w.maximized); });
  EXPECT_EQ(system_.TopLevelWindows().front(), second);
  EXPECT_EQ(LabelText(dialog.recordPanel(), kGameWindowTitle), Text("棋盘二"));

  // A window with a maximise box is maximised.
  SelectRow(list, 2);
  Click(dialog.recordPanel(), kPickLiveWindow);
  // The first window has a maximise box, so picking it maximises it.
  EXPECT_EQ(dialog.watcher(1).window(), first);
  system_.Update(first, [](auto& w) { EXPECT_TRUE(w.maximized); });

  // A window without a board: the failure message, the title all the same.
  SelectRow(list, 0);
  // The plain window has no board: a failure box with no owner and only OK appears, yet the title
  // is shown and no board window is set.
  Click(dialog.recordPanel(), kPickLiveWindow);
  ASSERT_EQ(catcher_.boxes.size(), 1u);
  EXPECT_EQ(catcher_.boxes[0].text, Text("识别失败，请重试。"));
  EXPECT_EQ(catcher_.boxes[0].caption, Text("失败"));
  EXPECT_FALSE(catcher_.boxes[0].hasOwner);
  EXPECT_EQ(catcher_.boxes[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(LabelText(dialog.recordPanel(), kLiveWindowTitle), Text("没有棋盘"));
  EXPECT_EQ(dialog.watcher(1).boardWindow(), 0u);

  // The game window is window A in battle mode without a new pick.
  DlgItem<QComboBox>(&dialog, kRunMode)->setCurrentIndex(1);
  EXPECT_EQ(LabelText(dialog.battlePanel(), kWindowATitle), Text("棋盘二"));
}

TEST_F(DialogTest, RefreshDetachesButKeepsTheLabelsAndStartThenAsksForWindows) {
  AddBoardProgram("棋盘");
  CVexmoorDlg dialog(system_);
  dialog.show();
  SelectRow(dialog.windowList(), 0);
  Click(dialog.recordPanel(), kPickGameWindow);
  ASSERT_NE(dialog.watcher(0).boardWindow(), 0u);
  // Refresh detaches watcher 0 and closes its capture contexts.
  Click(&dialog, kRefresh);
  EXPECT_EQ(dialog.watcher(0).window(), 0u);
  EXPECT_EQ(system_.OpenCaptureContexts(), 0);
  // What the refresh invalidated is cleared where the user sees it.
  EXPECT_EQ(LabelText(dialog.recordPanel(), kGameWindowTitle), Text("请选择一个窗口"));

  Click(&dialog, kStop);  // no run: nothing changes
  // Start without a game window shows an error box and starts nothing.
  Click(&dialog, kStart);
  EXPECT_FALSE(dialog.isRunActive());
  ASSERT_EQ(catcher_.boxes.size(), 1u);
  EXPECT_TRUE(catcher_.boxes[0].text.startsWith(Text("请选择窗口！\n还没有选择对局窗口")))
      << catcher_.boxes[0].text.toStdString();
  EXPECT_EQ(catcher_.boxes[0].caption, Text("错误"));
  EXPECT_FALSE(catcher_.boxes[0].hasOwner);
  // A run that cannot start changes nothing: there is still no game to save.
  for (int id : {kRunMode, kStart, kExit, kRefresh})
    EXPECT_TRUE(DlgItem(&dialog, id)->isEnabled()) << id;
  // Save stays off, since no run left a game.
  EXPECT_FALSE(DlgItem(&dialog, kSaveRecord)->isEnabled());
}

// Types the name as a user would: into the dialog's name box, which has the focus.
void TypeFileName(QFileDialog* files, const QString& name) {
  auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
}

// Chooses a file type in the dialog's type box as a user does.
void ChooseFilter(QFileDialog* files, const QString& filter) {
  auto* box = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(box, nullptr);
  const int index = box->findText(filter);
  ASSERT_GE(index, 0);
  box->setCurrentIndex(index);
  emit box->activated(index);
  emit box->textActivated(filter);
}

// A game without a start position counts as nothing to save: a box says so, and no file dialog
// opens.
TEST_F(DialogTest, SavingWithoutAFollowedGameSaysSoAndWritesNothing) {
  CVexmoorDlg dialog(system_);
  dialog.show();
  // A run that never found a position to start the game from.
  DialogTestAccess::EndRunWith(dialog, {FollowedGame{}});
  bool fileDialog = false;
  catcher_.onDialog = [&](QWidget* widget) {
    fileDialog = true;
    static_cast<QDialog*>(widget)->reject();
  };
  Click(&dialog, kSaveRecord);
  EXPECT_FALSE(fileDialog);
  ASSERT_EQ(catcher_.boxes.size(), 1u);
  EXPECT_EQ(catcher_.boxes[0].text, Text(kNothingToSaveText));
  EXPECT_EQ(catcher_.boxes[0].caption, Text("保存失败"));
}

// Starts a record run that ignores the live window, on a board program picked as the game window.
// Moves worked out at the start of following are marked and greyed; Save As opens in the archive
// folder, then in the folder last saved to.
TEST_F(DialogTest, ReconstructedMovesAreMarkedAndSaveOpensInTheLastFolder) {
  // reconstructed = 2 marks the first two moves as worked out rather than seen: the list opens
  // with a line saying so, marks those moves with ※ and colours them apart from the rest.
  CVexmoorDlg dialog(system_);
  FollowedGame game;
  game.startPosition = OpeningPosition();
  game.moves = {{kRedCannon, 7, 7, 7, 4}, {kBlackHorse, 0, 7, 2, 6}, {kRedHorse, 9, 7, 7, 6}};
  game.reconstructed = 2;
  DialogTestAccess::EndRunWith(dialog, {game});
  QListWidget* list = dialog.moveList();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), Text("※ 为推算：跟踪开始前已走的 2 着"));
  EXPECT_EQ(list->item(1)->text(), Text("1. ※炮二平五　※马８进７"));
  EXPECT_EQ(list->item(2)->text(), Text("2. 马二进三"));
  EXPECT_NE(list->item(1)->foreground().color(), list->item(2)->foreground().color());
  // The diagram marks the last move of the game shown.
  ASSERT_TRUE(dialog.boardDiagram()->diagram().lastMove);
  EXPECT_EQ(*dialog.boardDiagram()->diagram().lastMove, game.moves.back());

  std::vector<QString> folders;
  // Each Save records the folder its file dialog opened in, then saves to folder_ under a new
  // name: the first opens in the archive folder under the data folder, the second where the first
  // file went.
  catcher_.onDialog = [&](QWidget* widget) {
    auto* files = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(files, nullptr);
    folders.push_back(files->directory().absolutePath());
    files->setDirectory(QString::fromStdString(folder_.string()));
    TypeFileName(files, folders.size() == 1 ? Text("甲") : Text("乙"));
    static_cast<QDialog*>(files)->accept();
  };
  Click(&dialog, kSaveRecord);
  Click(&dialog, kSaveRecord);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].toStdString(), (DataFolder() / Utf8Path("棋谱")).string());
  EXPECT_EQ(folders[1].toStdString(), folder_.string());
}

// Each run test starts with a saved scheme, a single board program picked as the game window, and
// the live window ignored, so Start needs nothing more.
class RecordRunTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Saved before the dialog is made, so its scheme boxes list it.
    SaveBoardScheme("棋盘方案");
    game_ = AddBoardProgram("对局");
    dialog_ = std::make_unique<CVexmoorDlg>(system_);
    dialog_->show();
    SelectRow(dialog_->windowList(), 0);
    Click(dialog_->recordPanel(), kPickGameWindow);
    ASSERT_NE(dialog_->watcher(0).boardWindow(), 0u);
    DlgItem<QCheckBox>(dialog_->recordPanel(), kIgnoreLiveWindow)->click();
  }
  // Waits until the watcher tracks and has set a start position, seen as a piece in its first
  // cell.
  void StartAndWaitForTracking() {
    Click(dialog_.get(), kStart);
    ASSERT_TRUE(WaitUntil([&] {
      BoardWatcher& watcher = dialog_->watcher(0);
      return watcher.IsTracking() && watcher.Game().startPosition[0] != kEmpty;
    }));
  }

  // Shows the board in the game window as its program would draw it (red at the bottom).
  void ShowBoard(const BoardPosition& board) {
    test::BoardDrawing drawing;
    drawing.position = board;
    system_.SetPixels(game_, test::ToWindowPixels(test::RenderBoard(drawing)));
  }
  // Applies the moves in turn from the default game position and returns the board reached.
  static BoardPosition After(std::initializer_list<MoveRecord> moves) {
    GamePosition position;
    for (const MoveRecord& move : moves) position = ApplyMove(position, move);
    return position.board;
  }
  QString Status(int id) const { return LabelText(dialog_.get(), id); }
  QStringList ListLines() const {
    QStringList lines;
    for (int row = 0; row < dialog_->moveList()->count(); ++row)
      lines << dialog_->moveList()->item(row)->text();
    return lines;
  }

  WindowHandle game_ = 0;
  std::unique_ptr<CVexmoorDlg> dialog_;
};

// Opening moves used below; each is legal after the ones before it.
constexpr MoveRecord kCannonToCentre{kRedCannon, 7, 7, 7, 4};  // 炮二平五
constexpr MoveRecord kHorseOut{kBlackHorse, 0, 7, 2, 6};       // 马８进７
constexpr MoveRecord kRedHorseOut{kRedHorse, 9, 7, 7, 6};      // 马二进三

TEST_F(RecordRunTest, TheGamePanelShowsTheFollowedGameLiveAndWhereFollowingStands) {
  CVexmoorDlg& dialog = *dialog_;
  // Before Start both status lines say not started, and the hint is hidden since a scheme exists.
  EXPECT_EQ(LabelText(&dialog, kGameHeading), Text("对局窗口的棋谱"));
  EXPECT_EQ(Status(kFirstWatchStatus), Text("对局窗口：未开始"));
  EXPECT_EQ(Status(kSecondWatchStatus), Text("直播窗口：未开始"));
  EXPECT_FALSE(DlgItem(&dialog, kSchemeHint)->isVisible());
  StartAndWaitForTracking();

  // Two moves at once: both are found from one board and shown on one line.
  ShowBoard(After({kCannonToCentre, kHorseOut}));
  ASSERT_TRUE(WaitUntil([&] { return ListLines() == QStringList{Text("1. 炮二平五　马８进７")}; }))
      << ListLines().join('|').toStdString();
  // The status names the orientation found and the count so far.
  ASSERT_TRUE(WaitUntil([&] {
    return Status(kFirstWatchStatus)
        .startsWith(Text("对局窗口：跟踪中（红方在下），已记 2 着，最后一着在 "));
  })) << Status(kFirstWatchStatus).toStdString();
  EXPECT_EQ(Status(kSecondWatchStatus), Text("直播窗口：未跟踪"));  // the live window is ignored

  // ICCS on request, and the list as chosen on the clipboard.
  DlgItem<QComboBox>(&dialog, kNotation)->setCurrentIndex(1);
  EXPECT_EQ(ListLines(), QStringList{"1. h2e2  h9g7"});
  Click(&dialog, kCopyGame);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "1. h2e2  h9g7\n");
  // Back to Chinese notation for the lines checked below.
  DlgItem<QComboBox>(&dialog, kNotation)->setCurrentIndex(0);

  // A red pawn three steps on at once: no legal sequence leads there, nothing is recorded.
  BoardPosition jump = After({kCannonToCentre, kHorseOut});
  // The pawn goes from row 6 to row 3: no legal move gives this board, so following is lost with
  // the count kept at 2.
  jump[CellIndex(3, 2)] = kRedPawn;
  jump[CellIndex(6, 2)] = kEmpty;
  ShowBoard(jump);
  ASSERT_TRUE(WaitUntil([&] {
    return Status(kFirstWatchStatus)
        .startsWith(Text("对局窗口：跟丢了：没有合法的走法能走成棋盘上的局面，已记 2 着"));
  })) << Status(kFirstWatchStatus).toStdString();

  // The game goes on from the last position it knew; the list grows and shows its last line.
  ShowBoard(After({kCannonToCentre, kHorseOut, kRedHorseOut}));
  // From the last known position one move explains the new board, so a third move is recorded.
  ASSERT_TRUE(WaitUntil([&] {
    return ListLines() == QStringList({Text("1. 炮二平五　马８进７"), Text("2. 马二进三")});
  })) << ListLines().join('|').toStdString();
  ASSERT_TRUE(WaitUntil([&] {
    return Status(kFirstWatchStatus).startsWith(Text("对局窗口：跟踪中（红方在下），已记 3 着"));
  })) << Status(kFirstWatchStatus).toStdString();

  // The game window closes: the run ends, the game stays.
  system_.RemoveWindow(game_);
  // The run ends by itself; the status says the window closed and keeps the count.
  ASSERT_TRUE(WaitUntil([&] { return !dialog.isRunActive(); }));
  ASSERT_TRUE(WaitUntil([&] {
    return Status(kFirstWatchStatus) == Text("对局窗口：窗口已关闭，已记 3 着");
  })) << Status(kFirstWatchStatus).toStdString();
  EXPECT_EQ(ListLines().size(), 2);

  // Battle mode names its windows.
  DlgItem<QComboBox>(&dialog, kRunMode)->setCurrentIndex(1);
  EXPECT_EQ(LabelText(&dialog, kGameHeading), Text("甲窗口的棋谱（黑方走）"));
  EXPECT_TRUE(Status(kFirstWatchStatus).startsWith(Text("甲窗口：窗口已关闭")));
}

TEST_F(RecordRunTest, SaveAsPgnReadsBackAsTheFollowedGame) {
  StartAndWaitForTracking();
  // Three moves are shown at once before stopping, so the saved game has all three.
  ShowBoard(After({kCannonToCentre, kHorseOut, kRedHorseOut}));
  ASSERT_TRUE(WaitUntil([&] { return dialog_->watcher(0).MoveCount() == 3; }));
  Click(dialog_.get(), kStop);
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->isRunActive(); }));
  EXPECT_TRUE(WaitUntil([&] {
    return Status(kFirstWatchStatus) == Text("对局窗口：跟踪已结束，已记 3 着");
  })) << Status(kFirstWatchStatus).toStdString();

  // The PGN filter chosen, the name typed without an extension; then ".pgn" typed with the XQF
  // filter still chosen.
  for (const QString& typed : {Text("按筛选"), Text("按扩展名.pgn")}) {
    // The first name gets .pgn from the chosen PGN filter; the second carries .pgn itself while
    // the XQF filter stays chosen, and must still be written as PGN.
    catcher_.onDialog = [&](QWidget* widget) {
      auto* files = qobject_cast<QFileDialog*>(widget);
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(files->nameFilters(),
                QStringList({Text("象棋演播室文件(*.xqf)"), Text("PGN 棋谱文件(*.pgn)")}));
      files->setDirectory(QString::fromStdString(folder_.string()));
      if (!typed.endsWith(".pgn")) ChooseFilter(files, Text("PGN 棋谱文件(*.pgn)"));
      TypeFileName(files, typed);
      static_cast<QDialog*>(files)->accept();
    };
    Click(dialog_.get(), kSaveRecord);
    ASSERT_EQ(catcher_.boxes.back().text, Text("文件保存成功！"));
    // The expected path is the typed name, plus .pgn when the filter supplied it.
    std::filesystem::path file = folder_ / typed.toStdString();
    if (!typed.endsWith(".pgn")) file += ".pgn";
    PgnGame read;
    std::string error;
    ASSERT_EQ(ReadPgnFile(file, read, &error), RecordError::None) << file << ": " << error;
    EXPECT_EQ(read.tags["Game"], "Chinese Chess");
    // There is no FEN tag, since the game starts from the standard opening.
    EXPECT_EQ(read.tags.count("FEN"), 0u);
    EXPECT_EQ(read.start, GamePosition{});
    EXPECT_EQ(read.moves, dialog_->watcher(0).Game().moves);
  }
}

TEST_F(RecordRunTest, RunStopAndSave) {
  StartAndWaitForTracking();
  CVexmoorDlg& dialog = *dialog_;
  // While the run is active, every control that could change it is off except Stop and the window
  // list.
  for (int id : {kRunMode, kStart, kExit, kRefresh, kSaveRecord})
    EXPECT_FALSE(DlgItem(&dialog, id)->isEnabled()) << id;
  for (int id : {kPickGameWindow, kGameWindowScheme, kIgnoreLiveWindow})
    EXPECT_FALSE(DlgItem(dialog.recordPanel(), id)->isEnabled()) << id;
  EXPECT_TRUE(DlgItem(&dialog, kStop)->isEnabled());
  EXPECT_TRUE(DlgItem(&dialog, kWindowList)->isEnabled());

  // Start while the run is active does nothing.
  dialog.OnStart();
  // Only one box follows, the end of the run, so the OnStart above did nothing.
  Click(&dialog, kStop);
  ASSERT_TRUE(WaitUntil([&] { return !dialog.isRunActive(); }));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{Text("记谱结束！")});
  EXPECT_EQ(catcher_.boxes[0].caption, Text("消息"));
  // After the run Save is on and Stop off, the live pick stays off since the ignore box is still
  // checked, and the watcher's threads have joined.
  EXPECT_TRUE(DlgItem(&dialog, kSaveRecord)->isEnabled());
  EXPECT_FALSE(DlgItem(&dialog, kStop)->isEnabled());
  EXPECT_FALSE(DlgItem(dialog.recordPanel(), kPickLiveWindow)->isEnabled());
  EXPECT_TRUE(BoardWatcherTestAccess::ThreadsJoined(dialog.watcher(0)));

  const std::filesystem::path saved = folder_ / "棋谱";
  catcher_.onDialog = [&](QWidget* widget) {
    auto* files = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->windowTitle(), Text("保存棋谱文件"));
    EXPECT_EQ(files->nameFilters(),
              QStringList({Text("象棋演播室文件(*.xqf)"), Text("PGN 棋谱文件(*.pgn)")}));
    // xqf is the default suffix, so a name typed without an extension gets it.
    EXPECT_EQ(files->defaultSuffix(), "xqf");
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(files->testOption(QFileDialog::DontConfirmOverwrite));
    // The name offered is the default base name.
    EXPECT_EQ(QFileInfo(files->selectedFiles().value(0)).completeBaseName(), Text("未命名"));
    files->setDirectory(QString::fromStdString(folder_.string()));
    TypeFileName(files, Text("棋谱"));
    static_cast<QDialog*>(files)->accept();
  };
  Click(&dialog, kSaveRecord);
  ASSERT_EQ(catcher_.boxes.size(), 2u);
  EXPECT_EQ(catcher_.boxes[1].text, Text("文件保存成功！"));
  EXPECT_EQ(catcher_.boxes[1].caption, Text("保存成功"));
  // The default extension was added; an opening position and no moves.
  std::filesystem::path file = saved;
  file += ".xqf";
  ASSERT_TRUE(std::filesystem::exists(file));
  // The file's size is fixed for an opening position with no moves.
  EXPECT_EQ(std::filesystem::file_size(file), 1032u);

  catcher_.onDialog = [&](QWidget* widget) {
    auto* files = static_cast<QFileDialog*>(widget);
    // A file stands where the folder should be: the file cannot be created, not even by root.
    std::ofstream(folder_ / "blocker") << "x";
    files->setDirectory(QString::fromStdString(folder_.string()));
    // The path runs through the file blocker, so writing fails and the failure box is shown.
    TypeFileName(files, QStringLiteral("blocker/game"));
    static_cast<QDialog*>(files)->accept();
  };
  Click(&dialog, kSaveRecord);
  ASSERT_EQ(catcher_.boxes.size(), 3u);
  EXPECT_EQ(catcher_.boxes[2].text, Text("保存时发生内存或磁盘空间申请失败，没有文件被保存。"));
  EXPECT_EQ(catcher_.boxes[2].caption, Text("保存失败"));

  // Cancelled: nothing written, nothing said.
  catcher_.onDialog = [](QWidget* widget) { static_cast<QDialog*>(widget)->reject(); };
  Click(&dialog, kSaveRecord);
  // A cancelled dialog adds no box.
  EXPECT_EQ(catcher_.boxes.size(), 3u);
}

TEST_F(RecordRunTest, ARunEndsWhenTheGameWindowCloses) {
  StartAndWaitForTracking();
  // Closing the game window ends the run with the same end box a Stop gives, and the title returns
  // to the prompt since the window is gone.
  system_.RemoveWindow(game_);
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->isRunActive(); }));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{Text("记谱结束！")});
  EXPECT_TRUE(DlgItem(dialog_.get(), kStart)->isEnabled());
  EXPECT_EQ(LabelText(dialog_->recordPanel(), kGameWindowTitle), Text("请选择一个窗口"));
}

TEST_F(RecordRunTest, QuittingDuringARunAsksAndEscNeverQuits) {
  StartAndWaitForTracking();
  // Esc neither closes the dialog nor asks anything while a run is active.
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_TRUE(dialog_->isRunActive());
  EXPECT_TRUE(catcher_.boxes.empty());

  // Cancel to the quit question keeps the dialog open and the run going.
  catcher_.answer = QMessageBox::Cancel;
  dialog_->reject();  // Exit or the close box
  ASSERT_EQ(catcher_.boxes.size(), 1u);
  EXPECT_EQ(catcher_.boxes[0].caption, Text("退出 Pellinor"));
  EXPECT_TRUE(catcher_.boxes[0].text.startsWith(Text(kQuitDuringRunText)));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_TRUE(dialog_->isRunActive());

  // Discard stops the run, joins its threads and closes the dialog at once.
  catcher_.answer = QMessageBox::Discard;
  dialog_->reject();
  EXPECT_FALSE(dialog_->isRunActive());
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_FALSE(dialog_->isRunning());
  EXPECT_TRUE(BoardWatcherTestAccess::ThreadsJoined(dialog_->watcher(0)));
  EXPECT_EQ(catcher_.boxes.size(), 2u) << "closing does not wait for the end message";
}

TEST_F(RecordRunTest, EveryGameIsSavedAsItGoesAndAnUnsavedOneIsAskedFor) {
  StartAndWaitForTracking();
  // One move is shown, then Stop: the game is already in the archive folder.
  const MoveRecord cannon{kRedCannon, 7, 1, 7, 4};
  ShowBoard(After({cannon}));
  ASSERT_TRUE(WaitUntil([&] { return dialog_->games().back().moves.size() == 1; }));
  Click(dialog_.get(), kStop);
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->isRunActive(); }));

  const std::filesystem::path archive = DataFolder() / Utf8Path("棋谱");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(archive))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 2u);  // the XQF and the PGN of the one game
  PgnGame saved;
  // Only the PGN is read back; the XQF's content is not checked here.
  for (const auto& file : files)
    if (file.extension() == ".pgn") {
      ASSERT_EQ(ReadPgnFile(file, saved), RecordError::None);
    }
  EXPECT_EQ(saved.moves, std::vector<MoveRecord>{cannon});

  // Quitting with a game not saved by hand asks first and mentions the automatic save; Cancel
  // keeps the dialog.
  catcher_.answer = QMessageBox::Cancel;
  dialog_->reject();
  ASSERT_EQ(catcher_.boxes.size(), 2u);  // the end of the run, then the question
  EXPECT_TRUE(catcher_.boxes[1].text.startsWith(Text(kQuitUnsavedText)));
  EXPECT_NE(catcher_.boxes[1].text.indexOf(Text("自动保存")), -1);
  EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(RecordRunTest, DestroyingTheDialogDuringARunIsSafe) {
  StartAndWaitForTracking();
  // Destroying the dialog mid-run closes every capture context and shows no box.
  dialog_.reset();
  EXPECT_EQ(system_.OpenCaptureContexts(), 0);
  EXPECT_TRUE(catcher_.boxes.empty());
}

TEST_F(DialogTest, BattleRunWithATypedSchemeNameThatNamesNoFile) {
  SaveBoardScheme("棋盘方案");
  AddBoardProgram("甲方软件");
  AddBoardProgram("乙方软件");
  CVexmoorDlg dialog(system_);
  dialog.show();
  DlgItem<QComboBox>(&dialog, kRunMode)->setCurrentIndex(1);
  // Row 0 is the window added last, so A gets the second program.
  SelectRow(dialog.windowList(), 0);
  Click(dialog.battlePanel(), kPickWindowA);
  SelectRow(dialog.windowList(), 1);
  Click(dialog.battlePanel(), kPickWindowB);
  auto* schemeA = DlgItem<QComboBox>(dialog.battlePanel(), kWindowAScheme);
  EXPECT_TRUE(schemeA->isEditable());
  // A typed name that names no scheme file stops Start with an error naming window A and its
  // scheme.
  schemeA->setEditText(Text("手写的方案"));
  Click(&dialog, kStart);
  EXPECT_FALSE(dialog.isRunActive());
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_TRUE(BoxTexts()[0].startsWith(
      Text("请选择窗口内棋盘的识别执行方案！\n甲窗口的识别方案“手写的方案”")))
      << BoxTexts()[0].toStdString();
  EXPECT_EQ(catcher_.boxes[0].caption, Text("错误"));
  EXPECT_FALSE(dialog.watcher(0).IsTracking());
  EXPECT_EQ(LabelText(dialog.battlePanel(), kWindowATitle), Text("乙方软件"));
}

TEST_F(DialogTest, BattleSidesMustDifferAndChoicesAreRememberedAcrossARestart) {
  SaveBoardScheme("甲方案");
  SaveBoardScheme("乙方案");
  AddBoardProgram("甲方软件");
  AddBoardProgram("乙方软件");
  QString titleA, titleB;
  {
    CVexmoorDlg dialog(system_);
    dialog.show();
    DlgItem<QComboBox>(&dialog, kRunMode)->setCurrentIndex(1);
    // A double-click picks the window for A, the next one for B.
    SelectRow(dialog.windowList(), 0);
    // The double-click signal is emitted directly; the first picks window A, the second B.
    emit dialog.windowList()->cellDoubleClicked(0, 0);
    SelectRow(dialog.windowList(), 1);
    emit dialog.windowList()->cellDoubleClicked(1, 0);
    ASSERT_NE(dialog.watcher(0).window(), 0u);
    ASSERT_NE(dialog.watcher(1).window(), 0u);
    titleA = LabelText(dialog.battlePanel(), kWindowATitle);
    titleB = LabelText(dialog.battlePanel(), kWindowBTitle);
    ASSERT_NE(titleA, titleB);
    // B's side at index 0 matches A's default side, so Start refuses.
    DlgItem<QComboBox>(dialog.battlePanel(), kWindowBScheme)->setCurrentText(Text("乙方案"));
    DlgItem<QComboBox>(dialog.battlePanel(), kWindowBSide)->setCurrentIndex(0);
    Click(&dialog, kStart);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(BoxTexts()[0].startsWith(Text("甲窗口和乙窗口选了同一方")))
        << BoxTexts()[0].toStdString();
    EXPECT_FALSE(dialog.isRunActive());

    // Index 1 gives B the other side, and the run starts.
    DlgItem<QComboBox>(dialog.battlePanel(), kWindowBSide)->setCurrentIndex(1);
    Click(&dialog, kStart);
    ASSERT_TRUE(dialog.isRunActive());
    Click(&dialog, kStop);
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isRunActive(); }));
    // The dialog is closed before a new one is made from the same settings.
    dialog.done(QDialog::Accepted);
  }
  // The new dialog restores the mode, both titles, window A's attachment, and B's scheme and side.
  CVexmoorDlg again(system_);
  EXPECT_EQ(again.runMode(), 1);
  EXPECT_EQ(LabelText(again.battlePanel(), kWindowATitle), titleA);
  EXPECT_EQ(LabelText(again.battlePanel(), kWindowBTitle), titleB);
  EXPECT_NE(again.watcher(0).window(), 0u);
  EXPECT_EQ(DlgItem<QComboBox>(again.battlePanel(), kWindowBScheme)->currentText(), Text("乙方案"));
  EXPECT_EQ(DlgItem<QComboBox>(again.battlePanel(), kWindowBSide)->currentIndex(), 1);
}

// The test engine beside the test binary; its UTF-8 path is copied byte for byte into a
// std::string.
std::string TestEnginePath() {
  const std::u8string path = (ExecutableDir() / "test-engine").u8string();
  return std::string(path.begin(), path.end());
}

// Play mode: an engine plays one side of a board program's game.
class PlayRunTest : public DialogTest {
 protected:
  // The fake program's scheme is saved and the program started with red at the bottom before the
  // dialog opens, so row 0 is its window.
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_EQ(SaveScheme("程序", test::FakeBoardPrograms::Scheme()), SchemeSaveError::None);
    program_ = &programs_.Start(Orientation::RedAtBottom, "对局");
    OpenDialog();
  }
  void OpenDialog() {
    dialog_ = std::make_unique<CVexmoorDlg>(system_);
    dialog_->show();
  }
  // Play mode on the program's window, the engine red at a tenth of a second a move.
  void ChoosePlay(const std::string& engine, const QString& options = {}) {
    DlgItem<QComboBox>(dialog_.get(), kRunMode)->setCurrentIndex(kPlayModeIndex);
    SelectRow(dialog_->windowList(), 0);
    Click(dialog_->playPanel(), play_id::kPickPlayWindow);
    ASSERT_EQ(dialog_->watcher(0).window(), program_->window());
    QWidget* panel = dialog_->playPanel();
    DlgItem<QLineEdit>(panel, play_id::kEnginePath)->setText(FromUtf8(engine));
    // Side index 0 gives the engine red, and 0.1 s per move is stored as 100 ms.
    DlgItem<QComboBox>(panel, play_id::kEngineSide)->setCurrentIndex(0);
    DlgItem<QDoubleSpinBox>(panel, play_id::kMoveTime)->setValue(0.1);
    DlgItem<QPlainTextEdit>(panel, play_id::kEngineOptions)->setPlainText(options);
  }
  void PlayBlack() {
    // Black plays the first legal move in the program's current position, which is black's turn
    // after each engine move.
    const std::vector<MoveRecord> moves = LegalMoves(program_->position());
    ASSERT_FALSE(moves.empty());
    program_->Play(moves.front());
  }
  QString Protocol() const { return LabelText(dialog_->playPanel(), play_id::kEngineProtocol); }

  test::FakeBoardPrograms programs_{system_};
  test::FakeBoardProgram* program_ = nullptr;
  std::unique_ptr<CVexmoorDlg> dialog_;
};

// The engine's moves are clicked into the window and recorded; its protocol shows after the
// handshake; an analysis engine's score and best line show after each move and are kept in the
// saved PGN as comments; the choices are there again after a restart.
TEST_F(PlayRunTest, TheEnginePlaysItsSideWithAnalysisAndIsRemembered) {
  // The options, depth 7 and the analysis engine are set here to be checked again after the
  // restart below.
  ChoosePlay(TestEnginePath(), Text("Hash=16"));
  DlgItem<QSpinBox>(dialog_->playPanel(), play_id::kDepth)->setValue(7);
  DlgItem<QLineEdit>(dialog_.get(), analysis_id::kAnalysisPath)
      ->setText(FromUtf8(TestEnginePath()));
  DlgItem<QCheckBox>(dialog_.get(), analysis_id::kUseAnalysis)->setChecked(true);
  // Before a run the protocol label says the engine has not started.
  EXPECT_EQ(Protocol(), Text(kEngineNotStartedText));
  Click(dialog_.get(), kStart);
  ASSERT_TRUE(dialog_->isRunActive()) << (BoxTexts().empty() ? "" : BoxTexts()[0].toStdString());
  ASSERT_TRUE(WaitUntil([&] { return Protocol().endsWith(Text("（UCCI 协议）")); }))
      << Protocol().toStdString();
  // In play mode the second status line shows the engine's protocol.
  EXPECT_EQ(LabelText(dialog_.get(), kSecondWatchStatus), Protocol());
  EXPECT_TRUE(LabelText(dialog_.get(), kGameHeading).startsWith(Text("对局窗口的棋谱")));
  EXPECT_TRUE(LabelText(dialog_.get(), kFirstWatchStatus).startsWith(Text("对局窗口：")));
  EXPECT_FALSE(DlgItem(dialog_->playPanel(), play_id::kEnginePath)->isEnabled());

  // The engine, as red, moves first: its move is clicked into the program and recorded; black's
  // reply then brings the engine's second move, three moves in all.
  ASSERT_TRUE(WaitUntil([&] { return program_->clickedMoves().size() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return dialog_->games().back().moves.size() == 1; }));
  PlayBlack();
  ASSERT_TRUE(WaitUntil([&] { return program_->clickedMoves().size() == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return dialog_->games().back().moves.size() == 3; }));
  // The analysis label names the move it follows, here the third.
  ASSERT_TRUE(WaitUntil([&] {
    return LabelText(dialog_.get(), analysis_id::kAnalysisLine)
        .startsWith(Text("第 3 着后：评分 "));
  })) << LabelText(dialog_.get(), analysis_id::kAnalysisLine).toStdString();
  // The diagram shows the position after the last move, which it marks.
  const BoardDiagram& diagram = dialog_->boardDiagram()->diagram();
  ASSERT_TRUE(diagram.lastMove);
  EXPECT_EQ(*diagram.lastMove, dialog_->games().back().moves.back());
  EXPECT_EQ(diagram.board, program_->position().board);

  Click(dialog_.get(), kStop);
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->isRunActive(); }));
  EXPECT_EQ(BoxTexts().back(), Text("对弈结束！"));
  EXPECT_GE(dialog_->games().back().moves.size(), 3u);

  // Saved as PGN: the game reads back, each analysed move followed by its analysis.
  catcher_.onDialog = [&](QWidget* widget) {
    auto* files = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(files, nullptr);
    files->setDirectory(QString::fromStdString(folder_.string()));
    TypeFileName(files, Text("对弈.pgn"));
    static_cast<QDialog*>(files)->accept();
  };
  Click(dialog_.get(), kSaveRecord);
  ASSERT_EQ(catcher_.boxes.back().text, Text("文件保存成功！"));
  const std::filesystem::path file = folder_ / std::filesystem::path(u8"对弈.pgn");
  PgnGame read;
  std::string error;
  ASSERT_EQ(ReadPgnFile(file, read, &error), RecordError::None) << error;
  EXPECT_EQ(read.moves, dialog_->games().back().moves);
  std::ifstream written(file);
  std::string text((std::istreambuf_iterator<char>(written)), {});
  std::replace(text.begin(), text.end(), '\n', ' ');
  // "… h2e2 {+0.10 depth 2 马８进７}": the third move's analysis, shown above, follows it; an
  // earlier move's may have been passed over for a newer position.
  const std::string third = FormatIccs(dialog_->games().back().moves[2]) + " {";
  const std::size_t at = text.find(third);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string comment =
      text.substr(at + third.size(), text.find('}', at) - at - third.size());
  EXPECT_NE(comment.find(" depth 2 "), std::string::npos) << text;
  // Closed so that the next dialog starts from the stored settings.
  dialog_->done(QDialog::Accepted);

  // The new dialog restores the play mode, the window and the engine choice, with 0.1 s read back
  // as 100 ms.
  OpenDialog();
  EXPECT_EQ(dialog_->runMode(), kPlayModeIndex);
  EXPECT_EQ(dialog_->watcher(0).window(), program_->window());
  const EngineChoice remembered = dialog_->playPanel()->Choice();
  EXPECT_EQ(remembered.path, TestEnginePath());
  EXPECT_EQ(remembered.moveTimeMs, 100);
  EXPECT_EQ(remembered.options, "Hash=16");
  EXPECT_EQ(remembered.depth, 7);
  EXPECT_EQ(dialog_->playPanel()->ChosenEngineSide(), Side::Red);
  EXPECT_TRUE(DlgItem<QCheckBox>(dialog_.get(), analysis_id::kUseAnalysis)->isChecked());
}

// The limit is a choice of time per move, depth or clock: only the chosen one's box shows, the
// clock reaches the run (and a malformed one starts nothing), a side out of time ends the run with
// the game kept, and the choice is there again after a restart.
TEST_F(PlayRunTest, TheClockIsAChoiceThatReachesTheRunAndIsRemembered) {
  ChoosePlay(TestEnginePath());
  QWidget* panel = dialog_->playPanel();
  // Limit index 2 is the clock, and only its box shows.
  DlgItem<QComboBox>(panel, play_id::kLimitKind)->setCurrentIndex(2);
  EXPECT_FALSE(DlgItem(panel, play_id::kClock)->isHidden());
  EXPECT_TRUE(DlgItem(panel, play_id::kMoveTime)->isHidden());
  EXPECT_TRUE(DlgItem(panel, play_id::kDepth)->isHidden());
  // "5+" lacks the increment, so Start stops at a message quoting it.
  DlgItem<QLineEdit>(panel, play_id::kClock)->setText(Text("5+"));
  Click(dialog_.get(), kStart);
  EXPECT_FALSE(dialog_->isRunActive());
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_TRUE(BoxTexts()[0].startsWith(Text("棋钟“5+”写法不对"))) << BoxTexts()[0].toStdString();

  // Three seconds each: the engine (red) moves at once, black never does.
  DlgItem<QLineEdit>(panel, play_id::kClock)->setText(Text("0.05+1"));
  Click(dialog_.get(), kStart);
  ASSERT_TRUE(dialog_->isRunActive()) << BoxTexts().back().toStdString();
  ASSERT_TRUE(dialog_->runConfig().clock);
  EXPECT_EQ(*dialog_->runConfig().clock, (ClockSettings{3s, 1s}));
  EXPECT_EQ(dialog_->runConfig().engine.limits.moveTime, 0ms);
  EXPECT_EQ(dialog_->runConfig().engine.limits.depth, 0);
  // Black never moves, so its 3 s run out and the run ends by itself with the engine's one move
  // kept.
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->isRunActive(); }));
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[1],
            Text("对弈结束：黑方（对局窗口）的时间用完了。\n棋谱已保留，可以保存。"));
  EXPECT_EQ(dialog_->games().back().moves.size(), 1u);
  dialog_->done(QDialog::Accepted);

  OpenDialog();
  const EngineChoice remembered = dialog_->playPanel()->Choice();
  EXPECT_EQ(remembered.limit, EngineLimitKind::Clock);
  EXPECT_EQ(remembered.clock, "0.05+1");
  // The move time chosen earlier is still remembered while the clock is in use.
  EXPECT_EQ(remembered.moveTimeMs, 100);
  EXPECT_FALSE(DlgItem(dialog_->playPanel(), play_id::kClock)->isHidden());
}

// An engine that cannot start or dies mid-game ends the run with its message; the game stays. Bad
// option lines start nothing.
TEST_F(PlayRunTest, AFailingEngineEndsTheRunWithItsMessageAndTheGameKept) {
  ChoosePlay(TestEnginePath(), Text("Hash 16"));
  Click(dialog_.get(), kStart);
  EXPECT_FALSE(dialog_->isRunActive());
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_TRUE(BoxTexts()[0].startsWith(Text("引擎选项第 1 行写法不对")))
      << BoxTexts()[0].toStdString();

  // A missing engine lets the run start and then end with the engine error box.
  ChoosePlay(TestEnginePath() + "-missing");
  Click(dialog_.get(), kStart);
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->isRunActive(); }));
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_TRUE(BoxTexts()[1].startsWith(Text("引擎出错，对弈结束：")))
      << BoxTexts()[1].toStdString();
  EXPECT_EQ(catcher_.boxes[1].caption, Text(kErrorCaption));

  // An engine that crashes on its second search, after one move of its own and one of black's.
  const std::filesystem::path script = folder_ / "crashing-engine";
  // A shell script that runs the test engine with --crash-at 2 and passes its own arguments on.
  std::ofstream(script) << "#!/bin/sh\nexec '" << TestEnginePath() << "' --crash-at 2 \"$@\"\n";
  // The script must be executable to start as the engine.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ChoosePlay(script.string());
  Click(dialog_.get(), kStart);
  ASSERT_TRUE(WaitUntil([&] { return program_->clickedMoves().size() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return dialog_->games().back().moves.size() == 1; }));
  PlayBlack();
  // The crash ends the run after two moves, which stay and can be saved; the protocol label shows
  // the error.
  ASSERT_TRUE(WaitUntil([&] { return !dialog_->isRunActive(); }));
  ASSERT_EQ(BoxTexts().size(), 3u);
  EXPECT_TRUE(BoxTexts()[2].startsWith(Text("引擎出错，对弈结束：")))
      << BoxTexts()[2].toStdString();
  EXPECT_TRUE(Protocol().startsWith(Text("引擎出错")));
  EXPECT_EQ(dialog_->games().back().moves.size(), 2u);
  EXPECT_TRUE(DlgItem(dialog_.get(), kSaveRecord)->isEnabled());
}

class StudyTest : public DialogTest {
 protected:
  // A negative row leaves the selection as it is.
  void Learn(CStudyDlg& study, int row, const QString& name) {
    if (row >= 0) SelectRow(study.windowList(), row);
    DlgItem<QLineEdit>(&study, study_id::kSchemeName)->setText(name);
    Click(&study, study_id::kLearn);
  }
};

TEST_F(StudyTest, Messages) {
  WindowHandle plain = AddPlainWindow("记事本");
  AddBoardProgram("象棋软件");
  CStudyDlg study(system_);
  study.show();
  ASSERT_EQ(study.windowList()->rowCount(), 2);  // the board on top, then the plain window

  Learn(study, -1, Text("方案"));  // the selection is checked before the name
  Learn(study, 0, QString());
  // "../外面" is rejected as a name, and nothing is written outside the data folder.
  Learn(study, 0, Text("../外面"));
  const int capturesBefore = system_.CaptureCount();
  // The plain window is tried kLearnAttempts times, one capture each, before learning gives up.
  Learn(study, 1, Text("记事本方案"));
  EXPECT_EQ(system_.CaptureCount() - capturesBefore, kLearnAttempts);
  // Learning's own reason is shown.
  EXPECT_EQ(LabelText(&study, study_id::kProgress), Text("窗口里没有找到棋盘的格线。"));
  EXPECT_EQ(study.rowWindows().at(1), plain);
  Learn(study, 0, Text("象棋软件"));

  // The boxes come in order: no selection, no name, bad name, learning's failure, then success
  // with the saved path.
  EXPECT_EQ(BoxTexts(), (std::vector<QString>{
                            Text("请选择象棋软件所在的窗口。"), Text("请输入方案名称。"),
                            Text(kStudyBadNameText), Text("没学会！\n窗口里没有找到棋盘的格线。"),
                            FromUtf8(StudyResultText(kLearnedText, "象棋软件"))}));
  EXPECT_TRUE(BoxTexts().back().endsWith(
      QString::fromStdString((DataFolder() / Utf8Path("象棋软件")).string())));
  EXPECT_EQ(LabelText(&study, study_id::kInstruction), Text(kStudyInstructionText));
  EXPECT_EQ(LabelText(&study, study_id::kProgress), Text("学好了：第 1 次尝试成功。"));
  // Every study box has no caption, no owner and only OK.
  for (const auto& box : catcher_.boxes) {
    EXPECT_TRUE(box.caption.isEmpty());
    EXPECT_FALSE(box.hasOwner);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
  }
  EXPECT_EQ(ListSchemes(), std::vector<std::string>{"象棋软件"});
  EXPECT_FALSE(std::filesystem::exists(DataFolder().parent_path() / "外面"));
  EXPECT_EQ(study.studyScheme().dx, 40);
  // Learning keeps the list and the name; refreshing clears the name.
  EXPECT_EQ(DlgItem<QLineEdit>(&study, study_id::kSchemeName)->text(), Text("象棋软件"));
  Click(&study, study_id::kRefresh);
  EXPECT_TRUE(DlgItem<QLineEdit>(&study, study_id::kSchemeName)->text().isEmpty());
  EXPECT_TRUE(LabelText(&study, study_id::kProgress).isEmpty());
}

TEST_F(StudyTest, AnUnwritableDataFolderIsToldAtTheFirstAttempt) {
  AddBoardProgram("象棋软件");
  // A file stands at the path given as the data folder, so the first save fails after one capture
  // and learning stops.
  std::ofstream(DataFolder().parent_path() / "file") << "in the way";
  SetDataFolder(DataFolder().parent_path() / "file");
  CStudyDlg study(system_);
  const int capturesBefore = system_.CaptureCount();
  Learn(study, 0, Text("象棋软件"));
  EXPECT_EQ(system_.CaptureCount() - capturesBefore, 1);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{Text(kStudySaveFailedText)});
}

TEST_F(StudyTest, ALongNameIsStoredUnderItsFirst62Characters) {
  AddBoardProgram("象棋软件");
  CStudyDlg study(system_);
  const QString name = QString(70, QChar(0x68CB));  // 棋 × 70
  Learn(study, 0, name);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{
                            FromUtf8(StudyResultText(kLearnedText, name.left(62).toStdString()))});
  EXPECT_EQ(ListSchemes(), std::vector<std::string>{name.left(62).toStdString()});
}

// A scheme of the same name is replaced only when the user says so; a board of a game under way is
// named as such, with what to do.
TEST_F(StudyTest, AnExistingNameIsAskedForAndAMidGameBoardIsNamed) {
  AddBoardProgram("象棋软件");
  WriteFile("旧方案", kSchemeFileBytes);
  CStudyDlg study(system_);
  // No to the overwrite question stops before any capture and leaves the old file's zeros as they
  // were.
  catcher_.answer = QMessageBox::No;
  const int capturesBefore = system_.CaptureCount();
  Learn(study, 0, Text("旧方案"));
  ASSERT_EQ(catcher_.boxes.size(), 1u);
  EXPECT_EQ(catcher_.boxes[0].caption, Text(kStudyOverwriteCaption));
  EXPECT_EQ(catcher_.boxes[0].text, FromUtf8(StudyOverwriteQuestion("旧方案")));
  EXPECT_EQ(system_.CaptureCount(), capturesBefore) << "declined: nothing learned";
  std::ifstream old(DataFolder() / Utf8Path("旧方案"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}),
            std::string(kSchemeFileBytes, '\0'))
      << "the old file is unchanged";
  RecognitionScheme kept;

  // Yes learns and replaces the file: the question comes again, then the learned box, and the new
  // file loads.
  catcher_.answer = QMessageBox::Yes;
  Learn(study, 0, Text("旧方案"));
  ASSERT_EQ(catcher_.boxes.size(), 3u);
  EXPECT_EQ(catcher_.boxes[2].text, FromUtf8(StudyResultText(kLearnedText, "旧方案")));
  EXPECT_EQ(LoadScheme("旧方案", kept), SchemeLoadError::None);

  // A board one move past the opening is refused as a scheme; the box says it is not an opening
  // and what to do.
  test::BoardDrawing midGame;
  midGame.position = OpeningPosition();
  midGame.position[CellIndex(7, 1)] = kEmpty;
  midGame.position[CellIndex(7, 4)] = kRedCannon;
  test::AddBoardWindow(system_, test::RenderBoard(midGame), 100, 50, {}, "对局中");
  // Refresh lists the new window; its row is found by title, since stacking sets the order.
  Click(&study, study_id::kRefresh);
  const QList<QTableWidgetItem*> rows =
      study.windowList()->findItems(Text("对局中"), Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  Learn(study, rows[0]->row(), Text("新方案"));
  ASSERT_EQ(catcher_.boxes.size(), 4u);
  EXPECT_TRUE(catcher_.boxes[3].text.contains(Text("不是开局")))
      << catcher_.boxes[3].text.toStdString();
  EXPECT_TRUE(catcher_.boxes[3].text.contains(Text(kOpenANewGameText)));
}

// Selecting a row alone, without Learn, raises its window: the maximisable one is maximised, and
// the minimised one without a maximise box is restored, not maximised.
TEST_F(StudyTest, SelectingARowBringsItsWindowForward) {
  WindowHandle maximisable = AddBoardProgram("可最大化");
  WindowHandle fixed = AddBoardProgram("固定大小", false);
  system_.Update(fixed, [](auto& w) { w.minimized = true; });
  AddPlainWindow("最上面");
  CStudyDlg study(system_);
  study.show();
  // Rows run topmost first: 最上面, 固定大小, 可最大化.
  SelectRow(study.windowList(), 2);
  EXPECT_EQ(system_.TopLevelWindows().front(), maximisable);
  system_.Update(maximisable, [](auto& w) { EXPECT_TRUE(w.maximized); });
  SelectRow(study.windowList(), 1);
  EXPECT_EQ(system_.TopLevelWindows().front(), fixed);
  system_.Update(fixed, [](auto& w) {
    EXPECT_FALSE(w.minimized);
    EXPECT_FALSE(w.maximized);
  });
}

TEST_F(DialogTest, AboutBoxAndItsLink) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), Text("关于..."));
  EXPECT_EQ(LabelText(&about, about_id::kVersionLine), Text("代号: Tarn    版本号: 0.1"));
  EXPECT_EQ(LabelText(&about, about_id::kReleaseLine),
            Text("发行版本: ") + QString::fromUtf8(kPellinorVersion));
  EXPECT_EQ(DlgItem<QPushButton>(&about, about_id::kOk)->text(), Text("确定"));
  CStaticLink* link = about.contactLink();
  // The link's text is a mailto URL, drawn underlined with a pointing cursor in the unvisited
  // colour.
  EXPECT_TRUE(link->text().startsWith("mailto:"));
  EXPECT_EQ(link->textColour, QColor(CStaticLink::kUnvisitedColour));
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(link->font().underline());

  // Opened through the desktop's handler, by a release alone or by Space; then purple.
  test::UrlReceiver receiver;
  // QDesktopServices sends mailto URLs to the receiver's Open slot instead of the desktop; the
  // handler is removed before the test ends.
  QDesktopServices::setUrlHandler("mailto", &receiver, "Open");
  about.show();
  // A release alone opens the link and turns it the visited colour.
  QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(receiver.opened, QList<QUrl>({QUrl(link->text())}));
  EXPECT_EQ(link->textColour, QColor(CStaticLink::kVisitedColour));
  // Each link keeps its own visited state: a new box starts unvisited, and Space opens it too.
  CAboutDlg again;
  again.show();
  EXPECT_EQ(again.contactLink()->textColour, QColor(CStaticLink::kUnvisitedColour));
  QTest::keyClick(again.contactLink(), Qt::Key_Space);
  EXPECT_EQ(receiver.opened.size(), 2);
  EXPECT_EQ(again.contactLink()->textColour, QColor(CStaticLink::kVisitedColour));
  QDesktopServices::unsetUrlHandler("mailto");

  // A link with no text opens nothing and keeps the unvisited colour.
  CStaticLink empty;
  EXPECT_FALSE(empty.OpenLink());
  EXPECT_EQ(empty.textColour, QColor(CStaticLink::kUnvisitedColour));
}

}  // namespace
}  // namespace pellinor
