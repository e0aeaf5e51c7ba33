// Synthetic window images into the follower: a drawn board goes through a fuzzed sequence of
// positions (legal moves, moves in either orientation, cells changed by hand, covered patches,
// moving and steady frames besides settled ones, a moved or resized board) at fuzzed times.

#include <algorithm>
#include <memory>

#include "board/captured_image.h"
#include "board/orientation.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "following/game_follower.h"
#include "fuzz/fuzz_input.h"
#include "rules/legal_moves.h"
#include "tests/support/board_renderer.h"

namespace {

using namespace pellinor;

test::BoardDrawing Drawing() {
  test::BoardDrawing drawing;
  // The smallest board learning takes with room to spare (a scheme learns from 21 px up).
  drawing.imageWidth = 340;
  drawing.imageHeight = 375;
  drawing.left = drawing.top = 26;
  drawing.spacingX = drawing.spacingY = 36;
  return drawing;
}

const RecognitionScheme& Scheme() {
  static const RecognitionScheme scheme = [] {
    RecognitionScheme learned;
    if (!LearnSchemeFromImage(test::RenderBoard(Drawing()), learned)) __builtin_trap();
    return learned;
  }();
  return scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const RecognitionScheme& scheme = Scheme();
  GameFollower follower(scheme);
  const Orientation orientation = in.Byte() & 1 ? Orientation::RedAtTop : Orientation::RedAtBottom;
  GamePosition position;
  auto now = GameFollower::Clock::time_point{} + std::chrono::hours(1);
  for (int frame = 0; frame < 24 && in.Left() > 0; ++frame) {
    const std::uint8_t step = in.Byte();
    switch (step % 4) {
      case 0: {  // a legal move
        const std::vector<MoveRecord> moves = LegalMoves(position);
        if (!moves.empty()) position = ApplyMove(position, moves[in.Word() % moves.size()]);
        break;
      }
      case 1:  // a cell changed by hand
        position.board[in.Range(0, kCells - 1)] = in.Range(0, kPieceKinds);
        break;
      case 2:  // two legal moves at once
        for (int n = 0; n < 2; ++n) {
          const std::vector<MoveRecord> moves = LegalMoves(position);
          if (!moves.empty()) position = ApplyMove(position, moves[in.Word() % moves.size()]);
        }
        break;
      default:  // the same position again
        break;
    }
    test::BoardDrawing drawing = Drawing();
    drawing.position = ToWindowView(position.board, orientation);
    if (step & 0x10) drawing.left += in.Range(-5, 5);  // the board moved
    if (step & 0x20) drawing.imageWidth += in.Range(-40, 40);
    auto image = std::make_unique<CapturedImage>(test::RenderBoard(drawing));
    if (step & 0x40) {  // a covered patch
      const std::int32_t x = in.Range(0, image->width - 1), y = in.Range(1, image->height);
      const std::int32_t w = in.Range(1, 80), h = in.Range(1, 80);
      for (std::int32_t row = y; row < std::min(y + h, image->height + 1); ++row)
        for (std::int32_t col = x; col < std::min(x + w, image->width); ++col)
          PixelAt(*image, col, row)[0] = 0xFF;
    }
    now += std::chrono::milliseconds(in.Range(0, 3000));
    const Frame kinds[] = {Frame::Settled, Frame::Steady, Frame::Moving, Frame::Settled};
    follower.Feed(std::move(image), kinds[(step >> 7 | (in.Byte() & 1) << 1) & 3], now);
    if (in.Byte() & 1) follower.Tick(now + std::chrono::milliseconds(in.Range(0, 3000)));
  }
  // What the follower recorded is a legal game from its start.
  const FollowedGame& game = follower.game();
  GamePosition replay{game.startPosition, game.firstMover};
  for (const MoveRecord& move : game.moves) {
    if (!IsLegalMove(replay, move)) __builtin_trap();
    replay = ApplyMove(replay, move);
  }
  return 0;
}
