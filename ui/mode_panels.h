#pragma once

#include <QFrame>

#include "platform/window_system.h"
#include "ui/common/dialog_ids.h"
#include "ui/common/engine_texts.h"
#include "ui/common/run_texts.h"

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

// The play-mode panel: the game window with its ">>" button, title and scheme box, and the engine
// that plays one side there: its program (typed or chosen with "..."), its side, time per move,
// depth, options as "Name=Value" lines, and its name and protocol once it answered.
class CEnginePlayCfgDlg : public QFrame {
  Q_OBJECT
 public:
  explicit CEnginePlayCfgDlg(QWidget* parent = nullptr);

  void EnablePlayPanel(bool enable);
  // What the engine boxes hold.
  EngineChoice Choice() const;
  void SetChoice(const EngineChoice& choice);
  // The side the engine plays.
  Side ChosenEngineSide() const;
  void ChooseEngineSide(Side side);
  void ShowProtocol(const QString& text);

 signals:
  void PickRequested(int message);
};

// Lets the user choose an engine program, starting in the folder of `current`; the path, or empty
// when cancelled.
QString ChooseEngineProgram(QWidget* parent, const QString& current);

}  // namespace pellinor
