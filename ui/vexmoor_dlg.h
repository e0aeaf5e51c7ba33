#pragma once

#include <QDialog>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "following/board_watcher.h"
#include "modes/game_archive.h"
#include "modes/run_session.h"
#include "ui/common/dialog_game.h"
#include "ui/common/dialog_ids.h"
#include "ui/common/engine_texts.h"
#include "ui/common/game_view.h"
#include "ui/window_list.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenuBar;
class QTableWidget;
class QTimer;

namespace pellinor {

class CBoardDiagram;
class CEnginePlayCfgDlg;
class CWndRecordCfgDlg;
class CWndsVSCfgDlg;

// How often the game panel looks at the watchers while a run is active.
constexpr int kGameViewPollMs = 150;

// The control window: the window list, the two mode panels, Start and Stop, and the run session
// with the two board watchers that every run works on; beside them the game panel with the
// followed game and where following each window stands. Start hands the session a RunConfig read
// from the panels; the session's events come back to the GUI thread as queued calls. The game
// panel reads the watchers' states from the GUI thread, on a timer while a run is active.
class CVexmoorDlg : public QDialog, private RunListener {
  Q_OBJECT
 public:
  explicit CVexmoorDlg(WindowSystem& system, QWidget* parent = nullptr);
  ~CVexmoorDlg() override;

  int runMode() const { return runMode_; }
  BoardWatcher& watcher(int index) { return session_.watcher(index); }
  // The games followed in the game window (window A) during the last run, the current one last.
  const std::vector<FollowedGame>& games() const { return games_; }
  CWndRecordCfgDlg* recordPanel() const { return recordPanel_; }
  CWndsVSCfgDlg* battlePanel() const { return battlePanel_; }
  CEnginePlayCfgDlg* playPanel() const { return playPanel_; }
  CBoardDiagram* boardDiagram() const { return diagram_; }
  QTableWidget* windowList() const { return windowList_; }
  QWidget* clientArea() const { return client_; }
  QMenuBar* menuBar() const { return menuBar_; }
  QWidget* gamePanel() const { return gamePanel_; }
  QListWidget* moveList() const { return moveList_; }
  const RowWindowMap& rowWindows() const { return rowWindows_; }
  bool isRunning() const { return session_.IsActive(); }
  // True from a successful Start until the end of the run was shown.
  bool isRunActive() const { return runActive_; }
  // The last run's configuration.
  const RunConfig& runConfig() const { return session_.config(); }

  void LayoutControls();
  void OnModeChange();
  void OnStart();
  void OnStop();
  void OnStudy();
  void OnHelp();
  void OnAbout();
  void OnSaveRecord();
  void RefreshWindowList();
  // Reads the watchers' games and states into the game panel.
  void RefreshGameView();
  void OnCopyGame();
  // Shows the no-scheme hint while the data folder holds no scheme.
  void UpdateSchemeHint();
  MoveNotation notation() const;
  // The four pick requests of the panels' ">>" buttons.
  void OnPickWindow(int message);
  // Picks the selected window for the first slot of the shown panel that has no window.
  void OnPickFirstEmpty();
  WindowHandle PickSelectedWindow();

  // Exit, the close box and Esc: asks first when a run is active or the last run's game was not
  // saved; Esc never quits during a run.
  void reject() override;
  void done(int result) override;

 signals:
  void RunEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Tests show games in the panel without a run.
  friend struct DialogTestAccess;

