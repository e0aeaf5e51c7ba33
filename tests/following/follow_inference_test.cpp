// The inference on frames made directly from positions (no images): takebacks, new games, the
// ways on when following is lost, and pieces that stop on their way.
#include "following/follow_inference.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// The first plies of an engine game: pieces that can go back where they came from, captures.
constexpr const char* kGame =
    "g3g4 c6c5 b2b6 b9c7 h0g2 g9e7 g2f4 a6a5 b0c2 h9f8 h2f2 a9a6 b6b1 f8d7 i0h0 h7i7";

std::vector<MoveRecord> Moves(const std::string& iccs, GamePosition position = {}) {
  std::vector<MoveRecord> moves;
  std::istringstream words(iccs);
  for (std::string word; words >> word;) {
    const auto move = ParseIccs(word, position.board);
    EXPECT_TRUE(move && IsLegalMove(position, *move)) << word;
    if (!move) break;
    moves.push_back(*move);
    position = ApplyMove(position, *move);
  }
  return moves;
}

std::string Iccs(const std::vector<MoveRecord>& moves) {
  std::string text;
  for (const MoveRecord& move : moves) {
    if (!text.empty()) text += ' ';
    text += FormatIccs(move);
  }
  return text;
}

class FollowInferenceTest : public testing::Test {
 protected:
  // Shows `board` (red at the bottom) as a frame of the given kind, `after` the frame before;
  // `unknown` cells read as nothing known.
  bool Show(const BoardPosition& board, Frame kind = Frame::Settled,
            std::chrono::milliseconds after = 300ms, const std::vector<int>& unknown = {}) {
    BoardFrame frame;
    frame.kind = kind;
    now += after;
    frame.time = now;
    for (int k = 0; k < kCells; ++k)
      frame.cells[k] = board[k] == kEmpty ? CellReading{CellLook::Empty, kEmpty}
                                          : CellReading{CellLook::Piece, board[k]};
    for (int k : unknown) frame.cells[k] = {};
    for (int k = 0; k < kCells; ++k) frame.changed[k] = frame.cells[k] != shown.cells[k];
    frame.clicked = std::exchange(clicked, {});
    shown = frame;
    return inference.Feed(frame);
  }
  // Plays the moves one settled position at a time.
  void Play(const std::vector<MoveRecord>& moves) {
    for (const MoveRecord& move : moves) {
      position = ApplyMove(position, move);
      Show(position.board);
    }
  }
  GamePosition After(std::size_t plies) const {
    GamePosition at;
    for (std::size_t k = 0; k < plies; ++k) at = ApplyMove(at, game[k]);
    return at;
  }

  FollowInference inference;
  std::vector<ClickedMove> clicked;  // go with the next frame shown
  BoardFrame shown{};
  FollowInference::Clock::time_point now{};
  GamePosition position;
  const std::vector<MoveRecord> game = Moves(kGame);
};

// Following begun after the opening: the plies that lead there from it are recorded and marked as
// worked out, not seen; a takeback past them leaves only those still in the game marked.
TEST_F(FollowInferenceTest, PliesWorkedOutAtTheStartAreMarked) {
  position = After(2);
  Show(position.board);
  EXPECT_EQ(Iccs(inference.game().moves), "g3g4 c6c5");
  EXPECT_EQ(inference.game().reconstructed, 2u);
  Play({game[2], game[3]});
  EXPECT_EQ(inference.game().moves.size(), 4u);
  EXPECT_EQ(inference.game().reconstructed, 2u);
  Show(After(1).board);
  EXPECT_EQ(Iccs(inference.game().moves), "g3g4");
  EXPECT_EQ(inference.game().reconstructed, 1u);
}

// A position equal to one before one of the last plies takes those plies back, also where as many
// moves lead there (the pieces can go back) but nothing was shown on the way; play then goes on.
TEST_F(FollowInferenceTest, APositionOfTheGameShownAgainTakesThePliesAfterItBack) {
  for (const std::size_t back : {1u, 3u, 10u}) {
    SCOPED_TRACE(back);
    inference = FollowInference{};
    position = {};
    Show(position.board);
    Play(game);
    ASSERT_EQ(inference.game().moves, game);
    const std::size_t kept = game.size() - back;
    position = After(kept);
    EXPECT_TRUE(Show(position.board));
    EXPECT_EQ(inference.status().state, FollowState::Following);
    EXPECT_EQ(inference.status().takebacks, 1u);
    EXPECT_EQ(inference.status().lastTakebackPlies, back);
    EXPECT_EQ(inference.game().moves, std::vector<MoveRecord>(game.begin(), game.begin() + kept));
    // Played on otherwise: the record is the game as finally played.
    const MoveRecord other = LegalMoves(position).back();
    Play({other});
    EXPECT_EQ(inference.game().moves.size(), kept + 1);
    EXPECT_EQ(inference.game().moves.back(), other);
    EXPECT_EQ(inference.games().size(), 1u);
  }
}

