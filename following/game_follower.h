#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

#include "board/captured_image.h"
#include "board/recognition_scheme.h"
#include "following/board_frame.h"
#include "following/follow_inference.h"
#include "following/frame_reader.h"

namespace pellinor {

// Follows the game in the images of one window: each image is read into a frame (FrameReader)
// and the frames are explained by moves (FollowInference). When following is unsure of what it was
// shown, every cell of the image is read again; what following knows of the position goes back to
// the reader, which learns the pieces from it when the board is drawn at another size.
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
  // Tells following of a move clicked into the window; it goes with the next frame read.
  void Clicked(const ClickedMove& click) { clicked_.push_back(click); }
  // Writes every frame read to `trace` (see following/follow_trace.h), timed from `begin`.
  void RecordTo(std::ostream* trace, Clock::time_point begin) {
    trace_ = trace;
    traceBegin_ = begin;
  }

  const FollowedGame& game() const { return inference_.game(); }
  std::vector<FollowedGame> games() const { return inference_.games(); }
  const FollowStatus& status() const { return inference_.status(); }
  bool HasBoard() const { return reader_.HasBoard(); }
  const CellTable& cellCentres() const { return reader_.cellCentres(); }
  const RecognitionScheme& scheme() const { return reader_.scheme(); }
  // True when the last image fed showed the board at another size than the one before.
  bool Relocated() const { return relocated_; }

 private:
  void Trace(const BoardFrame& frame);

  FrameReader reader_;
  FollowInference inference_;
  bool relocated_ = false;
  std::vector<ClickedMove> clicked_;  // since the last frame read
  std::ostream* trace_ = nullptr;
  Clock::time_point traceBegin_{};
};

}  // namespace pellinor
