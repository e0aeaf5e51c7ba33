#include "following/game_follower.h"

namespace pellinor {

bool GameFollower::Feed(std::unique_ptr<CapturedImage> image, Frame frame, Clock::time_point now) {
  if (!image || !IsReadable(*image)) return inference_.Tick(now);
  const std::optional<BoardFrame> read = reader_.Read(std::move(image), frame, now);
  if (!read) return false;
  bool news = inference_.Feed(*read);
  if (inference_.TakeFreshReadRequest()) {
    if (const std::optional<BoardFrame> fresh = reader_.ReadAll(Frame::Settled, now))
      news = inference_.Feed(*fresh) || news;
  }
  return news;
}

}  // namespace pellinor
