#include "engines/engine_protocol.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

#include "rules/fen.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {

namespace {

// Splits `text` at spaces and tabs.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  std::string_view Next() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t'))
      ++position_;
    const std::size_t start = position_;
    while (position_ < text_.size() && text_[position_] != ' ' && text_[position_] != '\t')
      ++position_;
    return text_.substr(start, position_ - start);
  }
  bool Done() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t'))
      ++position_;
    return position_ >= text_.size();
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

std::optional<std::int32_t> ToInt(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// One square: a file letter and a rank number; the row in board coordinates.
bool ParseSquare(std::string_view text, RankBase ranks, std::int32_t& row, std::int32_t& col) {
  if (text.size() < 2 || text.size() > 3) return false;
  const char file = text[0];
  if (file < 'a' || file > 'i') return false;
  const std::optional<std::int32_t> rank = ToInt(text.substr(1));
  if (!rank) return false;
  const std::int32_t fromRedSide = *rank - (ranks == RankBase::One ? 1 : 0);
  if (fromRedSide < 0 || fromRedSide > 9) return false;
  row = 9 - fromRedSide;
  col = file - 'a';
  return true;
}

}  // namespace

const char* ProtocolName(EngineProtocol protocol) {
  switch (protocol) {
    case EngineProtocol::Uci:
      return "UCI";
    case EngineProtocol::Ucci:
      return "UCCI";
    case EngineProtocol::Auto:
      break;
  }
  return "auto";
}

std::string FormatEngineMove(const MoveRecord& move, RankBase ranks) {
  const int base = ranks == RankBase::One ? 1 : 0;
  std::string text;
  text += static_cast<char>('a' + move.fromCol);
  text += std::to_string(9 - move.fromRow + base);
  text += static_cast<char>('a' + move.toCol);
  text += std::to_string(9 - move.toRow + base);
  return text;
}

std::optional<MoveRecord> ParseEngineMove(std::string_view text, const BoardPosition& board,
                                          RankBase ranks) {
  if (text.size() < 4 || text.size() > 6) return std::nullopt;
  // The second square starts at the second file letter.
  std::size_t split = 1;
  while (split < text.size() && (text[split] < 'a' || text[split] > 'i')) ++split;
  MoveRecord move;
  if (!ParseSquare(text.substr(0, split), ranks, move.fromRow, move.fromCol) ||
      !ParseSquare(text.substr(split), ranks, move.toRow, move.toCol))
    return std::nullopt;
  move.piece = board[CellIndex(move.fromRow, move.fromCol)];
  return move;
}

std::string FormatPositionCommand(const GamePosition& start, const std::vector<MoveRecord>& moves,
                                  RankBase ranks) {
  std::string command = "position fen ";
  command += FormatFen(start, FenLetters::NB);
  command += " - - 0 1";
  if (!moves.empty()) {
    command += " moves";
    for (const MoveRecord& move : moves) {
      command += ' ';
      command += FormatEngineMove(move, ranks);
    }
  }
  return command;
}

std::string FormatAnalysisComment(const Analysis& analysis) {
  std::string text = FormatScore(analysis.score) + " depth " + std::to_string(analysis.depth);
  for (const std::string& move : analysis.pvChinese) text += " " + move;
  return text;
}

std::string FormatScore(const EngineScore& score) {
  switch (score.kind) {
    case EngineScore::Kind::Centipawns: {
      char text[32];
      const std::int64_t magnitude = score.value < 0 ? -std::int64_t{score.value} : score.value;
      std::snprintf(text, sizeof text, "%c%lld.%02lld", score.value < 0 ? '-' : '+',
                    static_cast<long long>(magnitude / 100),
                    static_cast<long long>(magnitude % 100));
      return text;
    }
    case EngineScore::Kind::Mate:
      return "mate " + std::to_string(score.value);
    case EngineScore::Kind::None:
      break;
  }
  return "";
}

bool ParseInfoLine(std::string_view line, const GamePosition& position, RankBase ranks,
                   Analysis& analysis) {
  Words words(line);
  if (words.Next() != "info") return false;
  std::optional<std::int32_t> depth;
  std::optional<EngineScore> score;
  std::optional<std::vector<MoveRecord>> pv;
  while (!words.Done()) {
    const std::string_view key = words.Next();
    if (key == "string") return false;
    if (key == "multipv") {
      const std::optional<std::int32_t> index = ToInt(words.Next());
      if (index && *index > 1) return false;
    } else if (key == "depth") {
      depth = ToInt(words.Next());
    } else if (key == "score") {
      // UCI: "score cp N" or "score mate N"; UCCI: "score N".
      std::string_view kind = words.Next();
      EngineScore parsed;
      std::optional<std::int32_t> value;
      if (kind == "cp" || kind == "mate") {
        parsed.kind = kind == "cp" ? EngineScore::Kind::Centipawns : EngineScore::Kind::Mate;
        value = ToInt(words.Next());
      } else {
        parsed.kind = EngineScore::Kind::Centipawns;
        value = ToInt(kind);
      }
      if (value) {
        // Turned to red's side; the lowest int32 has no negation and counts as one above it.
        const std::int32_t bounded = std::max(*value, -INT32_MAX);
        parsed.value = position.sideToMove == Side::Black ? -bounded : bounded;
        score = parsed;
      }
    } else if (key == "pv") {
      // The line runs to the end of the info line; only its legal prefix is kept.
      std::vector<MoveRecord> moves;
      GamePosition at = position;
      bool legal = true;
      while (!words.Done()) {
        const std::string_view text = words.Next();
        if (!legal) continue;
        const std::optional<MoveRecord> move = ParseEngineMove(text, at.board, ranks);
        if (!move || !IsLegalMove(at, *move)) {
          legal = false;
          continue;
        }
        moves.push_back(*move);
        at = ApplyMove(at, *move);
      }
      pv = std::move(moves);
    }
  }
  if (!score && !pv) return false;
  if (depth) analysis.depth = *depth;
  if (score) analysis.score = *score;
  if (pv) {
    analysis.pv = std::move(*pv);
    analysis.pvChinese.clear();
  }
  return true;
}

void DescribeLine(const GamePosition& position, Analysis& analysis) {
  analysis.pvChinese.clear();
  GamePosition at = position;
  for (const MoveRecord& move : analysis.pv) {
    analysis.pvChinese.push_back(FormatChineseMove(at, move));
    at = ApplyMove(at, move);
  }
}

}  // namespace pellinor
