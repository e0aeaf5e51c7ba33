#include "following/move_list.h"

namespace pellinor {

void MoveList::Clear() {
  Publish(FollowedGame{}, FollowStatus{});
  outputCursor_ = 0;
}

void MoveList::Publish(const FollowedGame& game, const FollowStatus& status) {
  {
    std::lock_guard lock(mutex_);
    game_ = game;
    status_ = status;
    ++news_;
  }
  published_.notify_all();
  if (NewsSignal* signal = signal_) signal->Notify();
}

FollowSnapshot MoveList::Snapshot() const {
  std::lock_guard lock(mutex_);
  return {game_, status_};
}

std::vector<FollowedGame> MoveList::Games() const {
  std::lock_guard lock(mutex_);
  return {game_};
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
  return game_;
}

std::size_t MoveList::MoveCount() const {
  std::lock_guard lock(mutex_);
  return game_.moves.size();
}

std::int32_t MoveList::TakeNextMove(MoveRecord& move) {
  MoveRecord next;
  {
    std::lock_guard lock(mutex_);
    if (outputCursor_ >= game_.moves.size()) return -1;
    next = game_.moves[outputCursor_];
  }
  ++outputCursor_;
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
