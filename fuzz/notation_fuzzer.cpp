// Move notations in positions of legal games: every legal move written in Chinese notation reads
// back as that move and no other move shares its text; ICCS reads back the same way; any text, and
// a written move with fuzzed edits, reads as a legal move or as nothing.

#include <set>
#include <string>

#include "fuzz/fuzz_games.h"
#include "fuzz/fuzz_input.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace {

using namespace pellinor;

// A move that text names must be legal and be named by its own notation.
void CheckParsed(const GamePosition& position, const std::optional<MoveRecord>& move) {
  if (!move) return;
  if (!IsLegalMove(position, *move)) __builtin_trap();
  if (ParseChineseMove(position, FormatChineseMove(position, *move)) != move) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const GamePosition position = fuzz::LegalPosition(in, 120);
  const std::vector<MoveRecord> moves = LegalMoves(position);
  std::set<std::string> written;
  for (const MoveRecord& move : moves) {
    const std::string text = FormatChineseMove(position, move);
    if (text.empty() || !written.insert(text).second) __builtin_trap();
    if (ParseChineseMove(position, text) != move) __builtin_trap();
    if (ParseIccs(FormatIccs(move), position.board) != move) __builtin_trap();
  }
  if (!moves.empty()) {
    std::string text = FormatChineseMove(position, moves[in.Word() % moves.size()]);
    for (int edits = in.Range(0, 2); edits > 0; --edits)
      text[in.Range(0, static_cast<std::int32_t>(text.size()) - 1)] = static_cast<char>(in.Byte());
    CheckParsed(position, ParseChineseMove(position, text));
  }
  const std::string rest(reinterpret_cast<const char*>(in.Rest()), in.Left());
  CheckParsed(position, ParseChineseMove(position, rest));
  if (const auto iccs = ParseIccs(rest, position.board)) {
    if (iccs->piece != position.board[CellIndex(iccs->fromRow, iccs->fromCol)]) __builtin_trap();
    if (ParseIccs(FormatIccs(*iccs), position.board) != iccs) __builtin_trap();
  }
  return 0;
}
