// Positions into the rules, checked against each other. The position is the end of a legal game
// (perhaps thinned out to an endgame), a FEN written from such a position with fuzzed edits, any
// text as FEN, or any board with either side to move (also one no game can reach).
// - A position the rules accept: FEN written and read back is the position; IsLegalMove accepts
//   exactly the moves LegalMoves lists; no listed move leaves the mover in check, and ApplyMove
//   moves just that piece; the state and a one-ply perft agree with the move list.
// - A target reached by legal plies is explained by sequences no longer than those plies, each
//   replaying to the target.
// - Any board: the listed moves are legal where kings are as in a game, nothing crashes.

#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz/fuzz_games.h"
#include "fuzz/fuzz_input.h"
#include "rules/explain.h"
#include "rules/fen.h"
#include "rules/legal_moves.h"

namespace {

using namespace pellinor;

void CheckPlayable(const GamePosition& position, const std::vector<MoveRecord>& moves) {
  for (FenLetters letters : {FenLetters::NB, FenLetters::HE}) {
    GamePosition read;
    read.sideToMove = Opponent(position.sideToMove);
    if (ParseFen(FormatFen(position, letters), read) != 0 || read != position) __builtin_trap();
  }
  const Side mover = position.sideToMove;
  for (const MoveRecord& move : moves) {
    if (!IsLegalMove(position, move)) __builtin_trap();
    if (PieceSide(move.piece) != mover) __builtin_trap();
    const GamePosition next = ApplyMove(position, move);
    if (next.sideToMove != Opponent(mover) || IsKingAttacked(next.board, mover)) __builtin_trap();
    BoardPosition expected = position.board;
    expected[CellIndex(move.fromRow, move.fromCol)] = kEmpty;
    expected[CellIndex(move.toRow, move.toCol)] = move.piece;
    if (next.board != expected) __builtin_trap();
  }
  // Every move of each of the mover's pieces to every cell: legal exactly when listed.
  for (int from = 0; from < kCells; ++from) {
    const std::int32_t piece = position.board[from];
    if (PieceSide(piece) != mover) continue;
    for (int to = 0; to < kCells; ++to) {
      const MoveRecord move{piece, from / kColumns, from % kColumns, to / kColumns, to % kColumns};
      const bool listed = std::find(moves.begin(), moves.end(), move) != moves.end();
      if (IsLegalMove(position, move) != listed) __builtin_trap();
    }
  }
  const GameState state = StateOf(position);
  if ((state == GameState::Playing) == moves.empty()) __builtin_trap();
  if (state == GameState::Checkmate && !IsInCheck(position)) __builtin_trap();
  if (Perft(position, 1) != moves.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  GamePosition position;
  bool playable = true;
  switch (mode % 4) {
    case 0:  // the end of a legal game
      position = fuzz::LegalPosition(in);
      break;
    case 1: {  // a FEN of a legal position, edited
      std::string fen =
          FormatFen(fuzz::LegalPosition(in), in.Byte() & 1 ? FenLetters::HE : FenLetters::NB);
      for (int edits = in.Range(0, 3); edits > 0 && !fen.empty(); --edits)
        fen[in.Range(0, static_cast<std::int32_t>(fen.size()) - 1)] = static_cast<char>(in.Byte());
      if (ParseFen(fen, position) != 0) return 0;
      break;
    }
    case 2: {  // any text
      const std::string_view text(reinterpret_cast<const char*>(in.Rest()), in.Left());
      if (ParseFen(text, position) != 0) return 0;
      break;
    }
    default:  // any board
      for (std::int32_t& cell : position.board) {
        const std::uint8_t b = in.Byte();
        cell = b < 160 ? kEmpty : b % kPieceKinds;
      }
      if (mode & 4) position.board[in.Range(0, kCells - 1)] = in.Byte() % 16 - 1;  // not a code
      position.sideToMove = mode & 8 ? Side::Black : Side::Red;
      playable = PositionProblem(position).empty();
      break;
  }
  // What FEN reads and what legal games reach is a position the rules play from.
  if (mode % 4 != 3 && !PositionProblem(position).empty()) __builtin_trap();

  const std::vector<MoveRecord> moves = LegalMoves(position);
  if (playable) {
    CheckPlayable(position, moves);
  } else {
    // With two kings of one side the rules guard one of them only, and the two ways of asking
    // differ about which: no game reaches such a board.
    const PieceCounts counts = CountPieces(position.board);
    const bool kingsAsInAGame = counts[kRedKing] <= 1 && counts[kBlackKing] <= 1;
    for (const MoveRecord& move : moves)
      if (kingsAsInAGame && !IsLegalMove(position, move)) __builtin_trap();
    IsInCheck(position);
    StateOf(position);
    if (moves.size() < 60) Perft(position, 2);
  }
  const MoveRecord any{static_cast<std::int32_t>(in.Dword()), in.Range(-2, 11), in.Range(-2, 10),
                       in.Range(-2, 11), in.Range(-2, 10)};
  if (playable &&
      IsLegalMove(position, any) != (std::find(moves.begin(), moves.end(), any) != moves.end()))
    __builtin_trap();
  ApplyMove(position, any);

  // A target some legal plies away, perhaps with cells changed by hand.
  const int plies = in.Range(0, 4);
  GamePosition target = position;
  const std::vector<MoveRecord> played = fuzz::LegalGame(in, position, plies, &target);
  const int changes = in.Range(0, 3) == 0 ? in.Range(1, 3) : 0;
  for (int n = changes; n > 0; --n)
    target.board[in.Range(0, kCells - 1)] = in.Range(0, kPieceKinds);
  ExplainLimits limits;
  limits.maxPlies = in.Range(0, 4);
  limits.maxSequences = static_cast<std::size_t>(in.Range(1, 8));
  const Explanation explanation = ExplainPosition(position, target.board, limits);
  if (playable && changes == 0 && static_cast<int>(played.size()) <= limits.maxPlies &&
      (!explanation.Found() || explanation.plies > static_cast<int>(played.size())))
    __builtin_trap();  // a sequence within the limit reaches the target
  if (explanation.Found() && explanation.sequences.empty()) __builtin_trap();
  if (explanation.sequences.size() > limits.maxSequences) __builtin_trap();
  for (const auto& sequence : explanation.sequences) {
    if (static_cast<int>(sequence.size()) != explanation.plies) __builtin_trap();
    GamePosition replay = position;
    for (const MoveRecord& move : sequence) {
      if (playable && !IsLegalMove(replay, move)) __builtin_trap();
      replay = ApplyMove(replay, move);
    }
    if (replay.board != target.board) __builtin_trap();
  }
  return 0;
}
