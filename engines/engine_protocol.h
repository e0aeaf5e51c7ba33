#pragma once

// The text of the two engine protocols: moves in engine coordinates, position commands, info
// lines and scores. No process here; engine_side.h speaks these lines to a running engine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/game_position.h"

namespace pellinor {

enum class EngineProtocol { Auto, Uci, Ucci };

// "UCI", "UCCI" or "auto".
const char* ProtocolName(EngineProtocol protocol);

// How an engine counts ranks in its moves: 0..9 from red's back rank (UCCI, ICCS and the UCI
// xiangqi engines) or 1..10 (fairy-stockfish, which counts as on a chess board). Files are a..i
// from red's left in both.
enum class RankBase { Zero, One };

// "h2e2" (RankBase::Zero) or "h3e3" (RankBase::One) for the cannon's move to the centre.
std::string FormatEngineMove(const MoveRecord& move, RankBase ranks);

// The move that `text` names on `board`, with the piece of its from cell (kEmpty when that cell
// is empty). Empty when the text is no move in that form. Not checked against the rules.
std::optional<MoveRecord> ParseEngineMove(std::string_view text, const BoardPosition& board,
                                          RankBase ranks);

// "position fen <board> <side> - - 0 1 moves <m1> <m2> ...", the moves in `ranks` form.
std::string FormatPositionCommand(const GamePosition& start, const std::vector<MoveRecord>& moves,
                                  RankBase ranks);

// A score as red sees it: centipawns (positive: red is better) or mate in `value` moves (positive:
// red mates, negative: red is mated).
struct EngineScore {
  enum class Kind { None, Centipawns, Mate };
  Kind kind = Kind::None;
  std::int32_t value = 0;
  bool operator==(const EngineScore&) const = default;
};

// The score in pawns ("+0.35", "-1.20") or as mate ("mate 3", "mate -3"); empty for none.
std::string FormatScore(const EngineScore& score);

// What an engine's search said last: its depth, score and best line from the searched position.
// Only the legal prefix of the engine's line is kept.
struct Analysis {
  std::int32_t depth = 0;
  EngineScore score;
  std::vector<MoveRecord> pv;
  // The best line in Chinese notation, one entry per move of pv (filled when a search ends).
  std::vector<std::string> pvChinese;
  bool Empty() const { return depth == 0 && score.kind == EngineScore::Kind::None && pv.empty(); }
};

// An analysis as a PGN comment after its move keeps it: "+0.35 depth 12 炮二平五 马８进７" (the
// best line in Chinese notation).
std::string FormatAnalysisComment(const Analysis& analysis);

// Reads an "info" line of a search from `position` into `analysis`: depth, score (turned to red's
// side), pv (converted and checked move by move). Lines of a second or later multipv line, and
// lines with neither score nor pv ("info string", "currmove"), change nothing; true when the line
// was taken.
bool ParseInfoLine(std::string_view line, const GamePosition& position, RankBase ranks,
                   Analysis& analysis);

// Fills analysis.pvChinese from analysis.pv, played from `position`.
void DescribeLine(const GamePosition& position, Analysis& analysis);

}  // namespace pellinor
