#include "records/pgn_writer.h"

#include <fstream>

#include "rules/fen.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {

namespace {

constexpr std::size_t kLineWidth = 79;

// A tag value between quotes: backslashes and quotes escaped, line breaks and other control
// characters turned into spaces so that a value cannot end its tag or start another.
std::string TagValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
  return out;
}

void AddTag(std::string& text, const char* name, const std::string& value) {
  text += std::string("[") + name + " \"" + TagValue(value) + "\"]\n";
}

bool IsResult(const std::string& result) {
  return result == "1-0" || result == "0-1" || result == "1/2-1/2" || result == "*";
}

// Adds `token` to the movetext, breaking lines before kLineWidth.
void AddToken(std::string& movetext, std::size_t& lineLength, const std::string& token) {
  if (lineLength > 0 && lineLength + 1 + token.size() > kLineWidth) {
    movetext += '\n';
    lineLength = 0;
  } else if (lineLength > 0) {
    movetext += ' ';
    ++lineLength;
  }
  movetext += token;
  lineLength += token.size();
}

}  // namespace

RecordError PgnRecord(const GamePosition& start, const std::vector<MoveRecord>& moves,
                      const PgnGameInfo& info, std::string& text) {
  if (!PositionProblem(start).empty()) return RecordError::BadGame;
  if (!info.result.empty() && !IsResult(info.result)) return RecordError::BadGame;

  std::string movetext;
  std::size_t lineLength = 0;
  GamePosition position = start;
  std::int32_t number = 1;
  for (std::size_t k = 0; k < moves.size(); ++k) {
    if (!IsLegalMove(position, moves[k])) return RecordError::BadGame;
    if (position.sideToMove == Side::Red)
      AddToken(movetext, lineLength, std::to_string(number) + ". " + FormatIccs(moves[k]));
    else if (k == 0)
      AddToken(movetext, lineLength, std::to_string(number) + "... " + FormatIccs(moves[k]));
    else
      AddToken(movetext, lineLength, FormatIccs(moves[k]));
    if (position.sideToMove == Side::Black) ++number;
    position = ApplyMove(position, moves[k]);
  }
  std::string result = info.result;
  if (result.empty()) {
    if (StateOf(position) == GameState::Playing)
      result = "*";
    else
      result = position.sideToMove == Side::Red ? "0-1" : "1-0";
  }
  AddToken(movetext, lineLength, result);

  text.clear();
  AddTag(text, "Event", info.event);
  AddTag(text, "Site", info.site);
  AddTag(text, "Date", info.date);
  AddTag(text, "Round", info.round);
  AddTag(text, "White", info.red);
  AddTag(text, "Black", info.black);
  AddTag(text, "Result", result);
  AddTag(text, "Game", "Chinese Chess");
  AddTag(text, "Variant", "xiangqi");
  if (start != GamePosition{}) {
    AddTag(text, "SetUp", "1");
    AddTag(text, "FEN", FormatFen(start, FenLetters::HE) + " - - 0 1");
  }
  text += '\n' + movetext + "\n\n";
  return RecordError::None;
}

RecordError WritePgnFile(const GamePosition& start, const std::vector<MoveRecord>& moves,
                         const std::filesystem::path& path, const PgnGameInfo& info) {
  std::string text;
  if (const RecordError error = PgnRecord(start, moves, info, text); error != RecordError::None)
    return error;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return RecordError::FileFailed;
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes: a full disk shows here at the latest.
  file.close();
  return file ? RecordError::None : RecordError::FileFailed;
}

}  // namespace pellinor
