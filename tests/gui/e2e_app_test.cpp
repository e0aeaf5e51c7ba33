// Pellinor from start to end on an Xvfb server, driven with the pointer and the keyboard as a
// person would: learn a scheme in the study dialog, mirror a game from one demo board into
// another in record mode, stop, save it as XQF, and let two demo boards play each other in battle
// mode. Screenshots of the dialogs go to the build tree's artifacts folder.
//
// Where the controls are comes from a twin of each dialog built in this process on Qt's offscreen
// platform with the application's fonts and the same window list: the twin lays itself out as the
// real one does, and the real window's size is checked against it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenuBar>
#include <QTableWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "platform/paths.h"
#include "platform/x11/x11_window_system.h"
#include "tests/e2e/game_notation.h"
#include "tests/gui/e2e_desktop.h"
#include "ui/dialog_support.h"
#include "ui/mode_panels.h"
#include "ui/study_dlg.h"
#include "ui/vexmoor_app.h"
#include "ui/vexmoor_dlg.h"

namespace pellinor::test {
namespace {

using namespace std::chrono_literals;

constexpr char kMainTitle[] = "Pellinor";
constexpr char kStudyTitle[] = "好好学习，天天向上！";
constexpr char kAboutTitle[] = "关于...";
constexpr char kSaveDialogTitle[] = "保存棋谱文件";
constexpr char kBoardATitle[] = "演示棋盘 甲";
constexpr char kBoardBTitle[] = "演示棋盘 乙";
constexpr char kSchemeName[] = "演示棋盘";

// Where the windows stand: none covers another, so that the pointer reaches each.
constexpr QPoint kMainAt{40, 785};
constexpr QPoint kBoardAAt{900, 10};
constexpr QPoint kBoardBAt{900, 580};
constexpr int kBoardSpacing = 40;

// A person's pause between their own moves, long enough for the watchers to see each board.
constexpr auto kThinkTime = 1500ms;
constexpr auto kRelayTimeout = 20s;

// A move as seen in an unflipped board: row 0 at the top (black's back rank), as the demo board
// prints it.
struct Step {
  int fromRow, fromCol, toRow, toCol;
};

std::string PrintedLine(const Step& step) {
  return "move " + std::to_string(step.fromRow) + " " + std::to_string(step.fromCol) + " " +
         std::to_string(step.toRow) + " " + std::to_string(step.toCol);
}

std::vector<Ply> PliesOf(const std::vector<Step>& steps) {
  std::vector<Ply> plies;
  for (const Step& s : steps)
    plies.push_back(PlyOfMove({0, s.fromRow, s.fromCol, s.toRow, s.toCol}));
  return plies;
}

class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    std::string error;
    system_ = CreateX11WindowSystem(server_.display(), &error);
    ASSERT_TRUE(system_) << error;
    desktop_ = std::make_unique<Desktop>(server_, *system_);
    // The application keeps its schemes in data/ beside itself: a copy of it of our own.
    std::filesystem::create_directories(appFolder_ / "data");
    std::filesystem::copy_file(std::string(PELLINOR_BIN_DIR) + "/pellinor",
                               appFolder_ / "pellinor");
    ASSERT_NO_FATAL_FAILURE(boardA_ = StartBoard(kBoardATitle, kBoardAAt, &windowA_));
    ASSERT_NO_FATAL_FAILURE(boardB_ = StartBoard(kBoardBTitle, kBoardBAt, &windowB_));
  }

  void TearDown() override {
    twin_.reset();
    SetDataFolder({});
    if (app_) app_->Stop();
  }

  std::unique_ptr<Process> StartBoard(const char* title, QPoint at, WindowHandle* window) {
    auto board = StartDemoBoard(
        server_, {"--title", title, "--spacing", std::to_string(kBoardSpacing), "--print-moves"},
        /*collectOutput=*/true);
    EXPECT_TRUE(board) << "no demo board";
    if (!board) return nullptr;
    *window = WaitForWindow(*system_, title);
    EXPECT_NE(*window, 0u) << "no window titled " << title;
    if (*window) {
      EXPECT_TRUE(desktop_->Move(*window, at.x(), at.y()));
    }
    return board;
  }

