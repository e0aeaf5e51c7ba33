#include "following/move_list.h"

#include <algorithm>

namespace pellinor {

void MoveList::Clear() {
  {
    std::lock_guard lock(mutex_);
    outputCursor_ = 0;
  }
  Publish(FollowedGame{}, FollowStatus{});
}

void MoveList::Publish(std::vector<FollowedGame> games, const FollowStatus& status) {
  if (games.empty()) games.emplace_back();
  {
    std::lock_guard lock(mutex_);
    if (status.gameNumber != status_.gameNumber) {
      outputCursor_ = 0;
    } else if (status.takebacks != status_.takebacks) {
      outputCursor_ = std::min<std::uint32_t>(
          outputCursor_, static_cast<std::uint32_t>(games.back().moves.size()));
    }
    games_ = std::move(games);
    status_ = status;
    ++news_;
  }
  published_.notify_all();
  if (NewsSignal* signal = signal_) signal->Notify();
}

FollowSnapshot MoveList::Snapshot() const {
  std::lock_guard lock(mutex_);
  return {games_.back(), status_};
}

void MoveList::Publish(const FollowedGame& game, const FollowStatus& status) {
  std::vector<FollowedGame> games;
  {
    std::lock_guard lock(mutex_);
    games = games_;
    // The games before the current one stay as they were; a new game is added after them.
    if (status.gameNumber != status_.gameNumber && games.size() <= status.gameNumber)
      games.push_back(game);
    else
      games.back() = game;
  }
  Publish(std::move(games), status);
}

FollowStatus MoveList::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool MoveList::WaitForNews(std::uint64_t& seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  const bool news = published_.wait_for(lock, timeout, [&] { return news_ != seen; });
  seen = news_;
  return news;
}

FollowedGame MoveList::Game() const {
  std::lock_guard lock(mutex_);
  return games_.back();
}

std::vector<FollowedGame> MoveList::Games() const {
  std::lock_guard lock(mutex_);
  return games_;
}

std::size_t MoveList::MoveCount() const {
  std::lock_guard lock(mutex_);
  return games_.back().moves.size();
}

std::int32_t MoveList::TakeNextMove(MoveRecord& move) {
  MoveRecord next;
  {
    std::lock_guard lock(mutex_);
    const std::vector<MoveRecord>& moves = games_.back().moves;
    if (outputCursor_ >= moves.size()) return -1;
    next = moves[outputCursor_];
    ++outputCursor_;
  }
  const Side filter = sideFilter_;
  if (filter != Side::None && filter != PieceSide(next.piece)) return -1;
  move = next;
  return 0;
}

std::int32_t ReplayMove(WindowSystem& system, WindowHandle boardWindow,
                        const CellTable& clickCentres, MoveRecord move) {
  if (!IsOnBoard(move.fromRow, move.fromCol) || !IsOnBoard(move.toRow, move.toCol)) return -1;
  const CellPoint from = clickCentres[CellIndex(move.fromRow, move.fromCol)];
  const CellPoint to = clickCentres[CellIndex(move.toRow, move.toCol)];
  for (const CellPoint point : {from, to}) {
    const std::uint32_t lParam = PackPointParam(point.x, point.y);
    system.SendMouseMessage(boardWindow, MouseMessage::LeftButtonDown, 1, lParam);
    system.SendMouseMessage(boardWindow, MouseMessage::LeftButtonUp, 0, lParam);
  }
  return 0;
}

}  // namespace pellinor
