#include "following/game_follower.h"

#include <utility>

#include "board/orientation.h"
#include "following/follow_trace.h"

namespace pellinor {

void GameFollower::Trace(const BoardFrame& frame) {
  if (trace_) *trace_ << TraceLine(frame, traceBegin_) << '\n';
}

bool GameFollower::Feed(std::unique_ptr<CapturedImage> image, Frame frame, Clock::time_point now) {
  relocated_ = false;
  if (!image || !IsReadable(*image)) return inference_.Tick(now);
  std::optional<BoardFrame> read = reader_.Read(std::move(image), frame, now);
  if (!read) return false;
  read->clicked = std::exchange(clicked_, {});
  relocated_ = read->relocated;
  Trace(*read);
  bool news = inference_.Feed(*read);
  bool freshRead = inference_.TakeFreshReadRequest();
  // Lost with the board held still: perhaps it is drawn elsewhere or at another size now (a
  // window's board redrawn after its size settled, a zoom) while the image kept its size.
  if (read->kind == Frame::Settled && inference_.status().state == FollowState::Lost &&
      reader_.LocateAgain()) {
    relocated_ = true;
    freshRead = true;
  }
  if (freshRead) {
    if (const std::optional<BoardFrame> fresh = reader_.ReadAll(Frame::Settled, now)) {
      Trace(*fresh);
      news = inference_.Feed(*fresh) || news;
    }
  }
  const FollowStatus& status = inference_.status();
  if (status.state == FollowState::Following && status.orientation)
    reader_.SetKnownPosition(ToWindowView(status.position.board, *status.orientation));
  return news;
}

}  // namespace pellinor
