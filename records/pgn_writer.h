#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "records/record_error.h"
#include "rules/game_position.h"

namespace pellinor {

// The tags of a game besides its position and moves. Red plays "White" in PGN's terms.
struct PgnGameInfo {
  std::string event = "?";
  std::string site = "?";
  std::string date = "????.??.??";  // YYYY.MM.DD
  std::string round = "-";
  std::string red = "?";
  std::string black = "?";
  // "1-0", "0-1", "1/2-1/2" or "*"; empty to have it decided from the last position: the side
  // to move there has lost when it has no legal move, otherwise the game is unfinished ("*").
  std::string result;
};

// The PGN text of a game that began in `start` and went on with `moves` (board coordinates):
// the seven standard tags, [Game "Chinese Chess"] and [Variant "xiangqi"], [SetUp "1"] and a FEN
// tag (horses H, elephants E, as XBoard reads it) when the game did not begin at the opening with
// red to move, and the numbered moves in ICCS ("1. h2e2 h9g7"), as XBoard and other xiangqi
// programs read them. None with the text in `text`; BadGame when the start cannot be played from,
// a move is not legal where it is made or the result is none of the four.
RecordError PgnRecord(const GamePosition& start, const std::vector<MoveRecord>& moves,
                      const PgnGameInfo& info, std::string& text);

// Writes PgnRecord's text to `path`, replacing the file. None when the whole file was written,
// BadGame on bad input as PgnRecord (nothing written), FileFailed when the file could not be
// opened, written or closed.
RecordError WritePgnFile(const GamePosition& start, const std::vector<MoveRecord>& moves,
                         const std::filesystem::path& path, const PgnGameInfo& info = {});

}  // namespace pellinor