  // Starts Pellinor after the boards (it lists the windows present at its start) and builds the
  // twin of its main dialog.
  void StartApp() {
    app_ = server_.Start((appFolder_ / "pellinor").string(), {});
    ASSERT_TRUE(app_);
    dialog_ = WaitForWindow(*system_, kMainTitle);
    ASSERT_NE(dialog_, 0u) << "the main dialog did not open";
    ASSERT_TRUE(desktop_->Move(dialog_, kMainAt.x(), kMainAt.y()));
    twin_ = std::make_unique<CVexmoorDlg>(*system_);
    twin_->show();
    QApplication::processEvents();
    int width = 0, height = 0;
    ASSERT_TRUE(system_->GetClientSize(dialog_, width, height));
    ASSERT_EQ(QSize(width, height), twin_->size()) << "the twin is not laid out as the dialog";
    ASSERT_EQ(RowOf(twin_->rowWindows(), windowA_) >= 0, true) << "board A is not listed";
    ASSERT_EQ(RowOf(twin_->rowWindows(), windowB_) >= 0, true) << "board B is not listed";
  }

  static int RowOf(const RowWindowMap& rows, WindowHandle window) {
    for (const auto& [row, listed] : rows)
      if (listed == window) return row;
    return -1;
  }

  // The centre of the window list's row that shows `window`, in the dialog.
  static QPoint RowPoint(const QWidget* dialog, const QTableWidget* list, const RowWindowMap& rows,
                         WindowHandle window) {
    const QRect rect = list->visualItemRect(list->item(RowOf(rows, window), 0));
    return CentreIn(dialog, list->viewport(), rect);
  }

  // Brings the main dialog forward and clicks a point of it.
  bool ClickDialog(QPoint at) { return desktop_->Raise(dialog_) && desktop_->Click(dialog_, at); }

  QPoint MainControl(int id) const { return CentreIn(twin_.get(), DlgItem(twin_.get(), id)); }
  QPoint PanelControl(const QWidget* panel, int id) const {
    return CentreIn(twin_.get(), DlgItem(panel, id));
  }

  // Opens the menu bar's menu `index` and triggers its entry `entry` (from 0) with the keyboard.
  void ChooseMenu(int index, int entry) {
    QMenuBar* bar = twin_->menuBar();
    const QRect item = bar->actionGeometry(bar->actions().at(index));
    ASSERT_TRUE(ClickDialog(CentreIn(twin_.get(), bar, item)));
    std::vector<std::string> keys(entry + 1, "Down");
    keys.push_back("Return");
    ASSERT_TRUE(desktop_->Keys(keys));
  }

  // Opens a combo box of the dialog by its arrow and moves `downs` entries down in its list.
  void ChooseInCombo(const QWidget* panel, int id, int downs) {
    const QWidget* box = DlgItem(panel, id);
    ASSERT_TRUE(box);
    const QRect arrow(box->width() - 12, 0, 8, box->height());
    ASSERT_TRUE(ClickDialog(CentreIn(twin_.get(), box, arrow)));
    std::vector<std::string> keys(downs, "Down");
    keys.push_back("Return");
    ASSERT_TRUE(desktop_->Keys(keys));
  }

  // Picks a window for a panel slot as a person does: its row in the list, then the ">>" button.
  void PickWindow(const QWidget* panel, int buttonId, WindowHandle window) {
    ASSERT_TRUE(
        ClickDialog(RowPoint(twin_.get(), twin_->windowList(), twin_->rowWindows(), window)));
    ASSERT_TRUE(ClickDialog(PanelControl(panel, buttonId)));
    EXPECT_EQ(desktop_->WaitForBox(kAttachFailedCaption, 1s), 0u)
        << "Pellinor found no board in " << system_->WindowTitle(window);
  }

