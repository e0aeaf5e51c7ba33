#include "records/pgn_reader.h"

#include <cctype>
#include <exception>
#include <fstream>
#include <iterator>

#include "rules/fen.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {

namespace {

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::int32_t Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return -1;
}

bool IsResultToken(std::string_view token) {
  return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::int32_t Read(PgnGame& game, std::string* error) {
    PgnGame read;
    bool inMovetext = false;
    bool seenAnything = false;
    bool positionSet = false;
    while (true) {
      SkipSpace();
      if (at_ >= text_.size()) break;
      const char c = text_[at_];
      if (c == '[') {
        if (inMovetext) break;  // the next game's tags
        std::string name;
        std::string value;
        if (!ReadTag(name, value)) return Fail(error, "malformed tag");
        read.tags[name] = value;
        seenAnything = true;
        continue;
      }
      if (!positionSet) {
        positionSet = true;
        if (SetStart(read, error) != 0) return -1;
      }
      inMovetext = true;
      seenAnything = true;
      if (c == '{') {
        if (!SkipPast('}')) return Fail(error, "unterminated comment");
        continue;
      }
      if (c == ';' || c == '%') {
        SkipPast('\n');
        continue;
      }
      if (c == '(') {
        if (!SkipVariation()) return Fail(error, "unterminated variation");
        continue;
      }
      std::string_view token = ReadToken();
      if (token.empty()) {  // a lone ')' or '}'
        ++at_;
        continue;
      }
      if (IsResultToken(token)) {
        read.result = std::string(token);
        break;
      }
      if (token[0] == '$') continue;
      std::size_t digits = 0;
      while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
        ++digits;
      if (digits > 0 && digits < token.size() && token[digits] == '.') {
        token.remove_prefix(digits);
        while (!token.empty() && token.front() == '.') token.remove_prefix(1);
        if (token.empty()) continue;
      }
      while (!token.empty() && (token.back() == '+' || token.back() == '#' || token.back() == '!' ||
                                token.back() == '?'))
        token.remove_suffix(1);
      const std::optional<MoveRecord> move = ParseIccs(token, position_.board);
      if (!move) return Fail(error, "not an ICCS move: " + std::string(token));
      if (!IsLegalMove(position_, *move))
        return Fail(error, "illegal move " + std::string(token) + " at ply " +
                               std::to_string(read.moves.size() + 1));
      read.moves.push_back(*move);
      position_ = ApplyMove(position_, *move);
    }
    if (!seenAnything) return Fail(error, "no game");
    if (!positionSet && SetStart(read, error) != 0) return -1;
    game = std::move(read);
    return 0;
  }

 private:
  // The start from the FEN tag, or the opening.
  std::int32_t SetStart(PgnGame& game, std::string* error) {
    const auto fen = game.tags.find("FEN");
    if (fen != game.tags.end()) {
      std::string problem;
      if (ParseFen(fen->second, game.start, &problem) != 0)
        return Fail(error, "FEN tag: " + problem);
    }
    position_ = game.start;
    return 0;
  }

  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
  }

  // Moves past the next `end`; false when there is none.
  bool SkipPast(char end) {
    const std::size_t found = text_.find(end, at_);
    at_ = found == std::string_view::npos ? text_.size() : found + 1;
    return found != std::string_view::npos;
  }

  bool SkipVariation() {
    std::int32_t depth = 0;
    for (; at_ < text_.size(); ++at_) {
      if (text_[at_] == '{') {
        if (!SkipPast('}')) return false;
        --at_;
      } else if (text_[at_] == '(') {
        ++depth;
      } else if (text_[at_] == ')' && --depth == 0) {
        ++at_;
        return true;
      }
    }
    return false;
  }

  std::string_view ReadToken() {
    const std::size_t begin = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '{' && text_[at_] != '(' &&
           text_[at_] != ')' && text_[at_] != '}' && text_[at_] != ';')
      ++at_;
    return text_.substr(begin, at_ - begin);
  }

  bool ReadTag(std::string& name, std::string& value) {
    ++at_;  // '['
    SkipSpace();
    const std::size_t begin = at_;
    while (at_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
      ++at_;
    name = std::string(text_.substr(begin, at_ - begin));
    SkipSpace();
    if (name.empty() || at_ >= text_.size() || text_[at_] != '"') return false;
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
      if (text_[at_] == '\n') return false;
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
      value += text_[at_];
    }
    if (at_ >= text_.size()) return false;
    ++at_;  // '"'
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != ']') return false;
    ++at_;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  GamePosition position_;
};

}  // namespace

RecordError ParsePgn(std::string_view text, PgnGame& game, std::string* error) {
  return Reader(text).Read(game, error) == 0 ? RecordError::None : RecordError::BadGame;
}

RecordError ReadPgnFile(const std::filesystem::path& path, PgnGame& game, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  std::string text;
  bool read = static_cast<bool>(file);
  if (read) {
    // The file buffer reports a read error (a folder, a device that fails) by throwing.
    try {
      text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      read = !file.bad();
    } catch (const std::exception&) {
      read = false;
    }
  }
  if (!read) {
    if (error) *error = "cannot read " + path.string();
    return RecordError::FileFailed;
  }
  return ParsePgn(text, game, error);
}

}  // namespace pellinor