// The board back where it stood two plies before, both moves undone at once: that is as many
// plies as moving both pieces back, which engines do in quick succession (a repetition), so it is
// those moves, never a takeback that would drop moves played.
TEST_F(FollowInferenceTest, TwoPliesUndoneByMovesThatCanBePlayedBackAreMoves) {
  Show(position.board);
  const std::vector<MoveRecord> game = Moves(kGame);
  Play(game);
  EXPECT_TRUE(Show(After(game.size() - 2).board));
  EXPECT_EQ(inference.status().takebacks, 0u);
  EXPECT_EQ(inference.game().moves.size(), game.size() + 2);
}

// A piece that goes back to where it stood a few plies before, by one move, is that move.
TEST_F(FollowInferenceTest, AMoveBackToAnEarlierPositionIsAMove) {
  Show(position.board);
  const std::vector<MoveRecord> there = Moves("a0a1 i9i8 a1a0");
  Play(there);
  Play(Moves("i8i9", position));
  EXPECT_EQ(inference.game().moves.size(), 4u);
  EXPECT_EQ(inference.status().takebacks, 0u);
}

// The opening, or a position set up in the program, after a game ends it and starts the next; the
// games before stay as they were.
TEST_F(FollowInferenceTest, AStartPositionAfterAGameStartsTheNext) {
  BoardPosition setUp = FollowedGame::EmptyBoard();
  setUp[CellIndex(9, 4)] = kRedKing;
  setUp[CellIndex(0, 3)] = kBlackKing;
  setUp[CellIndex(5, 0)] = kRedRook;
  setUp[CellIndex(2, 7)] = kBlackHorse;
  setUp[CellIndex(6, 4)] = kRedPawn;
  for (const auto& [name, start] : std::vector<std::pair<std::string, BoardPosition>>{
           {"opening", OpeningPosition()}, {"set up", setUp}}) {
    SCOPED_TRACE(name);
    inference = FollowInference{};
    position = {};
    Show(position.board);
    Play(game);
    EXPECT_TRUE(Show(start));
    EXPECT_EQ(inference.status().state, FollowState::Following);
    EXPECT_EQ(inference.status().gameNumber, 1u);
    ASSERT_EQ(inference.games().size(), 2u);
    EXPECT_EQ(inference.games()[0].moves, game);
    EXPECT_EQ(inference.games()[1].startPosition, start);
    EXPECT_TRUE(inference.game().moves.empty());
    // The next game goes on as any game does.
    position = {start, Side::Red};
    const MoveRecord first = LegalMoves(position).front();
    Play({first});
    EXPECT_EQ(inference.game().moves, std::vector<MoveRecord>{first});
    EXPECT_EQ(inference.games()[0].moves, game);
  }
}

// A gap of more plies than the usual explanations span, in an order only the cells' changes tell,
// is followed once the position stays unexplained; so is a position first misread, once every cell
// is read again.
TEST_F(FollowInferenceTest, WhenLostLongerSequencesAndAFreshReadAreTried) {
  Show(position.board);
  // Five plies while an overlay hid most of the board: only the changes were seen, in order.
  const std::vector<MoveRecord> gap = Moves("c3c4 g6g5 c4c5 g5g4 c5c6");
  std::vector<int> overlay;
  for (int k = 27; k < 63; ++k) overlay.push_back(k);
  GamePosition seen = position;
  for (const MoveRecord& move : gap) {
    seen = ApplyMove(seen, move);
    BoardPosition hidden = seen.board;
    Show(hidden, Frame::Moving, 25ms, overlay);
  }
  position = seen;
  EXPECT_TRUE(Show(position.board));
  EXPECT_EQ(Iccs(inference.game().moves), Iccs(gap));
  EXPECT_EQ(inference.status().state, FollowState::Following);

  // A cell misread as another piece: lost, with the cell named, and a fresh read asked for.
  const MoveRecord reply = Moves("h9g7", position).front();
  position = ApplyMove(position, reply);
  BoardPosition misread = position.board;
  misread[CellIndex(2, 6)] = kBlackElephant;
  Show(misread);
  EXPECT_EQ(inference.status().state, FollowState::Lost);
  EXPECT_TRUE(inference.status().disputedCells[CellIndex(2, 6)]);
  EXPECT_TRUE(inference.TakeFreshReadRequest());
  EXPECT_FALSE(inference.TakeFreshReadRequest());
  EXPECT_TRUE(Show(position.board, Frame::Settled, 1ms));
  EXPECT_EQ(inference.status().state, FollowState::Following);
  EXPECT_EQ(inference.game().moves.back(), reply);
  EXPECT_TRUE(inference.status().disputedCells.none());
}

