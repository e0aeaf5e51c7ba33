// PGN text into the reader: any text, and the text of a legal game written with fuzzed
// decorations (move numbers or none, upper case and "H2-E2" moves, check and judgement signs,
// comments of both kinds, NAGs, nested variations, escape lines, tags with escapes).
// - The decorated game reads back as the game: its start, moves, result and tags.
// - Any text that reads is a game the rules play: a start they accept, legal moves; written again
//   and read back it is the same game.

#include <cctype>
#include <string>

#include "fuzz/fuzz_games.h"
#include "fuzz/fuzz_input.h"
#include "records/pgn_reader.h"
#include "records/pgn_writer.h"
#include "rules/fen.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace {

using namespace pellinor;

std::string Decoration(fuzz::Input& in) {
  switch (in.Byte() % 8) {
    case 0:
      return " {a (comment) with [brackets]}";
    case 1:
      return " ; to the end of the line\n";
    case 2:
      return " $" + std::to_string(in.Range(0, 255));
    case 3:
      return " (1. h2e2 {inner} (h9g7 b0c2) h7h0)";
    case 4:
      return "\n% an escape line\n";
    default:
      return "";
  }
}

std::string MoveText(fuzz::Input& in, const MoveRecord& move) {
  std::string text = FormatIccs(move);
  const std::uint8_t style = in.Byte();
  if (style & 1)
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (style & 2) text.insert(2, "-");
  const char* signs[] = {"", "", "+", "#", "!", "?!", "!!", "??"};
  return text + signs[style >> 5];
}

void CheckDecorated(fuzz::Input& in) {
  GamePosition start;
  const bool setUp = in.Byte() & 1;
  if (setUp) start = fuzz::LegalPosition(in, 60);
  const std::vector<MoveRecord> moves = fuzz::LegalGame(in, start, 80);
  std::string text;
  const std::string white = "a \\\"quoted\\\" \\\\ name";
  text += "[Event \"fuzz\"]\n[ White  \"" + white + "\" ]\n";
  if (setUp) text += "[SetUp \"1\"]\n[FEN \"" + FormatFen(start, FenLetters::HE) + " - - 0 1\"]\n";
  text += "\n";
  GamePosition position = start;
  int number = 1;
  for (std::size_t k = 0; k < moves.size(); ++k) {
    const bool red = position.sideToMove == Side::Red;
    if (in.Byte() & 1) {
      if (red)
        text += std::to_string(number) + (in.Byte() & 1 ? ". " : ".");
      else
        text += std::to_string(number) + "... ";
    }
    text += MoveText(in, moves[k]) + Decoration(in) + (in.Byte() & 1 ? "\n" : " ");
    if (!red) ++number;
    position = ApplyMove(position, moves[k]);
  }
  const char* results[] = {"1-0", "0-1", "1/2-1/2", "*", ""};
  // A game ends with its result; only a game with moves may leave it out before the next game.
  const std::string result = results[in.Byte() % (moves.empty() ? 4 : 5)];
  text += result + "\n\n[Event \"the next game\"]\n1. h2e2 *\n";

  PgnGame game;
  std::string error;
  if (ParsePgn(text, game, &error) != RecordError::None) __builtin_trap();
  if (game.start != start || game.moves != moves) __builtin_trap();
  if (game.result != (result.empty() ? "*" : result)) __builtin_trap();
  if (game.tags["White"] != "a \"quoted\" \\ name" || game.tags["Event"] != "fuzz")
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == 0) {
    fuzz::Input in(data + 1, size - 1);
    CheckDecorated(in);
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PgnGame game;
  std::string error;
  if (ParsePgn(text, game, &error) != RecordError::None) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  if (!PositionProblem(game.start).empty()) __builtin_trap();
  GamePosition position = game.start;
  for (const MoveRecord& move : game.moves) {
    if (!IsLegalMove(position, move)) __builtin_trap();
    position = ApplyMove(position, move);
  }
  PgnGameInfo info;
  info.result = game.result;
  std::string written;
  if (PgnRecord(game.start, game.moves, info, written) != RecordError::None) __builtin_trap();
  PgnGame again;
  if (ParsePgn(written, again, &error) != RecordError::None) __builtin_trap();
  if (again.start != game.start || again.moves != game.moves || again.result != game.result)
    __builtin_trap();
  return 0;
}
