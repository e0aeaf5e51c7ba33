// An engine's output lines in positions of legal games: "info" lines built from fuzzed words
// (depth, score, multipv, a pv of legal moves followed by anything) and lines of any text.
// - Moves the protocol writes read back as the same move in both rank counts.
// - A taken line's pv is the legal prefix of the line's moves; its score is turned to red's side.
// - The pv's Chinese notation names each move of the line.

#include <algorithm>
#include <climits>
#include <string>

#include "engines/engine_protocol.h"
#include "fuzz/fuzz_games.h"
#include "fuzz/fuzz_input.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace {

using namespace pellinor;

void CheckLine(const GamePosition& position, const Analysis& analysis) {
  GamePosition at = position;
  for (const MoveRecord& move : analysis.pv) {
    if (!IsLegalMove(at, move)) __builtin_trap();
    at = ApplyMove(at, move);
  }
  Analysis described = analysis;
  DescribeLine(position, described);
  if (described.pvChinese.size() != analysis.pv.size()) __builtin_trap();
  at = position;
  for (std::size_t k = 0; k < analysis.pv.size(); ++k) {
    if (ParseChineseMove(at, described.pvChinese[k]) != analysis.pv[k]) __builtin_trap();
    at = ApplyMove(at, analysis.pv[k]);
  }
  FormatScore(analysis.score);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  const RankBase ranks = mode & 1 ? RankBase::One : RankBase::Zero;
  const GamePosition start = fuzz::LegalPosition(in, 60);
  GamePosition position = start;
  const std::vector<MoveRecord> played = fuzz::LegalGame(in, start, 6, &position);
  const std::string command = FormatPositionCommand(start, played, ranks);
  for (const MoveRecord& move : played)
    if (command.find(' ' + FormatEngineMove(move, ranks)) == std::string::npos) __builtin_trap();
  for (const MoveRecord& move : LegalMoves(position))
    if (ParseEngineMove(FormatEngineMove(move, ranks), position.board, ranks) != move)
      __builtin_trap();

  Analysis analysis;
  analysis.depth = 3;
  if (mode & 2) {  // any text
    const std::string line(reinterpret_cast<const char*>(in.Rest()), in.Left());
    const Analysis before = analysis;
    if (!ParseInfoLine(line, position, ranks, analysis) &&
        (analysis.depth != before.depth || !analysis.pv.empty()))
      __builtin_trap();  // a line not taken changed the analysis
    CheckLine(position, analysis);
    return 0;
  }
  // An info line of fuzzed parts: the pv's moves are legal up to the first fuzzed token.
  std::string line = "info";
  const std::int32_t depth = in.Range(-5, 99);
  const bool withDepth = in.Byte() & 1;
  if (withDepth) line += " depth " + std::to_string(depth);
  const std::uint8_t scoreKind = in.Byte() % 4;
  const std::int32_t value = in.Byte() & 1   ? static_cast<std::int32_t>(in.Dword())
                             : in.Byte() & 1 ? INT_MIN
                                             : INT_MAX;
  const char* kinds[] = {" score cp ", " score mate ", " score ", ""};
  if (scoreKind < 3) line += kinds[scoreKind] + std::to_string(value);
  const bool secondLine = (in.Byte() & 7) == 0;
  if (secondLine) line += " multipv 2";
  std::vector<MoveRecord> pv;
  const bool withPv = in.Byte() & 1;
  if (withPv) {
    line += " pv";
    pv = fuzz::LegalGame(in, position, 12);
    for (const MoveRecord& move : pv) line += ' ' + FormatEngineMove(move, ranks);
    if (in.Byte() & 1) {  // then a token that is no legal move there
      line += " a0a0";
      for (int n = in.Range(0, 3); n > 0; --n)
        line += ' ' + FormatEngineMove(pv.empty() ? MoveRecord{} : pv[0], ranks);
    }
  }
  const bool taken = ParseInfoLine(line, position, ranks, analysis);
  if (taken != (!secondLine && (scoreKind < 3 || withPv))) __builtin_trap();
  if (!taken) return 0;
  if (withDepth && analysis.depth != depth) __builtin_trap();
  if (withPv && analysis.pv != pv) __builtin_trap();
  if (scoreKind < 3) {
    const std::int64_t red = position.sideToMove == Side::Black ? -std::int64_t{value} : value;
    if (analysis.score.kind !=
        (scoreKind == 1 ? EngineScore::Kind::Mate : EngineScore::Kind::Centipawns))
      __builtin_trap();
    if (analysis.score.value != std::clamp<std::int64_t>(red, -INT_MAX, INT_MAX)) __builtin_trap();
  }
  CheckLine(position, analysis);
  return 0;
}
