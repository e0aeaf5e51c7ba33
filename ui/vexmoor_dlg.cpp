#include "ui/vexmoor_dlg.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "board/recognition_scheme.h"
#include "platform/paths.h"
#include "ui/about_dlg.h"
#include "ui/board_diagram_widget.h"
#include "ui/common/dialog_choices.h"
#include "ui/common/dialog_logic.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/engine_texts.h"
#include "ui/common/play_panel.h"
#include "ui/dialog_support.h"
#include "ui/mode_panels.h"
#include "ui/study_dlg.h"

namespace pellinor {

namespace {

constexpr DialogFont kFont = kSongTi9;

// The game panel's width in dialog units; it is as high as the controls' area. The move list and
// the window states on the left, the board diagram and the analysis on the right.
constexpr int kGamePanelWidth = 330;
constexpr int kDiagramColumn = 205;  // pixels

void Move(QWidget* dialog, int id, int x, int y, int width, int height) {
  if (QWidget* control = DlgItem(dialog, id)) control->setGeometry(x, y, width, height);
}

// Shows the lines in the list, changing only the rows that differ, and scrolls to the last.
void ShowLines(QListWidget* list, const std::vector<std::string>& lines) {
  const int count = static_cast<int>(lines.size());
  while (list->count() > count) delete list->takeItem(list->count() - 1);
  for (int row = 0; row < count; ++row) {
    const QString text = FromUtf8(lines[row]);
    if (row < list->count()) {
      if (list->item(row)->text() != text) list->item(row)->setText(text);
    } else {
      list->addItem(text);
    }
  }
  if (count > 0) list->scrollToItem(list->item(count - 1));
}

// The remembered choices in QSettings. A position that older versions kept as a point reads as
// "x,y".
class SettingsChoiceStore : public ChoiceStore {
 public:
  std::optional<std::string> Value(const std::string& key) const override {
    const QString name = QString::fromStdString(key);
    if (!settings_.contains(name)) return std::nullopt;
    const QVariant value = settings_.value(name);
    if (value.typeId() == QMetaType::QPoint)
      return std::to_string(value.toPoint().x()) + "," + std::to_string(value.toPoint().y());
    return value.toString().toStdString();
  }
  void SetValue(const std::string& key, const std::string& value) override {
    settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
  }

