#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "board/types.h"
#include "records/record_error.h"

namespace pellinor {

// The bytes of an XQF (version 10) record of a game that began in `start` and went on with
// `moves`: a 1024-byte header with the 32 piece squares, a root record and one 8-byte record per
// move. A board seen with red at the top is turned so that red's half is at the bottom, and a
// start other than the standard opening is marked as a middle game. Each record but the last
// carries the flag that a move follows (the root too, when there are moves). The record ends before
// the first move that leaves the board.
std::vector<std::uint8_t> XqfRecord(const BoardPosition& start,
                                    const std::vector<MoveRecord>& moves);

// Writes the game as an XQF file: None when the whole file was written, FileFailed when it
// could not be opened, written or closed.
RecordError WriteXqfFile(const BoardPosition& start, const std::vector<MoveRecord>& moves,
                         const std::filesystem::path& path);

}  // namespace pellinor
