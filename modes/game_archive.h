#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "following/followed_game.h"
#include "modes/analysis_comments.h"
#include "modes/run_session.h"
#include "records/record_error.h"

namespace pellinor {

// Keeps every game that a run follows in its game window (window A) saved as it goes, so that a
// crash, a kill or a quit loses nothing: one XQF and one PGN file per game in `folder`, named by
// the date and time the game began and the window's title, rewritten at every change. The PGN file
// keeps each analysis of the game as a comment after its move. A listener in front of a front
// end's own, to which it hands every event on; safe to call from the run and the analysis thread.
class GameArchive : public RunListener {
 public:
  GameArchive(RunListener& next, std::filesystem::path folder, std::string windowTitle);

  // The XQF file of the current game; empty until the game has a move or a start position.
  std::filesystem::path CurrentFile() const;
  const std::filesystem::path& folder() const { return folder_; }

  void FollowStateChanged(int window, const FollowStatus& status) override;
  void MoveRecorded(int window, const FollowedGame& game, std::size_t index) override;
  void MovesTakenBack(int window, std::size_t plies, const FollowedGame& game) override;
  void NewGameStarted(int window, std::uint32_t gameNumber, const FollowedGame& finished) override;
  void MoveClicked(int window, const MoveRecord& move, std::chrono::milliseconds delay) override;
  void RelayWaiting(int window, RelayWait why) override;
  void EngineStarted(const std::string& name, EngineProtocol protocol) override;
  void EngineFailed(const std::string& message) override;
  void EngineFailedBecause(EngineError error, const std::string& message) override;
  void TimeRanOut(Side side, bool engine, const std::string& message) override;
  void PositionAnalysed(std::uint32_t gameNumber, std::size_t plies, const Analysis& analysis,
                        const std::string& message) override;
  void RunEnded(RunEnd how, int window) override;

 private:
  // Writes `game`, game number `gameNumber_`, with its analyses. The caller holds mutex_.
  void Save(const FollowedGame& game);
  // Writes only its PGN file (an analysis changes nothing else), once its files are named.
  void SavePgn(const FollowedGame& game);

  RunListener& next_;
  std::filesystem::path folder_;
  std::string title_;  // the window title as it may stand in a file name
  mutable std::mutex mutex_;
  std::filesystem::path stem_;  // the current game's files without their extension
  std::uint32_t gameNumber_ = 0;
  FollowedGame current_;  // the current game as last told
  AnalysisComments comments_;
};

// Writes the games that started from a position read into one PGN file, numbered as rounds 1, 2 …;
// games that cannot be written as PGN, and later games without a move, are left out. FileFailed
// when the file could not be written.
// `comments[g][k]`, where given, follows move k of game g.
RecordError WritePgnGames(const std::vector<FollowedGame>& games, const std::filesystem::path& path,
                          const std::string& date = "????.??.??",
                          const std::vector<std::vector<std::string>>& comments = {});

// Keeps the list of a run's games up to date from its events, the current game last: the current
// game as it now stands, or finished and followed by a new one.
void UpdateCurrentGame(std::vector<FollowedGame>& games, const FollowedGame& game);
void BeginNextGame(std::vector<FollowedGame>& games, const FollowedGame& finished);

// A window title as part of a file name: without characters that no file system takes, at most
// 40 characters; "棋盘" for an empty one.
std::string FileNamePart(const std::string& title);

// "2026-12-13 21-05-09", as file names may hold it.
std::string FileTimeStamp(std::time_t time);

}  // namespace pellinor