 private:
  mutable QSettings settings_;
};

}  // namespace

CVexmoorDlg::CVexmoorDlg(WindowSystem& system, QWidget* parent)
    : QDialog(parent), system_(system), session_(system) {
  setWindowTitle(QStringLiteral("Pellinor"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFont(DialogQFont(kFont));
  setWindowIcon(AppIcon());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  menuBar_ = new QMenuBar(this);
  layout->setMenuBar(menuBar_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  client_ = new QWidget(this);
  client_->setFixedSize(DluSize(kFont, 369, 250));
  row->addWidget(client_);
  gamePanel_ = new QWidget(this);
  gamePanel_->setFixedSize(DluSize(kFont, kGamePanelWidth, 250));
  row->addWidget(gamePanel_);
  layout->addLayout(row);
  BuildMenu();
  BuildControls();
  BuildGamePanel();

  SetUpWindowList(windowList_);
  LayoutControls();
  DlgItem<QComboBox>(this, main_id::kRunMode)->setCurrentIndex(0);
  connect(DlgItem<QComboBox>(this, main_id::kRunMode), &QComboBox::currentIndexChanged, this,
          [this] { OnModeChange(); });
  // Save becomes usable when a run has ended.
  DlgItem(this, main_id::kSaveRecord)->setEnabled(false);
  RefreshWindowList();
  client_->installEventFilter(this);
  gamePanel_->installEventFilter(this);
  // Ctrl+S saves, F1 helps, F5 refreshes the window list.
  const auto shortcut = [this](QKeySequence keys, void (CVexmoorDlg::*handler)(), int control) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, handler, control] {
      if (DlgItem(this, control) == nullptr || DlgItem(this, control)->isEnabled())
        (this->*handler)();
    });
  };
  shortcut(QKeySequence::Save, &CVexmoorDlg::OnSaveRecord, main_id::kSaveRecord);
  shortcut(QKeySequence(Qt::Key_F1), &CVexmoorDlg::OnHelp, 0);
  shortcut(QKeySequence(Qt::Key_F5), &CVexmoorDlg::RefreshWindowList, main_id::kRefresh);
  // A double-click picks the window for the first slot of the shown panel that has none.
  connect(windowList_, &QTableWidget::cellDoubleClicked, this, [this] { OnPickFirstEmpty(); });
  pollTimer_ = new QTimer(this);
  pollTimer_->setInterval(kGameViewPollMs);
  connect(pollTimer_, &QTimer::timeout, this, &CVexmoorDlg::RefreshGameView);
  UpdateSchemeHint();
  RestoreChoices();
  RefreshGameView();
}

CVexmoorDlg::~CVexmoorDlg() {
  StopAndWaitForRun();
}

void CVexmoorDlg::BuildMenu() {
  QMenu* file = menuBar_->addMenu(Text("文件"));
  QAction* study = file->addAction(Text("学习..."), this, [this] { OnStudy(); });
  study->setData(main_id::kStudyCommand);
  QMenu* help = menuBar_->addMenu(Text("帮助"));
  help->addAction(Text("帮助"), this, [this] { OnHelp(); })->setData(main_id::kHelpCommand);
  help->addAction(Text("关于 Pellinor ..."), this, [this] { OnAbout(); })
      ->setData(main_id::kAboutCommand);
}

void CVexmoorDlg::BuildControls() {
  using namespace main_id;
  auto place = [this](QWidget* control, int id, int x, int y, int width, int height) {
    control->setGeometry(DluRect(kFont, x, y, width, height));
    SetControlId(control, id);
  };
  auto* modeLabel = new QLabel(Text("运行模式"), client_);
  modeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  place(modeLabel, kRunModeLabel, 19, 18, 35, 8);
  auto* mode = new QComboBox(client_);
  mode->addItems({Text("记谱模式"), Text("对战模式"), Text(kPlayModeText)});
  place(mode, kRunMode, 57, 15, 100, 30);

  windowList_ = new QTableWidget(client_);
  place(windowList_, kWindowList, 15, 48, 133, 144);

  recordPanel_ = new CWndRecordCfgDlg(client_);
  battlePanel_ = new CWndsVSCfgDlg(client_);
  playPanel_ = new CEnginePlayCfgDlg(client_);
  connect(recordPanel_, &CWndRecordCfgDlg::PickRequested, this, &CVexmoorDlg::OnPickWindow);
  connect(battlePanel_, &CWndsVSCfgDlg::PickRequested, this, &CVexmoorDlg::OnPickWindow);
  connect(playPanel_, &CEnginePlayCfgDlg::PickRequested, this, &CVexmoorDlg::OnPickWindow);

  auto button = [&](const char* text, int id, int x, int y, int width, int height,
                    void (CVexmoorDlg::*handler)()) {
    auto* control = new QPushButton(Text(text), client_);
    control->setAutoDefault(false);
    place(control, id, x, y, width, height);
    connect(control, &QPushButton::clicked, this, handler);
  };
  button("保存棋谱", kSaveRecord, 160, 176, 182, 15, &CVexmoorDlg::OnSaveRecord);
  button("刷新/重置", kRefresh, 17, 206, 50, 14, &CVexmoorDlg::RefreshWindowList);
  button("开始", kStart, 84, 207, 50, 14, &CVexmoorDlg::OnStart);
  button("停止", kStop, 152, 207, 50, 14, &CVexmoorDlg::OnStop);
  // Enter starts a run; Stop is there only while one is active.
  DlgItem<QPushButton>(client_, kStart)->setDefault(true);
  DlgItem(client_, kStop)->setEnabled(false);
  button("退出", kExit, 217, 207, 50, 14, &CVexmoorDlg::reject);

  auto* hint = new QLabel(Text(kNoSchemeHint), client_);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  hint->setStyleSheet(QStringLiteral("color: #b00000"));
  SetControlId(hint, kSchemeHint);
}

void CVexmoorDlg::BuildGamePanel() {
  using namespace main_id;
  auto* heading = new QLabel(gamePanel_);
  heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetControlId(heading, kGameHeading);
  for (int id : {kFirstWatchStatus, kSecondWatchStatus}) {
    auto* status = new QLabel(gamePanel_);
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetControlId(status, id);
  }
  moveList_ = new QListWidget(gamePanel_);
  moveList_->setSelectionMode(QAbstractItemView::NoSelection);
  moveList_->setFocusPolicy(Qt::NoFocus);
  SetControlId(moveList_, kMoveList);
  auto* notationBox = new QComboBox(gamePanel_);
  notationBox->addItems({Text(kChineseNotationText), Text(kIccsNotationText)});
  notationBox->setCurrentIndex(0);
  SetControlId(notationBox, kNotation);
  connect(notationBox, &QComboBox::currentIndexChanged, this, [this] { RefreshGameView(); });
  auto* choice = new QComboBox(gamePanel_);
  choice->hide();
  SetControlId(choice, kGameChoice);
  connect(choice, &QComboBox::activated, this, [this](int index) {
    shownIndex_ = index + 1 >= static_cast<int>(games_.size()) ? -1 : index;
    RefreshGameView();
  });
  auto* copy = new QPushButton(Text(kCopyGameText), gamePanel_);
  copy->setAutoDefault(false);
  SetControlId(copy, kCopyGame);
  connect(copy, &QPushButton::clicked, this, &CVexmoorDlg::OnCopyGame);

  diagram_ = new CBoardDiagram(gamePanel_);
  SetControlId(diagram_, analysis_id::kBoardDiagram);
  auto* useAnalysis = new QCheckBox(Text(kAnalysisBoxText), gamePanel_);
  useAnalysis->setToolTip(Text("每走一着，让分析引擎评估局面（红方的角度）并给出最佳着法"));
  SetControlId(useAnalysis, analysis_id::kUseAnalysis);
  auto* analysisPath = new QLineEdit(gamePanel_);
  analysisPath->setPlaceholderText(Text("UCI 或 UCCI 引擎程序"));
  SetControlId(analysisPath, analysis_id::kAnalysisPath);
  auto* chooseAnalysis = new QPushButton(QStringLiteral("..."), gamePanel_);
  chooseAnalysis->setAutoDefault(false);
  chooseAnalysis->setToolTip(Text("选择分析引擎程序"));
  SetControlId(chooseAnalysis, analysis_id::kChooseAnalysis);
  connect(chooseAnalysis, &QPushButton::clicked, this, [this, analysisPath] {
    const QString chosen = ChooseEngineProgram(this, analysisPath->text());
    if (chosen.isEmpty()) return;
    analysisPath->setText(chosen);
    DlgItem<QCheckBox>(this, analysis_id::kUseAnalysis)->setChecked(true);
  });
  auto* analysisLine = new QLabel(gamePanel_);
  analysisLine->setWordWrap(true);
  analysisLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  analysisLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SetControlId(analysisLine, analysis_id::kAnalysisLine);
  LayoutGamePanel();
}

void CVexmoorDlg::LayoutGamePanel() {
  using namespace main_id;
  const int H = gamePanel_->height();
  // The diagram and the analysis take a column on the right.
  const int D = kDiagramColumn;
  const int X = gamePanel_->width() - D - 5;
  const int diagramHeight = D * kRows / kColumns;
  Move(this, analysis_id::kBoardDiagram, X, 10, D, diagramHeight);
  Move(this, analysis_id::kUseAnalysis, X, diagramHeight + 14, D, 22);
  Move(this, analysis_id::kAnalysisPath, X, diagramHeight + 38, D - 30, 24);
  Move(this, analysis_id::kChooseAnalysis, X + D - 26, diagramHeight + 38, 26, 24);
  Move(this, analysis_id::kAnalysisLine, X, diagramHeight + 66, D, H - diagramHeight - 70);
  const int W = X - 5;
  // Each status line has room for three lines of text.
  Move(this, kGameHeading, 5, 10, W - 100, 25);
  Move(this, kGameChoice, W - 95, 8, 90, 25);
  Move(this, kFirstWatchStatus, 5, 37, W - 10, 48);
  Move(this, kSecondWatchStatus, 5, 87, W - 10, 48);
  Move(this, kMoveList, 5, 137, W - 10, H - 172);
  Move(this, kNotation, 5, H - 30, 110, 25);
  Move(this, kCopyGame, W - 95, H - 30, 90, 25);
}

bool CVexmoorDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) LayoutControls();
  if (watched == gamePanel_ && event->type() == QEvent::Resize) LayoutGamePanel();
  return QDialog::eventFilter(watched, event);
}

