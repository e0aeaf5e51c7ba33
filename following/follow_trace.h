#pragma once

#include <chrono>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "following/board_frame.h"

namespace pellinor {

// Follow traces: the frames read from a window, one text line each, so that following can be
// replayed without the window or its images.
//
//   # comment lines start with '#'; the first names the format: "# pellinor follow trace 1"
//   C h0g2 rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w
//   S 1234 0000000000000000000100000 /rheakaehr/........./ ... /RHEAKAEHR
//
// A line holds the frame's kind (M moving, T steady, S settled; lower case when the board was just
// located again at another size), the milliseconds since the trace began, the cells whose pixels
// changed since the frame before as 23 hex digits (digit i holds cells 4i .. 4i+3, the lowest bit
// the first cell; cells count from the top left, row by row) and the ten rows from the top as the
// window shows them: rheakcp black, RHEAKCP red, '.' empty, '?' unknown; then "unreadable" when
// the board could not be read at the window's size. A line "C h0g0 <FEN>" before a frame's line
// is a move clicked into the window (ICCS) since the frame before, in the position the FEN gives;
// a frame's clicks come first. Lines with only the kind
// and the rows (an older form) replay 25 ms apart, their changed cells those that read otherwise
// than in the line before.
// The frame's lines: its clicks, then the frame.
std::string TraceLine(const BoardFrame& frame, BoardFrame::Clock::time_point begin);
inline constexpr const char* kTraceHeader = "# pellinor follow trace 1";

// The frames of a trace, timed from the given start; nothing, with `error` naming the line, when
// a line is malformed.
std::optional<std::vector<BoardFrame>> ParseTrace(std::istream& in, std::string& error,
                                                  BoardFrame::Clock::time_point begin = {});

// Feeds the frames to a fresh inference, letting time pass between them as the tracking thread
// does, and returns what it followed: per game its start and moves in ICCS, the takebacks and new
// games as they happened, and how following stood at the end. Two traces that follow alike print
// alike.
std::string ReplaySignature(const std::vector<BoardFrame>& frames);

}  // namespace pellinor
