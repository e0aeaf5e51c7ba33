#pragma once

#include <chrono>
#include <memory>

#include "board/captured_image.h"
#include "board/recognition_scheme.h"
#include "following/board_frame.h"
#include "following/follow_inference.h"
#include "following/frame_reader.h"

namespace pellinor {

// Follows the game in the images of one window: each image is read into a frame (FrameReader)
// and the frames are explained by moves (FollowInference).
class GameFollower {
 public:
  using Clock = FollowInference::Clock;
  using ChangeTimes = FollowInference::ChangeTimes;
  static constexpr std::chrono::milliseconds kUntrustedGrace = FollowInference::kUntrustedGrace;

  explicit GameFollower(const RecognitionScheme& scheme) : reader_(scheme) {}

  // Reads one image and follows on; true when the game or the status changed.
  bool Feed(std::unique_ptr<CapturedImage> image, Frame frame = Frame::Settled,
            Clock::time_point now = Clock::now());
  bool Tick(Clock::time_point now = Clock::now()) { return inference_.Tick(now); }

  const FollowedGame& game() const { return inference_.game(); }
  std::vector<FollowedGame> games() const { return inference_.games(); }
  const FollowStatus& status() const { return inference_.status(); }
  bool HasBoard() const { return reader_.HasBoard(); }
  const CellTable& cellCentres() const { return reader_.cellCentres(); }

 private:
  FrameReader reader_;
  FollowInference inference_;
};

}  // namespace pellinor