QWidget* CVexmoorDlg::PanelOf(int mode) const {
  if (mode == kPlayModeIndex) return playPanel_;
  return mode == kRecordModeIndex ? static_cast<QWidget*>(recordPanel_) : battlePanel_;
}

void CVexmoorDlg::ShowPanelTitles(int mode, WindowHandle first, WindowHandle second) {
  QWidget* panel = PanelOf(mode);
  if (mode == kPlayModeIndex) {
    ShowWindowTitle(system_, first, panel, play_id::kPlayWindowTitle);
    return;
  }
  const TitleLabels labels = TitleLabelsOf(mode);
  ShowWindowTitle(system_, first, panel, labels.first);
  ShowWindowTitle(system_, second, panel, labels.second);
}

void CVexmoorDlg::LayoutControls() {
  const QRect client = client_->rect();
  QWidget* active = PanelOf(runMode_);
  active->setEnabled(true);
  active->show();
  for (const ControlPlace& place :
       MainDialogLayout(client.left(), client.top(), client.left() + client.width(),
                        client.top() + client.height())) {
    if (place.id == kActivePanel)
      active->setGeometry(place.x, place.y, place.width, place.height);
    else
      Move(this, place.id, place.x, place.y, place.width, place.height);
  }
  // The hint shown while there is no scheme, beside the mode box.
  Move(this, main_id::kSchemeHint, client.left() + 170, client.top() + 10, client.width() - 175,
       25);
  for (int mode : {kRecordModeIndex, kBattleModeIndex, kPlayModeIndex}) {
    if (mode == runMode_) continue;
    PanelOf(mode)->setEnabled(false);
    PanelOf(mode)->hide();
  }
}