  // The scheme learned from board A, read back from the application's data folder.
  void LoadLearnedScheme() {
    SetDataFolder(appFolder_ / "data");
    ASSERT_EQ(LoadScheme(kSchemeName, scheme_), SchemeLoadError::None)
        << "no usable scheme was saved";
  }

  // Plays a move on a board with two clicks, as a person does, and waits until the board took it.
  void Play(WindowHandle window, Process& board, const Step& step) {
    const CellPoint from = scheme_.cells[CellIndex(step.fromRow, step.fromCol)];
    const CellPoint to = scheme_.cells[CellIndex(step.toRow, step.toCol)];
    ASSERT_TRUE(desktop_->Raise(window));
    ASSERT_TRUE(desktop_->Click(window, {from.x, from.y}));
    ASSERT_TRUE(desktop_->Click(window, {to.x, to.y}));
    ASSERT_TRUE(board.WaitForLine(PrintedLine(step), 5s)) << "the board did not take the move";
  }

  static std::vector<std::string> MoveLines(const Process& board) {
    std::vector<std::string> lines;
    for (const std::string& line : board.OutputLines())
      if (line.rfind("move ", 0) == 0) lines.push_back(line);
    return lines;
  }

  static std::vector<std::string> LinesOf(const std::vector<Step>& steps) {
    std::vector<std::string> lines;
    for (const Step& step : steps) lines.push_back(PrintedLine(step));
    return lines;
  }

  XvfbServer server_;
  std::unique_ptr<WindowSystem> system_;
  std::unique_ptr<Desktop> desktop_;
  std::filesystem::path appFolder_ = server_.home() / "app";
  std::unique_ptr<Process> boardA_, boardB_, app_;
  WindowHandle windowA_ = 0, windowB_ = 0, dialog_ = 0;
  std::unique_ptr<CVexmoorDlg> twin_;
  RecognitionScheme scheme_;
};

