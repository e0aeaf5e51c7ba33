#pragma once

#include <QFrame>

#include "ui/common/run_texts.h"
#include "platform/window_system.h"
#include "ui/common/dialog_ids.h"

class QComboBox;
class QLabel;

namespace pellinor {

// Fills the box with the names of the scheme files in the data folder, in listing order, and
// selects the first.
void FillSchemeCombo(QComboBox* box);

// Shows the window's title in the panel's label, or "请选择一个窗口" when the handle names no
// window.
void ShowWindowTitle(WindowSystem& system, WindowHandle window, QWidget* panel, int labelId);

// The record-mode panel: the game window and the live window, each with its ">>" button, title
// and scheme box, and the box that ignores the live window.
class CWndRecordCfgDlg : public QFrame {
  Q_OBJECT
 public:
  explicit CWndRecordCfgDlg(QWidget* parent = nullptr);

  void EnableRecordPanel(bool enable);
  // The live window's ">>" button and scheme box follow the "忽略" box.
  void UpdateLiveWindowControls();

 signals:
  void PickRequested(int message);
};

// The battle-mode panel: windows A ("甲") and B ("乙"), each with its ">>" button, title, scheme
// box and side box.
class CWndsVSCfgDlg : public QFrame {
  Q_OBJECT
 public:
  explicit CWndsVSCfgDlg(QWidget* parent = nullptr);

  void EnableBattlePanel(bool enable);

 signals:
  void PickRequested(int message);
};

}  // namespace pellinor