void CVexmoorDlg::OnModeChange() {
  const int index = DlgItem<QComboBox>(this, main_id::kRunMode)->currentIndex();
  if (index < kRecordModeIndex || index > kPlayModeIndex) return;
  runMode_ = index;
  LayoutControls();
  RefreshGameView();
  ShowPanelTitles(index, session_.watcher(0).window(), session_.watcher(1).window());
}

void CVexmoorDlg::RefreshWindowList() {
  if (runActive_) return;
  session_.DetachAll();
  // The panels show what the refresh left: no window.
  for (int mode : {kRecordModeIndex, kBattleModeIndex, kPlayModeIndex}) ShowPanelTitles(mode, 0, 0);
  RefreshWindowRows(system_, windowList_, rowWindows_);
}

WindowHandle CVexmoorDlg::PickSelectedWindow() {
  WindowHandle window = SelectedRowWindow(windowList_, rowWindows_);
  if (window) BringWindowForward(system_, window, this);
  return window;
}

void CVexmoorDlg::OnPickWindow(int message) {
  const std::optional<PickTarget> target =
      message == WM_PICK_PLAY_WINDOW ? kPlayPickTarget : PickTargetOf(message);
  // A watcher being tracked is not re-attached under its threads.
  if (!target || runActive_) return;
  WindowHandle window = PickSelectedWindow();
  if (!window) return;
  if (!session_.Attach(target->watcher, window))
    ShowMessageBox(Text(kAttachFailedText), Text(kAttachFailedCaption));
  ShowWindowTitle(system_, window, PanelOf(target->mode), target->label);
  ChooseRememberedScheme(target->mode, target->watcher, window);
}

void CVexmoorDlg::OnPickFirstEmpty() {
  if (runMode_ == kPlayModeIndex) {
    OnPickWindow(WM_PICK_PLAY_WINDOW);
    return;
  }
  const int first = runMode_ == 0 ? WM_PICK_GAME_WINDOW : WM_PICK_WINDOW_A;
  const int second = runMode_ == 0 ? WM_PICK_LIVE_WINDOW : WM_PICK_WINDOW_B;
  const bool ignoreLive = runMode_ == 0 && DlgItem<QCheckBox>(this, panel_id::kIgnoreLiveWindow) &&
                          DlgItem<QCheckBox>(this, panel_id::kIgnoreLiveWindow)->isChecked();
  const bool firstEmpty = session_.watcher(0).window() == 0;
  const bool secondEmpty = session_.watcher(1).window() == 0 && !ignoreLive;
  OnPickWindow(firstEmpty || !secondEmpty ? first : second);
}

namespace {

// The scheme boxes of the panels: [mode][window].
constexpr int kSchemeBoxes[3][2] = {{panel_id::kGameWindowScheme, panel_id::kLiveWindowScheme},
                                    {panel_id::kWindowAScheme, panel_id::kWindowBScheme},
                                    {play_id::kPlayWindowScheme, 0}};

}  // namespace

void CVexmoorDlg::ChooseRememberedScheme(int mode, int window, WindowHandle target) {
  const QString scheme =
      QString::fromStdString(RememberedScheme(SettingsChoiceStore(), system_.WindowTitle(target)));
  auto* box = DlgItem<QComboBox>(PanelOf(mode), kSchemeBoxes[mode][window]);
  if (scheme.isEmpty() || box == nullptr) return;
  const int index = box->findText(scheme);
  if (index >= 0) box->setCurrentIndex(index);
}

void CVexmoorDlg::RememberChoices(const RunConfig& config) {
  std::array<std::string, kRunWindows> titles;
  for (int i = 0; i < kRunWindows; ++i)
    if (config.Uses(i)) titles[i] = system_.WindowTitle(config.windows[i].window);
  SettingsChoiceStore store;
  RememberRun(store, runMode_, config, titles);
  if (config.mode == RunMode::Play) {
    const EngineChoice engine = playPanel_->Choice();
    RememberEngineDetails(store, engine);
  }
  RememberAnalysis(store, config.analysis.has_value(),
                   DlgItem<QLineEdit>(this, analysis_id::kAnalysisPath)->text().toStdString());
}

