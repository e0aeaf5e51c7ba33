// Synthetic window images into the follower. Half the inputs play a legal game: one settled image
// a ply, in either orientation, at fuzzed times, perhaps with a scheme that has not yet seen the
// empty board (it learns that from the first opening shown), a note over the first image and marks
// where pieces left; the recorded game must be the game played. The others send a drawn board
// through a fuzzed sequence of positions (legal moves, cells changed by hand, covered patches,
// moving and steady frames besides settled ones, a moved or resized board) at fuzzed times; what is
// recorded must be legal.

#include <algorithm>
#include <memory>

#include "board/captured_image.h"
#include "board/cell_reading.h"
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

const RecognitionScheme& SchemeWithoutEmptyLook() {
  static const RecognitionScheme scheme = [] {
    RecognitionScheme old = Scheme();
    EmptyLook{}.StoreIn(old);
    return old;
  }();
  return scheme;
}

std::unique_ptr<CapturedImage> Image(const BoardPosition& board, Orientation orientation) {
  test::BoardDrawing drawing = Drawing();
  drawing.position = ToWindowView(board, orientation);
  return std::make_unique<CapturedImage>(test::RenderBoard(drawing));
}

void FollowPlayedGame(fuzz::Input& in) {
  const std::uint8_t mode = in.Byte();
  const RecognitionScheme& scheme = mode & 1 ? SchemeWithoutEmptyLook() : Scheme();
  const Orientation orientation = mode & 2 ? Orientation::RedAtTop : Orientation::RedAtBottom;
  GameFollower follower(scheme);
  auto now = GameFollower::Clock::time_point{} + std::chrono::hours(1);
  GamePosition position;
  if (mode & 4) {  // a note over the first image: not the opening yet
    auto noted = Image(position.board, orientation);
    const CellTable cells = test::DrawnCells(Drawing());
    const CellPoint c = cells[in.Range(0, kCells - 1)];
    for (std::int32_t y = c.y - 12; y <= c.y + 12; ++y)
      for (std::int32_t x = c.x - 12; x <= c.x + 12; ++x)
        test::SetPixel(*noted, x, y, {102, 204, 204});
    follower.Feed(std::move(noted), Frame::Settled, now);
    now += std::chrono::milliseconds(in.Range(0, 2000));
  }
  follower.Feed(Image(position.board, orientation), Frame::Settled, now);
  std::vector<MoveRecord> played;
  for (int plies = in.Range(1, 16); plies > 0; --plies) {
    const std::vector<MoveRecord> moves = LegalMoves(position);
    if (moves.empty()) break;
    const MoveRecord move = moves[in.Word() % moves.size()];
    position = ApplyMove(position, move);
    // Back at the opening is a new game in the window.
    if (position == GamePosition{}) return;
    played.push_back(move);
    now += std::chrono::milliseconds(in.Range(0, 3000));
    auto image = Image(position.board, orientation);
    if (in.Byte() & 1) {  // a program's mark over the cell the piece left
      const MoveRecord seen = ToWindowView(move, orientation);
      const CellPoint c = test::DrawnCells(Drawing())[CellIndex(seen.fromRow, seen.fromCol)];
      for (std::int32_t y = c.y - 6; y <= c.y + 6; ++y)
        for (std::int32_t x = c.x - 6; x <= c.x + 6; ++x)
          test::SetPixel(*image, x, y, {102, 204, 204});
    }
    follower.Feed(std::move(image), Frame::Settled, now);
  }
  if (follower.game().startPosition != OpeningPosition() || follower.game().moves != played)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  if (in.Byte() & 1) {
    FollowPlayedGame(in);
    return 0;
  }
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
