#include "modes/game_archive.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/local_time.h"
#include "platform/paths.h"
#include "records/pgn_writer.h"
#include "records/xqf_writer.h"

namespace pellinor {

namespace {

constexpr std::size_t kTitleChars = 40;

bool Started(const FollowedGame& game) {
  return game.startPosition != FollowedGame::EmptyBoard();
}

}  // namespace

std::string FileNamePart(const std::string& title) {
  std::string part;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < title.size() && characters < kTitleChars; ++characters) {
    const unsigned char lead = static_cast<unsigned char>(title[i]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0x80 && lead < 0xC0) {
      part += '_';  // not UTF-8
    } else if (length == 1) {
      const bool forbidden =
          lead < 0x20 || lead == 0x7F ||
          std::string_view("/\\:*?\"<>|").find(static_cast<char>(lead)) != std::string_view::npos;
      part += forbidden ? '_' : static_cast<char>(lead);
    } else if (i + length <= title.size()) {
      part.append(title, i, length);
    }
    i += length;
  }
  // Leading and trailing dots and spaces are no part of a file name on every system.
  const std::size_t begin = part.find_first_not_of(" .");
  const std::size_t end = part.find_last_not_of(" .");
  part = begin == std::string::npos ? std::string() : part.substr(begin, end - begin + 1);
  return part.empty() ? "棋盘" : part;
}

RecordError WritePgnGames(const std::vector<FollowedGame>& games, const std::filesystem::path& path,
                          const std::string& date,
                          const std::vector<std::vector<std::string>>& comments) {
  std::string text;
  for (std::size_t i = 0; i < games.size(); ++i) {
    // A new game begun and left without a move is no game of the run.
    if (!Started(games[i]) || (i > 0 && games[i].moves.empty())) continue;
    PgnGameInfo info;
    info.round = std::to_string(i + 1);
    info.date = date;
    if (i < comments.size()) info.comments = comments[i];
    std::string record;
    if (PgnRecord({games[i].startPosition, games[i].firstMover}, games[i].moves, info, record) !=
        RecordError::None)
      continue;
    if (!text.empty()) text += "\n";
    text += record;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out ? RecordError::None : RecordError::FileFailed;
}

void UpdateCurrentGame(std::vector<FollowedGame>& games, const FollowedGame& game) {
  if (games.empty()) games.emplace_back();
  games.back() = game;
}

void BeginNextGame(std::vector<FollowedGame>& games, const FollowedGame& finished) {
  UpdateCurrentGame(games, finished);
  games.emplace_back();
}

std::string FileTimeStamp(std::time_t time) {
  const std::tm local = LocalTime(time);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return text;
}

GameArchive::GameArchive(RunListener& next, std::filesystem::path folder, std::string windowTitle)
    : next_(next), folder_(std::move(folder)), title_(FileNamePart(windowTitle)) {}

std::filesystem::path GameArchive::CurrentFile() const {
  std::lock_guard lock(mutex_);
  if (stem_.empty()) return {};
  std::filesystem::path file = stem_;
  return file.concat(".xqf");
}

void GameArchive::Save(const FollowedGame& game) {
  if (!Started(game)) return;
  if (stem_.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    const std::string name = FileTimeStamp(std::time(nullptr)) + " " + title_;
    stem_ = folder_ / Utf8Path(name);
    // Two games begun in the same second keep apart.
    for (int n = 2; std::filesystem::exists(std::filesystem::path(stem_).concat(".xqf"), error);
         ++n)
      stem_ = folder_ / Utf8Path(name + " (" + std::to_string(n) + ")");
  }
  std::filesystem::path xqf = stem_;
  WriteXqfFile(game.startPosition, game.moves, xqf.concat(".xqf"));
  SavePgn(game);
}

void GameArchive::SavePgn(const FollowedGame& game) {
  if (stem_.empty()) return;
  PgnGameInfo info;
  info.comments = comments_.Of(gameNumber_);
  if (info.comments.size() > game.moves.size()) info.comments.resize(game.moves.size());
  std::filesystem::path pgn = stem_;
  WritePgnFile({game.startPosition, game.firstMover}, game.moves, pgn.concat(".pgn"), info);
}

void GameArchive::FollowStateChanged(int window, const FollowStatus& status) {
  next_.FollowStateChanged(window, status);
}

void GameArchive::MoveRecorded(int window, const FollowedGame& game, std::size_t index) {
  if (window == 0) {
    std::lock_guard lock(mutex_);
    current_ = game;
    Save(game);
  }
  next_.MoveRecorded(window, game, index);
}

void GameArchive::MovesTakenBack(int window, std::size_t plies, const FollowedGame& game) {
  if (window == 0) {
    std::lock_guard lock(mutex_);
    current_ = game;
    comments_.TakeBack(gameNumber_, game.moves.size());
    Save(game);
  }
  next_.MovesTakenBack(window, plies, game);
}

void GameArchive::NewGameStarted(int window, std::uint32_t gameNumber,
                                 const FollowedGame& finished) {
  if (window == 0) {
    std::lock_guard lock(mutex_);
    Save(finished);
    stem_.clear();
    gameNumber_ = gameNumber;
    current_ = {};
  }
  next_.NewGameStarted(window, gameNumber, finished);
}

void GameArchive::MoveClicked(int window, const MoveRecord& move, std::chrono::milliseconds delay) {
  next_.MoveClicked(window, move, delay);
}

void GameArchive::RelayWaiting(int window, RelayWait why) {
  next_.RelayWaiting(window, why);
}

void GameArchive::EngineStarted(const std::string& name, EngineProtocol protocol) {
  next_.EngineStarted(name, protocol);
}

void GameArchive::EngineFailed(const std::string& message) {
  next_.EngineFailed(message);
}

void GameArchive::EngineFailedBecause(EngineError error, const std::string& message) {
  next_.EngineFailedBecause(error, message);
}

void GameArchive::TimeRanOut(Side side, bool engine, const std::string& message) {
  next_.TimeRanOut(side, engine, message);
}

void GameArchive::PositionAnalysed(std::uint32_t gameNumber, std::size_t plies,
                                   const Analysis& analysis, const std::string& message) {
  if (message.empty()) {
    std::lock_guard lock(mutex_);
    comments_.Add(gameNumber, plies, analysis);
    // An analysis of a position the game has left (taken back meanwhile) is kept for no move.
    if (gameNumber == gameNumber_ && plies > 0 && plies <= current_.moves.size()) SavePgn(current_);
  }
  next_.PositionAnalysed(gameNumber, plies, analysis, message);
}

void GameArchive::RunEnded(RunEnd how, int window) {
  next_.RunEnded(how, window);
}

}  // namespace pellinor
