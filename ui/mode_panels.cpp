#include "ui/mode_panels.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "board/recognition_scheme.h"
#include "ui/common/play_panel.h"
#include "ui/dialog_support.h"
#include "ui/window_list.h"

namespace pellinor {

namespace {

constexpr DialogFont kPanelFont = kShellDlg8;

template <typename T>
T* Place(T* control, int id, int x, int y, int width, int height) {
  QRect rect = DluRect(kPanelFont, x, y, width, height);
  // Combo boxes keep their own height; the template's height is that of the dropped list.
  if (qobject_cast<QComboBox*>(control)) rect.setHeight(control->sizeHint().height());
  control->setGeometry(rect);
  if (id) SetControlId(control, id);
  return control;
}

void AddDescription(QWidget* panel, const char* text, int y, int height) {
  auto* label = new QLabel(QString::fromUtf8(text), panel);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(label, 0, 6, y, 188, height);
}

void AddGroup(QWidget* panel, const char* title, int y) {
  Place(new QGroupBox(QString::fromUtf8(title), panel), 0, 49, y, 144, 51);
}

QPushButton* AddPickButton(QWidget* panel, int id, int y, const char* tip) {
  auto* button = new QPushButton(QStringLiteral(">>"), panel);
  button->setAutoDefault(false);
  button->setToolTip(QString::fromUtf8(tip));
  return Place(button, id, 6, y, 37, 14);
}

void AddTitleLabel(QWidget* panel, int id, int y) {
  Place(new QLabel(QString::fromUtf8(kNoWindowTitle), panel), id, 58, y, 129, 8);
}

QComboBox* AddCombo(QWidget* panel, int id, int x, int y, int width, bool editable) {
  auto* box = new QComboBox(panel);
  box->setEditable(editable);
  if (editable) box->setInsertPolicy(QComboBox::NoInsert);
  return Place(box, id, x, y, width, 30);
}

void SetUpPanelFrame(QFrame* panel, int width, int height) {
  panel->setFont(DialogQFont(kPanelFont));
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  panel->resize(DluSize(kPanelFont, width, height));
}

}  // namespace

void FillSchemeCombo(QComboBox* box) {
  box->clear();
  for (const std::string& name : ListSchemes()) box->addItem(FromUtf8(name));
  box->setCurrentIndex(0);
}

void ShowWindowTitle(WindowSystem& system, WindowHandle window, QWidget* panel, int labelId) {
  auto* label = DlgItem<QLabel>(panel, labelId);
  if (!label) return;
  if (window != 0 && system.IsWindow(window))
    label->setText(WindowTitleText(system, window));
  else
    label->setText(QString::fromUtf8(kNoWindowTitle));
}

CWndRecordCfgDlg::CWndRecordCfgDlg(QWidget* parent) : QFrame(parent) {
  using namespace panel_id;
  SetUpPanelFrame(this, 200, 174);
  AddDescription(this, "将“对局窗口”中的棋局变化在记录在“直播窗口”中。", 11, 14);
  AddGroup(this, "对局窗口", 31);
  AddGroup(this, "直播窗口", 93);
  connect(AddPickButton(this, kPickGameWindow, 50,
                        "把左边列表里选中的窗口设为对局窗口（也可以双击列表里的窗口）"),
          &QPushButton::clicked, this, [this] { emit PickRequested(WM_PICK_GAME_WINDOW); });
  AddTitleLabel(this, kGameWindowTitle, 45);
  QComboBox* gameScheme = AddCombo(this, kGameWindowScheme, 58, 59, 129, false);
  connect(AddPickButton(this, kPickLiveWindow, 106,
                        "把左边列表里选中的窗口设为直播窗口（也可以双击列表里的窗口）"),
          &QPushButton::clicked, this, [this] { emit PickRequested(WM_PICK_LIVE_WINDOW); });
  AddTitleLabel(this, kLiveWindowTitle, 109);
  QComboBox* liveScheme = AddCombo(this, kLiveWindowScheme, 58, 122, 129, false);
  auto* ignore =
      Place(new QCheckBox(QString::fromUtf8("忽略"), this), kIgnoreLiveWindow, 6, 123, 37, 14);
  connect(ignore, &QCheckBox::clicked, this, [this] { UpdateLiveWindowControls(); });

  FillSchemeCombo(gameScheme);
  FillSchemeCombo(liveScheme);
}

void CWndRecordCfgDlg::EnableRecordPanel(bool enable) {
  using namespace panel_id;
  for (int id : kRecordPanelControls)
    if (QWidget* control = DlgItem(this, id)) control->setEnabled(enable);
  if (enable) UpdateLiveWindowControls();
}

void CWndRecordCfgDlg::UpdateLiveWindowControls() {
  using namespace panel_id;
  auto* ignore = DlgItem<QCheckBox>(this, kIgnoreLiveWindow);
  const bool enable = ignore && !ignore->isChecked();
  for (int id : kLiveWindowControls)
    if (QWidget* control = DlgItem(this, id)) control->setEnabled(enable);
}

CWndsVSCfgDlg::CWndsVSCfgDlg(QWidget* parent) : QFrame(parent) {
  using namespace panel_id;
  SetUpPanelFrame(this, 200, 150);
  AddDescription(this, "将甲、乙两窗口中指定方（红、黑）的着法输出至对方的窗口。", 8, 17);
  AddGroup(this, "甲", 31);
  AddGroup(this, "乙", 93);
  connect(AddPickButton(this, kPickWindowA, 50,
                        "把左边列表里选中的窗口设为甲窗口（也可以双击列表里的窗口）"),
          &QPushButton::clicked, this, [this] { emit PickRequested(WM_PICK_WINDOW_A); });
  AddTitleLabel(this, kWindowATitle, 45);
  QComboBox* schemeA = AddCombo(this, kWindowAScheme, 58, 59, 90, true);
  QComboBox* sideA = AddCombo(this, kWindowASide, 152, 59, 37, false);
  connect(AddPickButton(this, kPickWindowB, 111,
                        "把左边列表里选中的窗口设为乙窗口（也可以双击列表里的窗口）"),
          &QPushButton::clicked, this, [this] { emit PickRequested(WM_PICK_WINDOW_B); });
  AddTitleLabel(this, kWindowBTitle, 109);
  QComboBox* schemeB = AddCombo(this, kWindowBScheme, 58, 122, 90, true);
  QComboBox* sideB = AddCombo(this, kWindowBSide, 152, 122, 37, false);
  // The two windows play different sides: A red and B black unless chosen otherwise.
  for (QComboBox* side : {sideA, sideB})
    side->addItems({QString::fromUtf8("红方"), QString::fromUtf8("黑方")});
  sideA->setCurrentIndex(0);
  sideB->setCurrentIndex(1);

  FillSchemeCombo(schemeA);
  FillSchemeCombo(schemeB);
}

void CWndsVSCfgDlg::EnableBattlePanel(bool enable) {
  using namespace panel_id;
  for (int id : kBattlePanelControls)
    if (QWidget* control = DlgItem(this, id)) control->setEnabled(enable);
}

CEnginePlayCfgDlg::CEnginePlayCfgDlg(QWidget* parent) : QFrame(parent) {
  using namespace play_id;
  SetUpPanelFrame(this, 200, 168);
  AddDescription(this, "引擎走一方，对局窗口里走另一方：引擎的着法由 Pellinor 点进对局窗口。", 4,
                 17);
  AddGroup(this, "对局窗口", 22);
  connect(AddPickButton(this, kPickPlayWindow, 38,
                        "把左边列表里选中的窗口设为对局窗口（也可以双击列表里的窗口）"),
          &QPushButton::clicked, this, [this] { emit PickRequested(WM_PICK_PLAY_WINDOW); });
  AddTitleLabel(this, kPlayWindowTitle, 34);
  FillSchemeCombo(AddCombo(this, kPlayWindowScheme, 58, 46, 129, false));

  Place(new QGroupBox(Text(kEngineSideText), this), 0, 6, 72, 187, 94);
  auto label = [this](const char* text, int x, int y, int width) {
    auto* control = new QLabel(Text(text), this);
    control->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(control, 0, x, y, width, 12);
  };
  label("程序", 12, 84, 22);
  auto* path = new QLineEdit(this);
  path->setPlaceholderText(Text("UCI 或 UCCI 引擎程序"));
  Place(path, kEnginePath, 36, 84, 128, 12);
  auto* choose = new QPushButton(QStringLiteral("..."), this);
  choose->setAutoDefault(false);
  choose->setToolTip(Text("选择引擎程序"));
  Place(choose, kChooseEngine, 167, 84, 20, 12);
  connect(choose, &QPushButton::clicked, this, [this, path] {
    const QString chosen = ChooseEngineProgram(this, path->text());
    if (!chosen.isEmpty()) path->setText(chosen);
  });

  label("引擎走", 12, 100, 24);
  auto* side = AddCombo(this, kEngineSide, 36, 100, 36, false);
  side->addItems({Text("红方"), Text("黑方")});
  side->setCurrentIndex(1);
  // The limit: a box of kinds, and in one place the box of the kind chosen.
  auto* limit = AddCombo(this, kLimitKind, 78, 100, 50, false);
  limit->addItems({Text("每步时间"), Text("深度"), Text("棋钟")});
  limit->setToolTip(Text("引擎的限制：每步的时间、搜索深度，或双方的棋钟（分钟+每步加秒）"));
  auto* time = new QDoubleSpinBox(this);
  time->setRange(0.1, 3600);
  time->setDecimals(1);
  time->setSingleStep(0.5);
  time->setValue(1.0);
  time->setSuffix(Text(" 秒"));
  Place(time, kMoveTime, 131, 100, 56, 12);
  auto* depth = new QSpinBox(this);
  depth->setRange(0, 99);
  depth->setSpecialValueText(Text("不限"));
  depth->setSuffix(Text(" 层"));
  Place(depth, kDepth, 131, 100, 56, 12);
  auto* clock = new QLineEdit(Text("5+3"), this);
  clock->setToolTip(Text("双方各有的分钟数+每走一步加的秒数，如 5+3、0.5+0"));
  clock->setMaxLength(24);
  Place(clock, kClock, 131, 100, 56, 12);
  const auto showLimit = [time, depth, clock](int kind) {
    time->setVisible(kind == static_cast<int>(EngineLimitKind::MoveTime));
    depth->setVisible(kind == static_cast<int>(EngineLimitKind::Depth));
    clock->setVisible(kind == static_cast<int>(EngineLimitKind::Clock));
  };
  connect(limit, &QComboBox::currentIndexChanged, this, showLimit);
  showLimit(0);

  label("选项", 12, 116, 22);
  auto* options = new QPlainTextEdit(this);
  options->setPlaceholderText(Text("每行一个：名称=值，如 Hash=64"));
  options->setTabChangesFocus(true);
  Place(options, kEngineOptions, 36, 116, 151, 28);
  auto* protocol = new QLabel(Text(kEngineNotStartedText), this);
  protocol->setWordWrap(true);
  protocol->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Place(protocol, kEngineProtocol, 12, 147, 175, 17);
}

void CEnginePlayCfgDlg::EnablePlayPanel(bool enable) {
  for (int id : kPlayPanelControls)
    if (QWidget* control = DlgItem(this, id)) control->setEnabled(enable);
}

EngineChoice CEnginePlayCfgDlg::Choice() const {
  using namespace play_id;
  EngineChoice choice;
  choice.path = DlgItem<QLineEdit>(this, kEnginePath)->text().trimmed().toStdString();
  choice.moveTimeMs =
      static_cast<int>(DlgItem<QDoubleSpinBox>(this, kMoveTime)->value() * 1000 + 0.5);
  choice.depth = DlgItem<QSpinBox>(this, kDepth)->value();
  choice.options = DlgItem<QPlainTextEdit>(this, kEngineOptions)->toPlainText().toStdString();
  choice.limit = static_cast<EngineLimitKind>(
      std::clamp(DlgItem<QComboBox>(this, kLimitKind)->currentIndex(), 0, 2));
  choice.clock = DlgItem<QLineEdit>(this, kClock)->text().trimmed().toStdString();
  return choice;
}

void CEnginePlayCfgDlg::SetChoice(const EngineChoice& choice) {
  using namespace play_id;
  DlgItem<QLineEdit>(this, kEnginePath)->setText(FromUtf8(choice.path));
  if (choice.moveTimeMs > 0)
    DlgItem<QDoubleSpinBox>(this, kMoveTime)->setValue(choice.moveTimeMs / 1000.0);
  DlgItem<QSpinBox>(this, kDepth)->setValue(choice.depth);
  DlgItem<QPlainTextEdit>(this, kEngineOptions)->setPlainText(FromUtf8(choice.options));
  DlgItem<QComboBox>(this, kLimitKind)->setCurrentIndex(static_cast<int>(choice.limit));
  if (!choice.clock.empty()) DlgItem<QLineEdit>(this, kClock)->setText(FromUtf8(choice.clock));
}

Side CEnginePlayCfgDlg::ChosenEngineSide() const {
  return DlgItem<QComboBox>(this, play_id::kEngineSide)->currentIndex() == 0 ? Side::Red
                                                                             : Side::Black;
}

void CEnginePlayCfgDlg::ChooseEngineSide(Side side) {
  DlgItem<QComboBox>(this, play_id::kEngineSide)->setCurrentIndex(side == Side::Red ? 0 : 1);
}

void CEnginePlayCfgDlg::ShowProtocol(const QString& text) {
  DlgItem<QLabel>(this, play_id::kEngineProtocol)->setText(text);
}

QString ChooseEngineProgram(QWidget* parent, const QString& current) {
  const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
  return QFileDialog::getOpenFileName(parent, Text("选择引擎程序"), folder);
}

}  // namespace pellinor