  void BuildMenu();
  void BuildControls();
  void BuildGamePanel();
  void LayoutGamePanel();
  WatchView ViewOf(int index);
  // The panel of run mode `mode` (0 record, 1 battle, 2 play).
  QWidget* PanelOf(int mode) const;
  // Shows the watchers' windows in the title labels of mode `mode`'s panel.
  void ShowPanelTitles(int mode, WindowHandle first, WindowHandle second);
  // Where Save As opens: the last save folder, else the archive folder.
  QString SaveFolder() const;
  // First start: beside the demo board when it is there.
  void PlaceBesideDemoBoard();
  // The analysis shown for the game the panel shows, if any.
  void ShowAnalysis();
  // The game the panel shows: the one chosen, else the run's current one.
  FollowedGame ShownGame() const;
  // The run the panels describe.
  RunConfig ChosenRun() const;
  // Remembered between runs and starts (QSettings): the mode, the windows by title, the scheme
  // last used for each window title, the sides, the notation and the dialog's position.
  void RememberChoices(const RunConfig& config);
  void RestoreChoices();
  // Selects the scheme last used for the window's title in window `window`'s box of panel `mode`.
  void ChooseRememberedScheme(int mode, int window, WindowHandle target);
  void BeginRun();
  void EndRun();
  // What the GUI thread does when the run has ended: the message (unless the dialog closes), the
  // controls back, the game panel brought up to date.
  void FinishRun(RunMode mode, bool tell);
  // Ends an active run as Stop does and waits for its thread.
  void StopAndWaitForRun();
  // Asks whether to save before quitting; true when the dialog may close.
  bool ConfirmQuit();
  // Runs `call` on the GUI thread, later; dropped when the dialog is gone.
  void Post(std::function<void()> call);

  // The session's events, on the run thread.
  void FollowStateChanged(int window, const FollowStatus& status) override;
  void MoveRecorded(int window, const FollowedGame& game, std::size_t index) override;
  void MovesTakenBack(int window, std::size_t plies, const FollowedGame& game) override;
  void NewGameStarted(int window, std::uint32_t gameNumber, const FollowedGame& finished) override;
  void RelayWaiting(int window, RelayWait why) override;
  void EngineStarted(const std::string& name, EngineProtocol protocol) override;
  void EngineFailed(const std::string& message) override;
  void TimeRanOut(Side side, bool engine, const std::string& message) override;
  void PositionAnalysed(std::uint32_t gameNumber, std::size_t plies, const Analysis& analysis,
                        const std::string& message) override;
  void RunEnded(RunEnd how, int window) override;

  WindowSystem& system_;
  int runMode_ = 0;
  RunSession session_;
  std::atomic<bool> runActive_{false};
  bool closing_ = false;
  std::vector<FollowedGame> games_;
  // Saves every game of a run as it goes; replaced at each start.
  std::unique_ptr<GameArchive> archive_;
  bool savedByUser_ = false;  // the last run's game was saved with Save
  std::array<RelayWait, 2> relayWaits_{};
  RowWindowMap rowWindows_;
  QMenuBar* menuBar_ = nullptr;
  QWidget* client_ = nullptr;
  CWndRecordCfgDlg* recordPanel_ = nullptr;
  CWndsVSCfgDlg* battlePanel_ = nullptr;
  CEnginePlayCfgDlg* playPanel_ = nullptr;
  CBoardDiagram* diagram_ = nullptr;
  QTableWidget* windowList_ = nullptr;
  QWidget* gamePanel_ = nullptr;
  QListWidget* moveList_ = nullptr;
  QTimer* pollTimer_ = nullptr;
  bool ranOnce_ = false;
  std::array<WatchTracker, 2> watchSlots_;
  // The game of games_ that the panel shows; -1 for the current one.
  int shownIndex_ = -1;
  FollowedGame shownGame_;
  std::optional<MoveNotation> shownNotation_;
  // Play: how the engine failed, told when the run ends.
  std::string engineFailure_;
  // Play on a clock: which side's time ran out, as the run said it.
  std::string timeUp_;
  // The analysis engine's last word: the game and ply it is about, and its text.
  struct ShownAnalysis {
    std::uint32_t gameNumber = 0;
    std::size_t plies = 0;
    std::string text;
  };
  std::optional<ShownAnalysis> analysis_;
  // The run's analyses, kept for the PGN.
  AnalysisComments comments_;
};

}  // namespace pellinor