void CVexmoorDlg::RestoreChoices() {
  const RememberedChoices choices = LoadChoices(SettingsChoiceStore());
  if (choices.position)
    move((*choices.position)[0], (*choices.position)[1]);
  else
    PlaceBesideDemoBoard();
  if (!choices.enginePath.empty()) {
    EngineChoice engine;
    engine.path = choices.enginePath;
    engine.moveTimeMs = choices.engineMoveTimeMs.value_or(1000);
    engine.depth = choices.engineDepth;
    engine.options = choices.engineOptions;
    engine.limit = choices.engineLimit;
    engine.clock = choices.engineClock;
    playPanel_->SetChoice(engine);
    playPanel_->ChooseEngineSide(choices.engineSide.value_or(Side::Black));
  }
  DlgItem<QLineEdit>(this, analysis_id::kAnalysisPath)->setText(FromUtf8(choices.analysisPath));
  DlgItem<QCheckBox>(this, analysis_id::kUseAnalysis)->setChecked(choices.useAnalysis);
  DlgItem<QComboBox>(this, main_id::kNotation)->setCurrentIndex(choices.notation);
  int mode = choices.runMode;
  if (mode < kRecordModeIndex || mode > kPlayModeIndex) mode = kRecordModeIndex;
  DlgItem<QComboBox>(this, main_id::kRunMode)->setCurrentIndex(mode);
  OnModeChange();
  const int sideBoxes[kRunWindows] = {panel_id::kWindowASide, panel_id::kWindowBSide};
  for (int i = 0; i < kRunWindows; ++i) {
    if (!choices.sides[i]) continue;
    DlgItem<QComboBox>(battlePanel_, sideBoxes[i])
        ->setCurrentIndex(*choices.sides[i] == Side::Red ? 0 : 1);
  }
  if (choices.ignoreLive) {
    auto* ignore = DlgItem<QCheckBox>(recordPanel_, panel_id::kIgnoreLiveWindow);
    if (!ignore->isChecked()) ignore->click();
  }
  // The windows of the last run, when windows of the same titles are there again.
  for (int i = 0; i < (mode == kPlayModeIndex ? 1 : kRunWindows); ++i) {
    const std::string& title = choices.windowTitles[i];
    if (title.empty()) continue;
    for (const auto& [row, window] : rowWindows_) {
      if (system_.WindowTitle(window) != title) continue;
      if (window == session_.watcher(1 - i).window() || !session_.Attach(i, window)) continue;
      ShowPanelTitles(mode, session_.watcher(0).window(), session_.watcher(1).window());
      ChooseRememberedScheme(mode, i, window);
      break;
    }
  }
}

void CVexmoorDlg::OnStart() {
  if (runActive_) return;
  RunConfig config = ChosenRun();
  // The engines' boxes read before anything starts; a mistake there changes nothing.
  if (config.mode == RunMode::Play) {
    const EngineConfigResult engine = MakeEngineConfig(playPanel_->Choice());
    if (!engine.error.empty()) {
      ShowMessageBox(FromUtf8(engine.error), Text(kErrorCaption));
      return;
    }
    config.engine = engine.config;
    config.clock = engine.clock;
  }
  if (config.analysis && config.analysis->path.empty()) {
    ShowMessageBox(Text(kNoAnalysisPathText), Text(kErrorCaption));
    return;
  }
  RunListener& listener = *this;
  auto archive =
      std::make_unique<GameArchive>(listener, DataFolder() / Utf8Path(kArchiveFolderName),
                                    system_.WindowTitle(config.windows[0].window));
  const RunCheck check = session_.Start(config, *archive);
  if (!check.ok()) {
    // A run that cannot start changes nothing: the last run's game stays shown and savable.
    ShowMessageBox(FromUtf8(RunProblemText(check, config.mode)), Text(kErrorCaption));
    return;
  }
  runActive_ = true;
  RememberChoices(config);
  archive_ = std::move(archive);
  savedByUser_ = false;
  games_.assign(1, FollowedGame{});
  shownIndex_ = -1;
  relayWaits_.fill(RelayWait::None);
  engineFailure_.clear();
  timeUp_.clear();
  analysis_.reset();
  comments_.Clear();
  if (config.mode == RunMode::Play) playPanel_->ShowProtocol(Text(kEngineNotStartedText));
  BeginRun();
}

void CVexmoorDlg::OnStop() {
  session_.Stop();
}

RunConfig CVexmoorDlg::ChosenRun() const {
  using namespace panel_id;
  RunConfig config;
  config.mode = runMode_ == kPlayModeIndex     ? RunMode::Play
                : runMode_ == kRecordModeIndex ? RunMode::Record
                                               : RunMode::Battle;
  const auto scheme = [this](int id) {
    auto* combo = DlgItem<QComboBox>(this, id);
    return combo ? CutText(combo->currentText(), kMaxSchemeNameChars).toStdString() : std::string();
  };
  // A side box without a selection reads as black.
  const auto side = [this](int id) {
    auto* combo = DlgItem<QComboBox>(this, id);
    return combo && combo->currentIndex() == kRedSideIndex &&
                   combo->itemText(kRedSideIndex) == combo->currentText()
               ? Side::Red
               : Side::Black;
  };
  for (int i = 0; i < kRunWindows; ++i) config.windows[i].window = session_.watcher(i).window();
  if (config.mode == RunMode::Play) {
    config.windows[1] = {};
    config.windows[0].scheme = scheme(play_id::kPlayWindowScheme);
    config.engineSide = playPanel_->ChosenEngineSide();
    config.engine.path = playPanel_->Choice().path;
  } else if (config.mode == RunMode::Record) {
    config.windows[0].scheme = scheme(kGameWindowScheme);
    config.windows[1].scheme = scheme(kLiveWindowScheme);
    auto* ignore = DlgItem<QCheckBox>(this, kIgnoreLiveWindow);
    config.ignoreLive = ignore && ignore->isChecked();
  } else {
    config.windows[0].scheme = scheme(kWindowAScheme);
    config.windows[1].scheme = scheme(kWindowBScheme);
    config.windows[0].side = side(kWindowASide);
    config.windows[1].side = side(kWindowBSide);
  }
  if (DlgItem<QCheckBox>(this, analysis_id::kUseAnalysis)->isChecked()) {
    config.analysis = EngineConfig{};
    config.analysis->path =
        DlgItem<QLineEdit>(this, analysis_id::kAnalysisPath)->text().trimmed().toStdString();
    // A quick look after each move: the game goes on meanwhile.
    config.analysis->limits.moveTime = std::chrono::milliseconds(1000);
  }
  return config;
}

