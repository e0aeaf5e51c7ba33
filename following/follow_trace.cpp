/*
 * Writes follow traces, reads them back and replays them. TraceLine turns a frame into text: its
 * clicked moves first, then the kind, the milliseconds, the changed cells in hex and the rows.
 * ParseTrace reads those lines back into frames and also accepts the older form that has only the
 * kind and the rows. ReplaySignature feeds the parsed frames to a fresh FollowInference, ticking
 * between them, and prints what it followed. The helpers share kCodes, whose index is the piece
 * code, so writing and parsing a cell agree.
 */
#include "following/follow_trace.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "following/follow_inference.h"
#include "rules/fen.h"
#include "rules/notation.h"

namespace pellinor {

namespace {

// A letter's index here is its piece code: CellChar and BoardText index by code, and ParseCell
// returns the index it finds.
constexpr std::string_view kCodes = "rheakcpRHEAKCP";
// Rounds up, so the last digit holds whatever cells are left over; the 23 digits of the format
// cover 92 bits.
constexpr int kHexDigits = (kCells + 3) / 4;
// The tracking thread looks at the time this often while no image comes.
constexpr std::chrono::milliseconds kTickPeriod{50};
// Older traces were captured this far apart.
constexpr std::chrono::milliseconds kOldFramePeriod{25};

// Unknown is checked first; a piece whose code is outside the table is written as '.', so the line
// still parses.
char CellChar(const CellReading& reading) {
  if (reading.look == CellLook::Unknown) return '?';
  if (reading.look == CellLook::Empty || reading.code < 0 ||
      reading.code >= static_cast<std::int32_t>(kCodes.size()))
    return '.';
  return kCodes[static_cast<std::size_t>(reading.code)];
}

// Any character other than '?', '.' or one of the fourteen letters fails the whole line.
std::optional<CellReading> ParseCell(char c) {
  if (c == '?') return CellReading{};
  if (c == '.') return CellReading{CellLook::Empty, kEmpty};
  const std::size_t code = kCodes.find(c);
  if (code == std::string_view::npos) return std::nullopt;
  return CellReading{CellLook::Piece, static_cast<std::int32_t>(code)};
}

// '/' is skipped wherever it stands, so only the count matters: more or fewer than kCells cells
// fails.
bool ParseRows(std::string_view rows, std::array<CellReading, kCells>& cells) {
  int k = 0;
  for (char c : rows) {
    if (c == '/') continue;
    const auto cell = ParseCell(c);
    if (!cell || k >= kCells) return false;
    cells[k++] = *cell;
  }
  return k == kCells;
}

// Lower case marks a frame read right after the board was located again.
std::optional<Frame> ParseKind(char c, bool& relocated) {
  relocated = c == 'm' || c == 't' || c == 's';
  switch (c) {
    case 'M':
    case 'm':
      return Frame::Moving;
    case 'T':
    case 't':
      return Frame::Steady;
    case 'S':
    case 's':
      return Frame::Settled;
    default:
      return std::nullopt;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string BoardText(const BoardPosition& board) {
  std::string text;
  for (int k = 0; k < kCells; ++k) {
    if (k % kColumns == 0) text += '/';
    text += board[k] == kEmpty ? '.' : kCodes[static_cast<std::size_t>(board[k])];
  }
  return text;
}

std::string GameLine(const FollowedGame& game, std::size_t number) {
  std::string line = "game ";
  line += std::to_string(number);
  line += " from ";
  line += game.startPosition == OpeningPosition() ? std::string("the opening")
                                                  : BoardText(game.startPosition);
  if (game.firstMover == Side::Black) line += " (black first)";
  line += ":";
  for (const MoveRecord& move : game.moves) {
    line += ' ';
    line += FormatIccs(move);
  }
  return line;
}

// Lost leaves the switch and reaches the final return, so a value outside the three also prints
// "lost".
const char* StateText(const FollowStatus& status) {
  switch (status.state) {
    case FollowState::Searching:
      return "searching";
    case FollowState::Following:
      return "following";
    case FollowState::Lost:
      break;
  }
  return "lost";
}

}  // namespace

std::string TraceLine(const BoardFrame& frame, BoardFrame::Clock::time_point begin) {
  std::string line;
  for (const ClickedMove& click : frame.clicked)
    line += "C " + FormatIccs(click.move) + ' ' + FormatFen(click.from) + '\n';
  const char kinds[] = {'M', 'T', 'S'};
  // The index follows the enum's order Moving, Steady, Settled, the same order ParseKind maps
  // back.
  char kind = kinds[static_cast<int>(frame.kind)];
  if (frame.relocated) kind = static_cast<char>(kind - 'A' + 'a');
  line += kind;
  line += ' ';
  line += std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(frame.time - begin).count());
  line += ' ';
  // Each digit packs four cells, the lowest bit first. For example, if cells 4 and 6 changed,
  // digit 1 is 1|4 = 5 and is written as '5'.
  for (int digit = 0; digit < kHexDigits; ++digit) {
    int value = 0;
    for (int bit = 0; bit < 4 && 4 * digit + bit < kCells; ++bit)
      value |= frame.changed[4 * digit + bit] << bit;
    line += "0123456789abcdef"[value];
  }
  line += ' ';
  for (int k = 0; k < kCells; ++k) {
    if (k % kColumns == 0) line += '/';
    line += CellChar(frame.cells[k]);
  }
  if (frame.unreadable) line += " unreadable";
  return line;
}

std::optional<std::vector<BoardFrame>> ParseTrace(std::istream& in, std::string& error,
                                                  BoardFrame::Clock::time_point begin) {
  std::vector<BoardFrame> frames;
  std::vector<ClickedMove> clicked;  // for the next frame
  std::string line;
  int number = 0;
  // Records the line number with the reason. A failed line ends the parse and drops every frame
  // read so far.
  const auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    // Drops the carriage return of CRLF files, so they parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kindText, second;
    fields >> kindText >> second;
    // A click line holds the ICCS move and, after it, the rest of the line as FEN. The move is
    // parsed on that FEN's board. Clicks pile up until the next frame line, which takes them all
    // and empties the list.
    if (kindText == "C") {
      std::string fen;
      std::getline(fields >> std::ws, fen);
      ClickedMove click;
      if (ParseFen(fen, click.from) != 0) return fail("bad position '" + fen + "'");
      const std::optional<MoveRecord> move = ParseIccs(second, click.from.board);
      if (!move) return fail("bad move '" + second + "'");
      click.move = *move;
      clicked.push_back(click);
      continue;
    }
    BoardFrame frame;
    frame.clicked = std::exchange(clicked, {});
    const auto kind = kindText.size() == 1 ? ParseKind(kindText[0], frame.relocated) : std::nullopt;
    if (!kind) return fail("unknown frame kind '" + kindText + "'");
    frame.kind = *kind;
    std::string rows;
    // Older form: frames are timed by their index, 25 ms apart. A cell counts as changed when it
    // reads otherwise than in the line before, so the first frame has no changed cells.
    if (!second.empty() && second[0] == '/') {
      rows = second;
      frame.time = begin + kOldFramePeriod * static_cast<int>(frames.size());
      if (!ParseRows(rows, frame.cells)) return fail("bad rows");
      if (!frames.empty())
        for (int k = 0; k < kCells; ++k)
          frame.changed[k] = frame.cells[k] != frames.back().cells[k];
    } else {
      std::string changed, flag;
      fields >> changed >> rows >> flag;
      if (!flag.empty() && flag != "unreadable") return fail("unknown flag '" + flag + "'");
      frame.unreadable = flag == "unreadable";
      char* end = nullptr;
      const long long ms = std::strtoll(second.c_str(), &end, 10);
      // Rejects an empty field, trailing characters and negative times.
      if (second.empty() || *end != '\0' || ms < 0) return fail("bad time '" + second + "'");
      frame.time = begin + std::chrono::milliseconds(ms);
      if (changed.size() != kHexDigits) return fail("bad changed cells '" + changed + "'");
      for (int digit = 0; digit < kHexDigits; ++digit) {
        const int value = HexValue(changed[static_cast<std::size_t>(digit)]);
        if (value < 0) return fail("bad changed cells '" + changed + "'");
        for (int bit = 0; bit < 4 && 4 * digit + bit < kCells; ++bit)
          frame.changed[4 * digit + bit] = value >> bit & 1;
      }
      if (!ParseRows(rows, frame.cells)) return fail("bad rows");
      // Equal times pass; only a decrease fails.
      if (!frames.empty() && frame.time < frames.back().time) return fail("time runs backwards");
    }
    frames.push_back(frame);
  }
  return frames;
}

std::string ReplaySignature(const std::vector<BoardFrame>& frames) {
  FollowInference inference;
  std::ostringstream out;
  std::optional<BoardFrame::Clock::time_point> last;
  // The events of the run as they happened: new games and takebacks.
  const auto note = [&](const FollowStatus& before) {
    const FollowStatus& now = inference.status();
    if (now.gameNumber != before.gameNumber) out << "new game\n";
    // A takeback is noted only within one game, since the takeback count starts again at 0 in a
    // new game.
    if (now.takebacks > before.takebacks && now.gameNumber == before.gameNumber)
      out << "takeback " << now.lastTakebackPlies << " to ply " << inference.game().moves.size()
          << "\n";
  };
  for (const BoardFrame& frame : frames) {
    // Ticks every 50 ms strictly before the frame. For example, with the last frame at 1000 ms and
    // the next at 1120, Tick runs at 1050 and 1100.
    if (last)
      for (auto tick = *last + kTickPeriod; tick < frame.time; tick += kTickPeriod)
        inference.Tick(tick);
    const FollowStatus before = inference.status();
    inference.Feed(frame);
    note(before);
    last = frame.time;
  }
  // One last Tick, a full grace period later, lets an untrusted position still pending turn lost
  // before the end state is printed.
  if (last) inference.Tick(*last + FollowInference::kUntrustedGrace);
  const std::vector<FollowedGame> games = inference.games();
  // Games are numbered from 1 in the output.
  for (std::size_t k = 0; k < games.size(); ++k) out << GameLine(games[k], k + 1) << "\n";
  out << "end: " << StateText(inference.status()) << "\n";
  return out.str();
}

}  // namespace pellinor
