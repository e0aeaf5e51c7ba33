// Games into the XQF and PGN writers, and the records read back. Legal games start at the opening
// or at a legal set-up position (an endgame, a game in progress, black to move); boards of any
// pieces and moves of any value stand for a broken caller.
// - A legal game from a set-up with red at the bottom: the XQF read back holds the start board and
//   every move; the PGN read back holds the start, the moves, the result and the names.
// - PgnRecord refuses exactly the games it cannot write: a start the rules cannot play from, an
//   illegal move, a result none of the four.

#include <string>

#include "fuzz/fuzz_games.h"
#include "fuzz/fuzz_input.h"
#include "records/pgn_reader.h"
#include "records/pgn_writer.h"
#include "records/xqf_writer.h"
#include "rules/legal_moves.h"
#include "tests/e2e/game_notation.h"

namespace {

using namespace pellinor;

// The header's piece squares as a board (XQF squares count 10 × file + rank from red's side).
BoardPosition XqfBoard(const std::vector<std::uint8_t>& squares) {
  static constexpr std::int32_t kSlotCodes[32] = {7,  8,  9,  10, 11, 10, 9, 8, 7, 12, 12,
                                                  13, 13, 13, 13, 13, 0,  1, 2, 3, 4,  3,
                                                  2,  1,  0,  5,  5,  6,  6, 6, 6, 6};
  BoardPosition board;
  board.fill(kEmpty);
  for (int slot = 0; slot < 32 && slot < static_cast<int>(squares.size()); ++slot)
    if (squares[slot] < 90)
      board[CellIndex(kRows - 1 - squares[slot] % 10, squares[slot] / 10)] = kSlotCodes[slot];
  return board;
}

std::string Printable(const std::string& value) {
  std::string out = value;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  GamePosition start;
  if (mode & 1) {  // a set-up position
    if (mode & 8) {
      for (std::int32_t& cell : start.board) {
        const std::uint8_t b = in.Byte();
        cell = b < 170 ? kEmpty : b % kPieceKinds;
      }
      start.sideToMove = mode & 2 ? Side::Black : Side::Red;
    } else {
      start = fuzz::LegalPosition(in, 60);
    }
  }
  const bool playable = PositionProblem(start).empty();
  std::vector<MoveRecord> moves;
  if (mode & 4) {
    // Moves of any value, as a broken caller might pass them.
    for (int n = in.Range(0, 20); n > 0; --n)
      moves.push_back({static_cast<std::int32_t>(in.Dword()), static_cast<std::int32_t>(in.Dword()),
                       static_cast<std::int32_t>(in.Dword()), in.Range(-1, 10),
                       static_cast<std::int32_t>(in.Dword())});
  } else if (playable) {
    moves = fuzz::LegalGame(in, start, 200);
  }
  bool legal = playable;
  GamePosition end = start;
  for (const MoveRecord& move : moves) {
    legal = legal && IsLegalMove(end, move);
    if (legal) end = ApplyMove(end, move);
  }

  const std::vector<std::uint8_t> xqf = XqfRecord(start.board, moves);
  if (!(mode & 4) && xqf.size() != 1024 + 8 * (moves.size() + 1)) __builtin_trap();
  if (xqf[1026] != (xqf.size() > 1032 ? 0xF0 : 0x00)) __builtin_trap();  // the root's flag
  if (legal) {
    std::string error;
    const auto read = test::ParseXqf(xqf, &error);
    if (!read || XqfBoard(read->pieceSquares) != start.board) __builtin_trap();
    if (read->plies.size() != moves.size()) __builtin_trap();
    for (std::size_t k = 0; k < moves.size(); ++k)
      if (!(read->plies[k] == test::PlyOfMove(moves[k]))) __builtin_trap();
  }

  PgnGameInfo info;
  const char* results[] = {"", "1-0", "0-1", "1/2-1/2", "*", "2-0"};
  const int result = in.Byte() % 6;
  info.result = results[result];
  for (int n = in.Range(0, 12); n > 0; --n) info.red.push_back(static_cast<char>(in.Byte()));
  for (int n = in.Range(0, 12); n > 0; --n) info.black.push_back(static_cast<char>(in.Byte()));
  for (std::size_t k = 0; k < moves.size() && in.Left() > 0; ++k) {
    std::string comment;
    for (int n = in.Range(0, 6); n > 0; --n) comment.push_back(static_cast<char>(in.Byte()));
    info.comments.push_back(comment);
  }
  std::string text;
  const RecordError written = PgnRecord(start, moves, info, text);
  if ((written == RecordError::None) != (legal && result != 5)) __builtin_trap();
  if (written != RecordError::None) return 0;

  PgnGame game;
  std::string error;
  if (ParsePgn(text, game, &error) != RecordError::None) __builtin_trap();
  if (game.start != start || game.moves != moves) __builtin_trap();
  std::string expected = info.result;
  if (expected.empty())
    expected = StateOf(end) == GameState::Playing ? "*"
               : end.sideToMove == Side::Red      ? "0-1"
                                                  : "1-0";
  if (game.result != expected || game.tags["Result"] != expected) __builtin_trap();
  if (game.tags["White"] != Printable(info.red) || game.tags["Black"] != Printable(info.black))
    __builtin_trap();
  return 0;
}