void CVexmoorDlg::BeginRun() {
  ranOnce_ = true;
  for (int i = 0; i < 2; ++i) watchSlots_[i].Begin(session_.watcher(i).window());
  pollTimer_->start();
  recordPanel_->EnableRecordPanel(false);
  battlePanel_->EnableBattlePanel(false);
  playPanel_->EnablePlayPanel(false);
  for (int id :
       {analysis_id::kUseAnalysis, analysis_id::kAnalysisPath, analysis_id::kChooseAnalysis})
    DlgItem(this, id)->setEnabled(false);
  for (int id : kRunLockedControls) DlgItem(this, id)->setEnabled(false);
  DlgItem(this, main_id::kStop)->setEnabled(true);
  RefreshGameView();
}

void CVexmoorDlg::EndRun() {
  recordPanel_->EnableRecordPanel(true);
  battlePanel_->EnableBattlePanel(true);
  playPanel_->EnablePlayPanel(true);
  for (int id :
       {analysis_id::kUseAnalysis, analysis_id::kAnalysisPath, analysis_id::kChooseAnalysis})
    DlgItem(this, id)->setEnabled(true);
  for (int id : kRunLockedControls) DlgItem(this, id)->setEnabled(true);
  DlgItem(this, main_id::kStop)->setEnabled(false);
  OnModeChange();
}

void CVexmoorDlg::FinishRun(RunMode mode, bool tell) {
  if (!runActive_) return;
  // The run has ended: the watcher's games are final, a game without a move included.
  if (std::vector<FollowedGame> games = session_.watcher(0).Games(); !games.empty())
    games_ = std::move(games);
  if (tell && !engineFailure_.empty())
    ShowMessageBox(FromUtf8(EngineFailedText(engineFailure_)), Text(kErrorCaption));
  else if (tell && !timeUp_.empty())
    ShowMessageBox(FromUtf8(TimeUpText(timeUp_)), Text(kNoticeCaption));
  else if (tell)
    ShowMessageBox(FromUtf8(RunEndedText(mode)), Text(kNoticeCaption));
  EndRun();
  runActive_ = false;
  relayWaits_.fill(RelayWait::None);
  pollTimer_->stop();
  RefreshGameView();
  emit RunEnded();
}

