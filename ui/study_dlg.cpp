#include "ui/study_dlg.h"

#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>

#include "ui/common/dialog_logic.h"
#include "ui/common/run_texts.h"
#include "ui/common/study_texts.h"
#include "ui/dialog_support.h"

namespace pellinor {

namespace {

constexpr DialogFont kFont = kShellDlg8;

}  // namespace

CStudyDlg::CStudyDlg(WindowSystem& system, QWidget* parent)
    : QDialog(parent), system_(system), studyScheme_(std::make_unique<RecognitionScheme>()) {
  using namespace study_id;
  setWindowTitle(Text("好好学习，天天向上！"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFont(DialogQFont(kFont));
  setFixedSize(DluSize(kFont, 323, 204));
  auto place = [](QWidget* control, int id, int x, int y, int width, int height) {
    control->setGeometry(DluRect(kFont, x, y, width, height));
    if (id) SetControlId(control, id);
  };

  auto* learn = new QPushButton(Text("学习并保存方案"), this);
  learn->setDefault(true);
  place(learn, kLearn, 159, 174, 81, 14);
  auto* close = new QPushButton(Text("关闭"), this);
  close->setAutoDefault(false);
  place(close, kClose, 253, 174, 50, 14);
  windowList_ = new QTableWidget(this);
  place(windowList_, kWindowList, 17, 15, 129, 173);
  auto* refresh = new QPushButton(Text("刷新/重置"), this);
  refresh->setAutoDefault(false);
  place(refresh, kRefresh, 159, 15, 50, 14);
  auto* name = new QLineEdit(this);
  place(name, kSchemeName, 159, 93, 148, 14);
  place(new QLabel(Text("方案名称"), this), 0, 159, 79, 43, 8);
  auto* instruction = new QLabel(Text(kStudyInstructionText), this);
  instruction->setWordWrap(true);
  instruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(instruction, study_id::kInstruction, 159, 34, 148, 42);
  auto* progress = new QLabel(this);
  progress->setWordWrap(true);
  progress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(progress, kProgress, 159, 115, 148, 52);

  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(learn, &QPushButton::clicked, this, &CStudyDlg::OnLearnAndSave);
  connect(refresh, &QPushButton::clicked, this, &CStudyDlg::RefreshStudyWindows);

  SetUpWindowList(windowList_);
  connect(windowList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CStudyDlg::OnStudyRowsChanged);
  RefreshStudyWindows();
}

CStudyDlg::~CStudyDlg() = default;

void CStudyDlg::RefreshStudyWindows() {
  refreshing_ = true;
  RefreshWindowRows(system_, windowList_, rowWindows_);
  refreshing_ = false;
  DlgItem<QLineEdit>(this, study_id::kSchemeName)->clear();
  DlgItem<QLabel>(this, study_id::kProgress)->clear();
}

void CStudyDlg::OnStudyRowsChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
  if (refreshing_) return;
  // Every changed row raises its window, the one losing the selection first.
  for (const QItemSelection* rows : {&deselected, &selected}) {
    for (const QModelIndex& index : rows->indexes()) {
      if (index.column() != 0) continue;
      auto it = rowWindows_.find(RowKey(windowList_, index.row()));
      if (it != rowWindows_.end()) BringWindowForward(system_, it->second, this);
    }
  }
}

void CStudyDlg::OnLearnAndSave() {
  const std::string typed = DlgItem<QLineEdit>(this, study_id::kSchemeName)->text().toStdString();
  const WindowHandle window = SelectedRowWindow(windowList_, rowWindows_);
  const std::string name = CutToUnits(typed, kMaxSchemeNameChars);
  // A scheme of that name is replaced only when the user says so.
  std::error_code error;
  if (window != 0 && !name.empty() && IsValidSchemeName(name) &&
      std::filesystem::exists(SchemeFilePath(name), error)) {
    QMessageBox box(QMessageBox::Question, Text(kStudyOverwriteCaption),
                    FromUtf8(StudyOverwriteQuestion(name)), QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(Text("替换(&Y)"));
    box.button(QMessageBox::No)->setText(Text("不替换(&N)"));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return;
  }
  const std::string message =
      LearnAndSaveScheme(system_, window, typed, *studyScheme_,
                         [this](const std::string& line) { ShowProgress(FromUtf8(line)); });
  ShowMessageBox(FromUtf8(StudyResultText(message, name)), QString());
}

void CStudyDlg::ShowProgress(const QString& text) {
  auto* label = DlgItem<QLabel>(this, study_id::kProgress);
  label->setText(text);
  // Learning blocks the dialog: paint the line before the next attempt starts.
  label->repaint();
}

}  // namespace pellinor