TEST_F(AppTest, LearnRecordStopAndSave) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_TRUE(desktop_->Screenshot("main-dialog-at-start"));

  // 文件 > 学习...: the study dialog lists the same windows; board A shows the opening position.
  ASSERT_NO_FATAL_FAILURE(ChooseMenu(0, 0));
  const WindowHandle study = WaitForWindow(*system_, kStudyTitle);
  ASSERT_NE(study, 0u) << "the study dialog did not open";
  CStudyDlg studyTwin(*system_);
  studyTwin.show();
  QApplication::processEvents();
  ASSERT_TRUE(desktop_->Click(
      study, RowPoint(&studyTwin, studyTwin.windowList(), studyTwin.rowWindows(), windowA_)));
  ASSERT_TRUE(
      desktop_->Click(study, CentreIn(&studyTwin, DlgItem(&studyTwin, study_id::kSchemeName))));
  ASSERT_TRUE(desktop_->Type(kSchemeName));
  ASSERT_TRUE(desktop_->Screenshot("study-dialog"));
  ASSERT_TRUE(desktop_->Click(study, CentreIn(&studyTwin, DlgItem(&studyTwin, study_id::kLearn))));
  // "学好了！" in a box with a blank caption; the scheme file is there once it shows.
  const WindowHandle learned = desktop_->WaitForBox(" ", 30s);
  ASSERT_NE(learned, 0u) << "no message after learning";
  ASSERT_TRUE(desktop_->Screenshot("study-learned"));
  ASSERT_NO_FATAL_FAILURE(LoadLearnedScheme());
  ASSERT_TRUE(desktop_->Answer(" "));
  // The line under the name tells how learning went.
  ASSERT_TRUE(desktop_->Screenshot("study-dialog-after-learning"));
  ASSERT_TRUE(desktop_->Click(study, CentreIn(&studyTwin, DlgItem(&studyTwin, study_id::kClose))));
  ASSERT_TRUE(desktop_->WaitUntilClosed(study));

  // Record mode: board A is the game window, board B the live window; the scheme boxes were
  // filled again when the study dialog closed and show the new scheme.
  const QWidget* panel = twin_->recordPanel();
  ASSERT_NO_FATAL_FAILURE(PickWindow(panel, panel_id::kPickGameWindow, windowA_));
  ASSERT_NO_FATAL_FAILURE(PickWindow(panel, panel_id::kPickLiveWindow, windowB_));
  ASSERT_TRUE(desktop_->Screenshot("main-dialog-record-mode"));
  ASSERT_TRUE(ClickDialog(MainControl(main_id::kStart)));
  std::this_thread::sleep_for(kThinkTime);  // the watcher takes its first image

  const std::vector<Step> game = {
      {7, 7, 7, 4},  // 炮二平五
      {0, 7, 2, 6},  // 马8进7
      {9, 7, 7, 6},  // 马二进三
      {0, 8, 0, 7},  // 车9平8
      {7, 4, 3, 4},  // 炮五进四, takes the centre pawn
      {0, 1, 2, 2},  // 马2进3 (a screen on the e-file, as 炮2平5, would leave black in check)
  };
  for (const Step& step : game) {
    ASSERT_NO_FATAL_FAILURE(Play(windowA_, *boardA_, step));
    EXPECT_TRUE(boardB_->WaitForLine(PrintedLine(step), kRelayTimeout))
        << PrintedLine(step) << " never reached the live window";
    std::this_thread::sleep_for(kThinkTime);
  }
  EXPECT_TRUE(desktop_->WindowShot(windowA_, "record-mode-game-window"));
  EXPECT_TRUE(desktop_->WindowShot(windowB_, "record-mode-live-window"));
  // The game panel lists the game as it grows; 复制棋谱 puts it on the clipboard.
  ASSERT_TRUE(desktop_->Raise(dialog_));
  ASSERT_TRUE(desktop_->Screenshot("main-dialog-record-live-list"));
  ASSERT_TRUE(ClickDialog(MainControl(main_id::kCopyGame)));
  EXPECT_EQ(desktop_->ClipboardText(),
            "1. 炮二平五\u3000马８进７\n2. 马二进三\u3000车９平８\n3. 炮五进四\u3000马２进３\n");

  ASSERT_TRUE(ClickDialog(MainControl(main_id::kStop)));
  ASSERT_TRUE(desktop_->Answer(kNoticeCaption)) << "no end-of-run message";
  EXPECT_EQ(MoveLines(*boardB_), LinesOf(game)) << "the live window got other moves";

  // Save: Qt's file dialog, the path typed over the proposed name.
  const auto xqf = server_.home() / "对局.xqf";
  ASSERT_TRUE(ClickDialog(MainControl(main_id::kSaveRecord)));
  const WindowHandle fileDialog = WaitForWindow(*system_, kSaveDialogTitle);
  ASSERT_NE(fileDialog, 0u) << "no Save-As dialog";
  ASSERT_TRUE(WaitUntilSteady(*system_, fileDialog));
  ASSERT_TRUE(desktop_->Point(fileDialog, {40, 40}));
  ASSERT_TRUE(desktop_->Keys({"ctrl+a"}));
  ASSERT_TRUE(desktop_->Type(xqf.string(), 120));
  ASSERT_TRUE(desktop_->Keys({"Return"}));
  ASSERT_TRUE(desktop_->Answer("保存成功")) << "no success message";

  std::string error;
  const auto record = ReadXqfFile(xqf, &error);
  std::string saved;
  for (const auto& entry : std::filesystem::directory_iterator(server_.home()))
    saved += " " + entry.path().filename().string();
  ASSERT_TRUE(record) << error << "; files in the home folder:" << saved;
  EXPECT_EQ(record->pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(record->plies), GameText(PliesOf(game)));

  // 帮助 > 关于 Pellinor ...
  ASSERT_NO_FATAL_FAILURE(ChooseMenu(1, 1));
  ASSERT_NE(WaitForWindow(*system_, kAboutTitle), 0u) << "no about box";
  ASSERT_TRUE(desktop_->Screenshot("about-box"));
  ASSERT_TRUE(desktop_->Answer(kAboutTitle));

  ASSERT_TRUE(ClickDialog(MainControl(main_id::kExit)));
  EXPECT_EQ(app_->Wait(15s), 0) << "Pellinor did not end on 退出";
}