void CVexmoorDlg::keyPressEvent(QKeyEvent* event) {
  // Esc closes a drop-down or nothing; during a run it never ends the program.
  if (event->key() == Qt::Key_Escape && runActive_) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CVexmoorDlg::reject() {
  if (ConfirmQuit()) QDialog::reject();
}

bool CVexmoorDlg::ConfirmQuit() {
  const std::optional<std::string> question =
      QuitQuestion(runActive_, games_, savedByUser_,
                   archive_ ? archive_->CurrentFile() : std::filesystem::path());
  if (!question) return true;
  const std::string& text = *question;
  QMessageBox box(QMessageBox::Question, Text(kQuitCaption), FromUtf8(text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  box.button(QMessageBox::Save)->setText(Text(kQuitSaveText));
  box.button(QMessageBox::Discard)->setText(Text(kQuitDiscardText));
  box.button(QMessageBox::Cancel)->setText(Text(kQuitCancelText));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  const int answer = box.exec();
  if (answer == QMessageBox::Cancel) return false;
  StopAndWaitForRun();
  if (answer == QMessageBox::Discard) return true;
  OnSaveRecord();
  return savedByUser_;
}

void CVexmoorDlg::done(int result) {
  StopAndWaitForRun();
  SettingsChoiceStore store;
  RememberDialog(store, pos().x(), pos().y(), notation() == MoveNotation::Iccs ? 1 : 0);
  QDialog::done(result);
}

void CVexmoorDlg::StopAndWaitForRun() {
  closing_ = true;
  const RunMode mode = session_.config().mode;
  session_.Close();
  // The events the run sent before it ended are still queued; they come after this and change
  // only the game kept.
  FinishRun(mode, false);
  closing_ = false;
}

void CVexmoorDlg::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void CVexmoorDlg::FollowStateChanged(int, const FollowStatus&) {
  // The panel reads the state itself; this only spares the wait for the next poll.
  Post([this] { RefreshGameView(); });
}

void CVexmoorDlg::MoveRecorded(int window, const FollowedGame& game, std::size_t) {
  if (window != 0) return;
  Post([this, game] {
    UpdateCurrentGame(games_, game);
    RefreshGameView();
  });
}

void CVexmoorDlg::MovesTakenBack(int window, std::size_t, const FollowedGame& game) {
  if (window != 0) return;
  Post([this, game] {
    UpdateCurrentGame(games_, game);
    comments_.TakeBack(static_cast<std::uint32_t>(games_.size() - 1), game.moves.size());
    RefreshGameView();
  });
}

void CVexmoorDlg::NewGameStarted(int window, std::uint32_t, const FollowedGame& finished) {
  if (window != 0) return;
  Post([this, finished] {
    BeginNextGame(games_, finished);
    RefreshGameView();
  });
}

void CVexmoorDlg::RelayWaiting(int window, RelayWait why) {
  Post([this, window, why] {
    relayWaits_[window] = why;
    RefreshGameView();
  });
}

void CVexmoorDlg::EngineStarted(const std::string& name, EngineProtocol protocol) {
  Post([this, text = EngineStartedText(name, protocol)] {
    playPanel_->ShowProtocol(FromUtf8(text));
  });
}

void CVexmoorDlg::EngineFailed(const std::string& message) {
  Post([this, message] {
    engineFailure_ = message;
    playPanel_->ShowProtocol(FromUtf8(EngineFailedText(message)));
  });
}

void CVexmoorDlg::TimeRanOut(Side, bool, const std::string& message) {
  Post([this, message] { timeUp_ = message; });
}

void CVexmoorDlg::PositionAnalysed(std::uint32_t gameNumber, std::size_t plies,
                                   const Analysis& analysis, const std::string& message) {
  std::string text = message.empty() ? AnalysisText(analysis) : AnalysisFailedText(message);
  Post([this, gameNumber, plies, text = std::move(text), analysis, failed = !message.empty()] {
    if (!failed) comments_.Add(gameNumber, plies, analysis);
    analysis_ = ShownAnalysis{gameNumber, plies, text};
    ShowAnalysis();
  });
}

void CVexmoorDlg::ShowAnalysis() {
  auto* line = DlgItem<QLabel>(this, analysis_id::kAnalysisLine);
  QString text;
  // Only about the game shown, and told after which move.
  const int shown = shownIndex_ >= 0 ? shownIndex_ : static_cast<int>(games_.size()) - 1;
  if (analysis_ && static_cast<int>(analysis_->gameNumber) == shown) {
    text = FromUtf8(ShownAnalysisText(analysis_->plies, analysis_->text));
  } else if (runActive_ && session_.config().analysis) {
    text = Text(kAnalysisWaitingText);
  }
  if (line->text() != text) line->setText(text);
}

void CVexmoorDlg::RunEnded(RunEnd, int) {
  const RunMode mode = session_.config().mode;
  Post([this, mode] { FinishRun(mode, !closing_); });
}

MoveNotation CVexmoorDlg::notation() const {
  auto* box = DlgItem<QComboBox>(this, main_id::kNotation);
  return box && box->currentIndex() == 1 ? MoveNotation::Iccs : MoveNotation::Chinese;
}

WatchView CVexmoorDlg::ViewOf(int index) {
  return watchSlots_[index].View(session_.watcher(index), system_, runActive_, ranOnce_);
}

void CVexmoorDlg::RefreshGameView() {
  using namespace main_id;
  DlgItem<QLabel>(this, kGameHeading)->setText(FromUtf8(GameHeadingText(runMode_, ShownGame())));
  const int ids[] = {kFirstWatchStatus, kSecondWatchStatus};
  for (int i = 0; i < 2; ++i) {
    std::string text = WatchStatusText(runMode_, i, ViewOf(i), runActive_, relayWaits_[i]);
    // Play mode has one window; the engine's state takes the second line.
    if (runMode_ == kPlayModeIndex && i == 1)
      text = DlgItem<QLabel>(playPanel_, play_id::kEngineProtocol)->text().toStdString();
    const QString line = FromUtf8(text);
    auto* label = DlgItem<QLabel>(this, ids[i]);
    if (label->text() != line) label->setText(line);
  }
  auto* choice = DlgItem<QComboBox>(this, kGameChoice);
  const int count = static_cast<int>(games_.size());
  while (choice->count() > count) choice->removeItem(choice->count() - 1);
  while (choice->count() < count) choice->addItem(FromUtf8(GameChoiceText(choice->count())));
  choice->setCurrentIndex(shownIndex_ >= 0 && shownIndex_ < count ? shownIndex_ : count - 1);
  choice->setVisible(count > 1);
  FollowedGame game = ShownGame();
  const MoveNotation shown = notation();
  ShowAnalysis();
  if (shownNotation_ == shown && game == shownGame_) return;
  diagram_->SetDiagram(DiagramOf(game));
  ShowLines(moveList_, GamePanelLines(game, shown));
  // Moves worked out at the start, and the note before them, in grey.
  const std::size_t marked = std::min(game.reconstructed, game.moves.size());
  const int firstSeen =
      marked == 0 ? 0 : 2 + static_cast<int>((marked - 1 + (game.firstMover == Side::Black)) / 2);
  for (int row = 0; row < moveList_->count(); ++row)
    moveList_->item(row)->setForeground(row < firstSeen ? QBrush(Qt::darkGray) : QBrush());
  shownGame_ = std::move(game);
  shownNotation_ = shown;
}

FollowedGame CVexmoorDlg::ShownGame() const {
  return ShownGameOf(games_, shownIndex_);
}

void CVexmoorDlg::OnCopyGame() {
  const FollowedGame game = ShownGame();
  QGuiApplication::clipboard()->setText(FromUtf8(GameText(game, notation())));
}

void CVexmoorDlg::UpdateSchemeHint() {
  if (QWidget* hint = DlgItem(this, main_id::kSchemeHint)) hint->setVisible(ListSchemes().empty());
}

void CVexmoorDlg::OnStudy() {
  {
    CStudyDlg study(system_);
    study.exec();
  }
  using namespace panel_id;
  for (int id : {kGameWindowScheme, kLiveWindowScheme, kWindowAScheme, kWindowBScheme,
                 play_id::kPlayWindowScheme})
    if (auto* box = DlgItem<QComboBox>(this, id)) FillSchemeCombo(box);
  UpdateSchemeHint();
}

void CVexmoorDlg::OnHelp() {
  const std::filesystem::path file = UserGuideFile();
  const QString path = QFile::decodeName(file.c_str());
  // Without a browser to open it, the user learns where the guide is.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
    ShowMessageBox(Text(kHelpFailedText) + path, Text(kErrorCaption));
}

void CVexmoorDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

QString CVexmoorDlg::SaveFolder() const {
  const QString last = QSettings().value(QStringLiteral("saveFolder")).toString();
  if (!last.isEmpty() && QDir(last).exists()) return last;
  const std::filesystem::path archive = DataFolder() / Utf8Path(kArchiveFolderName);
  std::error_code error;
  std::filesystem::create_directories(archive, error);
  return QFile::decodeName(archive.c_str());
}

void CVexmoorDlg::PlaceBesideDemoBoard() {
  const std::optional<WindowHandle> board = FindDemoBoard(system_);
  Rect area;
  if (!board || !system_.GetWindowRect(*board, area)) return;
  QScreen* screen = QGuiApplication::screenAt(QPoint(area.left, area.top));
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // The frame is not known before the dialog is shown: allow for a title bar and borders.
  const QSize size = sizeHint() + QSize(10, 40);
  const Point place =
      PlaceBeside(area, size.width(), size.height(),
                  Rect{available.left(), available.top(), available.left() + available.width(),
                       available.top() + available.height()});
  move(place.x, place.y);
}

void CVexmoorDlg::OnSaveRecord() {
  if (runActive_) return;
  if (NothingToSave(ShownGame())) {
    ShowMessageBox(Text(kNothingToSaveText), Text(kSaveFailedCaption));
    return;
  }
  SettingsChoiceStore store;
  QFileDialog dialog(this, Text(kSaveTitle), SaveFolder(), Text(kSaveFilter));
  const std::vector<SaveFilter> filters = SaveFilters(games_.size());
  QStringList names;
  for (SaveFilter filter : filters) names << Text(SaveFilterText(filter));
  dialog.setNameFilters(names);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(Text(kSaveSuffix));
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    dialog.setDefaultSuffix(Text(filter == Text(kSaveFilter) ? kSaveSuffix : kPgnSuffix));
  });
  dialog.selectFile(QDir(SaveFolder()).filePath(Text(kSaveInitialName)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  const qsizetype chosen = names.indexOf(dialog.selectedNameFilter());
  const SaveFilter format = SaveFormatOf(QFileInfo(path).suffix().toLower().toStdString(),
                                         chosen < 0 ? SaveFilter::Xqf : filters[chosen]);
  const std::filesystem::path file(QFile::encodeName(path).toStdString());
  const std::size_t shown = shownIndex_ >= 0 && shownIndex_ < static_cast<int>(games_.size())
                                ? static_cast<std::size_t>(shownIndex_)
                                : games_.size() - 1;
  const RecordError result = SaveGames(games_, ShownGame(), format, file, PgnDateToday(),
                                       comments_.Of(shown), comments_.comments());
  if (result == RecordError::None) {
    savedByUser_ = true;
    RememberSaveFolder(store, QFileInfo(path).absolutePath().toStdString());
  }
  const SaveMessage message = SaveResultMessage(result);
  ShowMessageBox(Text(message.text), Text(message.caption));
}

}  // namespace pellinor
