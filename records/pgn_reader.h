#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_error.h"
#include "rules/game_position.h"

namespace pellinor {

// One game of a PGN file whose moves are written in ICCS coordinates.
struct PgnGame {
  std::map<std::string, std::string> tags;
  GamePosition start;
  std::vector<MoveRecord> moves;
  std::string result = "*";
};

// Reads the first game of `text`: its tags, its start (the FEN tag when there is one, else the
// opening), and its moves in ICCS ("h2e2" or "H2-E2"), each checked legal in turn. Move numbers,
// check signs, comments, NAGs and variations are skipped. None on success; BadGame with the
// reason in `error` when the text holds no game, a tag or the FEN is malformed, or a move is not
// legal.
RecordError ParsePgn(std::string_view text, PgnGame& game, std::string* error = nullptr);

// ParsePgn on a file's contents; FileFailed when the file cannot be read.
RecordError ReadPgnFile(const std::filesystem::path& path, PgnGame& game,
                        std::string* error = nullptr);

}  // namespace pellinor
