#pragma once

// What the main dialog does with the games of a run, apart from drawing them: when quitting asks
// first and what it says, which games the game chooser lists, and saving one game or all of them
// in the format the save dialog's answer asks for.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "following/board_watcher.h"
#include "following/followed_game.h"
#include "modes/run_session.h"
#include "platform/window_system.h"
#include "records/record_error.h"
#include "ui/common/game_view.h"

namespace pellinor {

inline constexpr char kPgnFilter[] = "PGN 棋谱文件(*.pgn)";
inline constexpr char kPgnAllFilter[] = "PGN 棋谱文件，本次运行的全部对局(*.pgn)";
inline constexpr char kPgnSuffix[] = "pgn";
inline constexpr char kPgnFailedText[] =
    "无法保存为 PGN：还没有跟踪到合乎规则的起始局面，没有文件被保存。";
inline constexpr char kCopyGameText[] = "复制棋谱";
// The quit question's buttons.
inline constexpr char kQuitSaveText[] = "保存(&S)";
inline constexpr char kQuitDiscardText[] = "不保存(&N)";
inline constexpr char kQuitCancelText[] = "取消";

// The question to ask before quitting, or none when nothing can be lost: asked during a run, and
// after one whose games have a move and were not saved with Save. `autoSaved` is the file that
// holds the latest game already; it is named when there is one.
std::optional<std::string> QuitQuestion(bool runActive, const std::vector<FollowedGame>& games,
                                        bool savedByUser, const std::filesystem::path& autoSaved);

// The game chooser's item for game `index` of a run: "第 1 局".
std::string GameChoiceText(int index);

// The game the panel shows: game `shownIndex`, else (-1, or out of range) the current one, the
// last; an empty game when there is none.
FollowedGame ShownGameOf(const std::vector<FollowedGame>& games, int shownIndex);

// True when the game has nothing to save: no position was ever read.
bool NothingToSave(const FollowedGame& game);

// The save dialog's filters in order: XQF, PGN, and all games as PGN when the run had several.
enum class SaveFilter { Xqf, Pgn, PgnAll };
std::vector<SaveFilter> SaveFilters(std::size_t gameCount);
const char* SaveFilterText(SaveFilter filter);

// What to write, for the file's lower-case extension and the chosen filter: a name typed with
// its extension says the format; otherwise the filter does.
SaveFilter SaveFormatOf(const std::string& suffix, SaveFilter chosen);

// Writes `shown` (XQF or PGN) or all `games` (PGN) to `file`; PGN files carry `date` and the
// analyses as comments: `shownComments` those of `shown`, `comments[g]` those of games[g].
RecordError SaveGames(const std::vector<FollowedGame>& games, const FollowedGame& shown,
                      SaveFilter format, const std::filesystem::path& file, const std::string& date,
                      const std::vector<std::string>& shownComments = {},
                      const std::vector<std::vector<std::string>>& comments = {});

// The message and caption for a save's result.
struct SaveMessage {
  const char* text;
  const char* caption;
};
SaveMessage SaveResultMessage(RecordError result);

// What the game panel remembers of one watched window over a run, to tell where following it
// stands: tracking seen, the window gone, when the last move came.
class WatchTracker {
 public:
  // A run starts on `window` (0 when the run does not watch one).
  void Begin(WindowHandle window);
  // The view of the watcher now; `runActive` while the run goes, `ranOnce` after any run began.
  WatchView View(const BoardWatcher& watcher, WindowSystem& system, bool runActive, bool ranOnce);

 private:
  WindowHandle window_ = 0;
  bool tracked_ = false;  // tracking was seen during the run
  bool gone_ = false;     // the window closed after it was tracked
  std::size_t moveCount_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastMoveSeen_;
};

// The status line of window `window` in run mode `runMode`, with why its moves wait during a run.
std::string WatchStatusText(int runMode, int window, const WatchView& view, bool runActive,
                            RelayWait wait);

// The heading over the move list, with where the shown game stands: "对局窗口的棋谱（红方走）".
std::string GameHeadingText(int runMode, const FollowedGame& shown);

// Today as PGN writes dates: "2026.12.13".
std::string PgnDateToday();

}  // namespace pellinor