// pellinor-cli follows board A three times at once, printing the same moves as cells, in ICCS and
// in Chinese notation.
TEST_F(AppTest, CliPrintsMovesInEachNotation) {
  const std::string cli = std::string(PELLINOR_BIN_DIR) + "/pellinor-cli";
  const std::vector<std::string> common = {"--display", server_.display(), "--data",
                                           (appFolder_ / "data").string()};
  auto withCommon = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), common.begin(), common.end());
    return arguments;
  };
  ASSERT_EQ(
      RunProgram(cli,
                 withCommon({"learn", "--window", std::to_string(windowA_), "--name", kSchemeName}),
                 server_.ClientEnvironment()),
      0);
  auto schemes = server_.Start(cli, withCommon({"schemes"}), /*collectOutput=*/true);
  ASSERT_TRUE(schemes);
  EXPECT_EQ(schemes->Wait(10s), 0);
  EXPECT_EQ(schemes->OutputLines(), std::vector<std::string>{kSchemeName});
  ASSERT_NO_FATAL_FAILURE(LoadLearnedScheme());

  struct Follower {
    std::string notation;
    std::vector<std::string> lines;
    std::unique_ptr<Process> process;
  };
  Follower followers[] = {
      {"cells", {"12 7 7 7 4", "1 0 7 2 6"}, nullptr},
      {"iccs", {"h2e2", "h9g7"}, nullptr},
      {"chinese", {"炮二平五", "马８进７"}, nullptr},
  };
  for (Follower& follower : followers) {
    const auto xqf = server_.home() / (follower.notation + ".xqf");
    follower.process = server_.Start(
        cli,
        withCommon({"follow", "--window", std::to_string(windowA_), "--scheme", kSchemeName,
                    "--xqf", xqf.string(), "--notation", follower.notation}),
        /*collectOutput=*/true);
    ASSERT_TRUE(follower.process);
  }
  std::this_thread::sleep_for(kThinkTime);
  ASSERT_NO_FATAL_FAILURE(Play(windowA_, *boardA_, {7, 7, 7, 4}));
  std::this_thread::sleep_for(kThinkTime);
  ASSERT_NO_FATAL_FAILURE(Play(windowA_, *boardA_, {0, 7, 2, 6}));
  for (Follower& follower : followers) {
    EXPECT_TRUE(follower.process->WaitForLine(follower.lines.back(), kRelayTimeout))
        << follower.notation;
    EXPECT_EQ(follower.process->Stop(), 0) << follower.notation;
    EXPECT_EQ(follower.process->OutputLines(), follower.lines) << follower.notation;
  }
  auto bad =
      server_.Start(cli, withCommon({"follow", "--window", std::to_string(windowA_), "--scheme",
                                     kSchemeName, "--xqf", "x.xqf", "--notation", "wxf"}));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->Wait(10s), 2) << "an unknown notation is a usage error";
}