// A rook that stops on a cell it passes, long enough to look steady, and then goes on is one
// move; so is one that stops between two cells.
TEST_F(FollowInferenceTest, APieceThatStopsOnItsWayIsOneMove) {
  Show(position.board);
  Play(Moves("h2e2 h9g7", position));
  const MoveRecord rook = Moves("i0i2", position).front();  // up the file, over i1
  GamePosition passing = position;
  passing.board[CellIndex(9, 8)] = kEmpty;
  passing.board[CellIndex(8, 8)] = kRedRook;
  Show(passing.board, Frame::Moving, 25ms);
  Show(passing.board, Frame::Steady, 50ms);
  Show(passing.board, Frame::Moving, 80ms);
  BoardPosition between = passing.board;
  between[CellIndex(8, 8)] = kEmpty;
  Show(between, Frame::Moving, 25ms, {CellIndex(8, 8), CellIndex(7, 8)});
  Show(between, Frame::Steady, 50ms, {CellIndex(8, 8), CellIndex(7, 8)});
  EXPECT_EQ(inference.game().moves.size(), 2u);
  position = ApplyMove(position, rook);
  Show(position.board, Frame::Moving, 80ms);
  Show(position.board, Frame::Settled, 150ms);
  ASSERT_EQ(inference.game().moves.size(), 3u);
  EXPECT_EQ(inference.game().moves.back(), rook);
}

// A clicked rook's slide and the answer that came at once, animated together: a frame shows both
// pieces on their way, and four plies (each piece stopping once) explain the frames as well as the
// two made. The move clicked decides; a window that shows another move than the one clicked (the
// click missed) is followed as shown.
TEST_F(FollowInferenceTest, AClickedMoveShownTogetherWithTheAnswerIsTheMoveClicked) {
  struct Case {
    const char* clicked;
    const char* shown;
    const char* recorded;
  };
  for (const Case& c :
       {Case{"i9g9", "i9g9 b2b6", "i9g9 b2b6"}, Case{"i9h9", "i9h9 b2b6", "i9h9 b2b6"},
        Case{"i9g9", "i9h9 b2b6", "i9h9 b2b6"}})
    // The moves before shown at once, or slid (the window then shows frames on the way).
    for (const bool slid : {false, true}) {
      SCOPED_TRACE(std::string(c.shown) + (slid ? ", slid" : ", at once"));
      inference = FollowInference{};
      position = {};
      Show(position.board);
      for (const MoveRecord& move : Moves("h0g2 h9g7 g3g4 g9e7 c3c4", position)) {
        if (slid) {
          BoardPosition lifted = position.board;
          lifted[CellIndex(move.fromRow, move.fromCol)] = kEmpty;
          Show(lifted, Frame::Moving, 25ms, {CellIndex(move.toRow, move.toCol)});
          Show(ApplyMove(position, move).board, Frame::Moving, 25ms);
        }
        Play({move});
      }
      clicked.push_back({position, Moves(c.clicked, position).front()});
      const std::vector<MoveRecord> moves = Moves(c.shown, position);
      // The rook stops on h9 while the cannon sets off, and the cannon on b5 while the rook lands.
      GamePosition rook = position;
      rook.board[CellIndex(0, 8)] = kEmpty;
      rook.board[CellIndex(0, 7)] = kBlackRook;
      Show(rook.board, Frame::Moving, 25ms);
      Show(rook.board, Frame::Steady, 60ms);
      BoardPosition both = rook.board;
      both[CellIndex(7, 1)] = kEmpty;
      both[CellIndex(4, 1)] = kRedCannon;
      Show(both, Frame::Moving, 25ms);
      Show(both, Frame::Steady, 60ms);
      BoardPosition landed = both;
      landed[CellIndex(0, 7)] = kEmpty;
      landed[CellIndex(0, 6)] = kBlackRook;
      if (std::string_view(c.shown).starts_with("i9h9 b2b6")) landed = both;
      Show(landed, Frame::Moving, 25ms);
      for (const MoveRecord& move : moves) position = ApplyMove(position, move);
      Show(position.board, Frame::Moving, 25ms);
      Show(position.board, Frame::Settled, 200ms);
      EXPECT_EQ(Iccs({inference.game().moves.begin() + 5, inference.game().moves.end()}),
                c.recorded);
      EXPECT_EQ(inference.status().state, FollowState::Following);
    }
}

}  // namespace
}  // namespace pellinor
