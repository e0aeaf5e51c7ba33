#include "ui/mode_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "board/recognition_scheme.h"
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

}  // namespace pellinor