TEST_F(AppTest, BattleRelaysEachSideToTheOtherBoard) {
  // A scheme learned beforehand, as from an earlier session, on the board as Pellinor shows it
  // once picked: maximised.
  system_->ShowMaximized(windowA_);
  ASSERT_TRUE(WaitUntilSteady(*system_, windowA_));
  SetDataFolder(appFolder_ / "data");
  ASSERT_TRUE(LearnScheme(*system_, windowA_, scheme_, kSchemeName).Learned());
  ASSERT_NO_FATAL_FAILURE(StartApp());

  // 对战模式: A plays red, B black; the person plays red on A and black on B.
  ASSERT_NO_FATAL_FAILURE(ChooseInCombo(twin_->clientArea(), main_id::kRunMode, 1));
  // The twin follows, so that it shows the battle panel where the dialog now shows it.
  DlgItem<QComboBox>(twin_.get(), main_id::kRunMode)->setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_EQ(twin_->runMode(), 1);
  const QWidget* panel = twin_->battlePanel();
  ASSERT_NO_FATAL_FAILURE(PickWindow(panel, panel_id::kPickWindowA, windowA_));
  ASSERT_NO_FATAL_FAILURE(PickWindow(panel, panel_id::kPickWindowB, windowB_));
  ASSERT_NO_FATAL_FAILURE(ChooseInCombo(panel, panel_id::kWindowBSide, 1));  // 黑方
  ASSERT_TRUE(desktop_->Screenshot("main-dialog-battle-mode"));
  ASSERT_TRUE(ClickDialog(MainControl(main_id::kStart)));
  std::this_thread::sleep_for(kThinkTime);

  const std::vector<Step> game = {
      {7, 1, 7, 4},  // red on A: 炮八平五
      {0, 1, 2, 2},  // black on B: 马2进3
      {9, 1, 7, 2},  // 马八进七
      {0, 0, 0, 1},  // 车1平2
      {9, 0, 9, 1},  // 车九平八
      {2, 7, 2, 4},  // 炮8平5
  };
  for (std::size_t i = 0; i < game.size(); ++i) {
    const bool red = i % 2 == 0;
    Process& own = red ? *boardA_ : *boardB_;
    Process& other = red ? *boardB_ : *boardA_;
    ASSERT_NO_FATAL_FAILURE(Play(red ? windowA_ : windowB_, own, game[i]));
    ASSERT_TRUE(other.WaitForLine(PrintedLine(game[i]), kRelayTimeout))
        << PrintedLine(game[i]) << " was not relayed to " << (red ? "B" : "A");
    std::this_thread::sleep_for(kThinkTime);
  }
  EXPECT_TRUE(desktop_->WindowShot(windowA_, "battle-mode-window-a"));
  EXPECT_TRUE(desktop_->WindowShot(windowB_, "battle-mode-window-b"));

  ASSERT_TRUE(ClickDialog(MainControl(main_id::kStop)));
  ASSERT_TRUE(desktop_->Answer(kNoticeCaption)) << "no end-of-run message";
  // Each board saw the whole game once: its own side's moves by hand, the other's relayed.
  EXPECT_EQ(MoveLines(*boardA_), LinesOf(game));
  EXPECT_EQ(MoveLines(*boardB_), LinesOf(game));
  // The game panel shows A's game, whole, after the run.
  ASSERT_TRUE(desktop_->Screenshot("main-dialog-battle-after-run"));
  ASSERT_TRUE(ClickDialog(MainControl(main_id::kCopyGame)));
  EXPECT_EQ(desktop_->ClipboardText(),
            "1. 炮八平五\u3000马２进３\n2. 马八进七\u3000车１平２\n3. 车九平八\u3000炮８平５\n");

  // The game was not saved: 退出 asks, and 不保存 quits (the game stays in the archive).
  ASSERT_TRUE(ClickDialog(MainControl(main_id::kExit)));
  ASSERT_TRUE(desktop_->AnswerWith(kQuitCaption, {"alt+n"})) << "no question on 退出";
  EXPECT_EQ(app_->Wait(15s), 0) << "Pellinor did not end on 退出";
}

}  // namespace
}  // namespace pellinor::test

// The twins live on Qt's offscreen platform with the application's own fonts, and a home of our
// own so that nothing lands in the real one (font caches, for one).
int main(int argc, char** argv) {
  pellinor::test::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  for (const char* variable :
       {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    const auto folder = home.path() / variable;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv(variable, folder.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pellinor::CVexmoorApp app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
