#include "ui/common/dialog_game.h"

#include <cstdio>
#include <ctime>

#include "modes/game_archive.h"
#include "platform/local_time.h"
#include "records/pgn_writer.h"
#include "records/xqf_writer.h"
#include "ui/common/dialog_ids.h"

namespace pellinor {

std::optional<std::string> QuitQuestion(bool runActive, const std::vector<FollowedGame>& games,
                                        bool savedByUser, const std::filesystem::path& autoSaved) {
  const bool moves = !games.empty() && (games.size() > 1 || !games.back().moves.empty());
  if (!runActive && (!moves || savedByUser)) return std::nullopt;
  std::string text = runActive ? kQuitDuringRunText : kQuitUnsavedText;
  if (!autoSaved.empty()) {
    const std::u8string path = autoSaved.u8string();
    text += std::string(kAutoSavedAtText) + std::string(path.begin(), path.end());
  }
  return text;
}

std::string GameChoiceText(int index) {
  return "第 " + std::to_string(index + 1) + " 局";
}

FollowedGame ShownGameOf(const std::vector<FollowedGame>& games, int shownIndex) {
  if (games.empty()) return {};
  if (shownIndex >= 0 && shownIndex < static_cast<int>(games.size())) return games[shownIndex];
  return games.back();
}

bool NothingToSave(const FollowedGame& game) {
  return game.startPosition == FollowedGame::EmptyBoard();
}

std::vector<SaveFilter> SaveFilters(std::size_t gameCount) {
  if (gameCount > 1) return {SaveFilter::Xqf, SaveFilter::Pgn, SaveFilter::PgnAll};
  return {SaveFilter::Xqf, SaveFilter::Pgn};
}

const char* SaveFilterText(SaveFilter filter) {
  switch (filter) {
    case SaveFilter::Xqf:
      return kSaveFilter;
    case SaveFilter::Pgn:
      return kPgnFilter;
    case SaveFilter::PgnAll:
      return kPgnAllFilter;
  }
  return kSaveFilter;
}

SaveFilter SaveFormatOf(const std::string& suffix, SaveFilter chosen) {
  const bool pgn = suffix == kPgnSuffix || (suffix != kSaveSuffix && chosen != SaveFilter::Xqf);
  if (!pgn) return SaveFilter::Xqf;
  return chosen == SaveFilter::PgnAll ? SaveFilter::PgnAll : SaveFilter::Pgn;
}

RecordError SaveGames(const std::vector<FollowedGame>& games, const FollowedGame& shown,
                      SaveFilter format, const std::filesystem::path& file, const std::string& date,
                      const std::vector<std::string>& shownComments,
                      const std::vector<std::vector<std::string>>& comments) {
  switch (format) {
    case SaveFilter::PgnAll:
      return WritePgnGames(games, file, date, comments);
    case SaveFilter::Pgn: {
      PgnGameInfo info;
      info.date = date;
      info.comments = shownComments;
      return WritePgnFile({shown.startPosition, shown.firstMover}, shown.moves, file, info);
    }
    case SaveFilter::Xqf:
      break;
  }
  return WriteXqfFile(shown.startPosition, shown.moves, file);
}

SaveMessage SaveResultMessage(RecordError result) {
  if (result == RecordError::None) return {kSavedText, kSavedCaption};
  if (result == RecordError::BadGame) return {kPgnFailedText, kSaveFailedCaption};
  return {kSaveFailedText, kSaveFailedCaption};
}

void WatchTracker::Begin(WindowHandle window) {
  *this = WatchTracker{};
  window_ = window;
}

WatchView WatchTracker::View(const BoardWatcher& watcher, WindowSystem& system, bool runActive,
                             bool ranOnce) {
  const bool tracking = watcher.IsTracking();
  if (runActive && tracking) tracked_ = true;
  const std::size_t count = watcher.MoveCount();
  const auto now = std::chrono::steady_clock::now();
  if (count != moveCount_) {
    if (count > moveCount_)
      lastMoveSeen_ = now;
    else
      lastMoveSeen_.reset();
    moveCount_ = count;
  }
  // Tracking ends by itself only when the window is gone.
  if (tracked_ && !tracking && !gone_ && window_ != 0) gone_ = !system.IsWindow(window_);

  WatchView view;
  view.status = watcher.Status();
  view.moveCount = count;
  if (!ranOnce)
    view.phase = WatchPhase::Idle;
  else if (gone_)
    view.phase = WatchPhase::WindowGone;
  else if (runActive && tracking)
    view.phase = WatchPhase::Tracking;
  else if (tracked_)
    view.phase = runActive ? WatchPhase::Tracking : WatchPhase::Ended;
  else
    view.phase = WatchPhase::Waiting;
  if (runActive && lastMoveSeen_)
    view.sinceLastMove = std::chrono::duration_cast<std::chrono::seconds>(now - *lastMoveSeen_);
  return view;
}

std::string WatchStatusText(int runMode, int window, const WatchView& view, bool runActive,
                            RelayWait wait) {
  std::string text = WatchStatusLine(WatchedWindowName(runMode, window), view);
  if (runActive && wait != RelayWait::None) text += "；" + RelayWaitText(wait);
  return text;
}

std::string GameHeadingText(int runMode, const FollowedGame& shown) {
  const std::string state = GameStateText(shown);
  return GameListHeading(runMode) + (state.empty() ? "" : "（" + state + "）");
}

std::string PgnDateToday() {
  const std::tm now = LocalTime(std::time(nullptr));
  char text[32];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday);
  return text;
}

}  // namespace pellinor
