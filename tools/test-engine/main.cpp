// test-engine: a small UCCI engine for the engine-side tests. It plays legal moves chosen by a
// two-ply material search, and misbehaves on request:
//   --no-ucciok        answers "ucci" with its id and options but never "ucciok"
//   --slow-start MS    reads nothing for MS milliseconds after starting
//   --nobestmove       answers every "go" with "nobestmove"
//   --illegal-move     answers every "go" with a move the rules do not allow
//   --crash-at N       exits (code 3) on the N-th "go" instead of answering
//   --hang             after the first "go" answers nothing, stop and quit included
//   --hang-at N        the same from the N-th "go" on (a game that stops at a known ply)
//   --think MS         takes MS milliseconds over every move, deaf to stop meanwhile
//   --echo-args        writes each argument as "arg <text>" before anything else
//   --seed N           varies the choice among equally good moves
// With PELLINOR_TEST_ENGINE_LOG set, every line it reads is appended to that file (what a caller
// sent it, options included, can be checked afterwards). With PELLINOR_TEST_ENGINE_TIMES set, each
// "go" read and each "bestmove" written is appended there as "NANOSECONDS in|out LINE", on the
// steady clock (the system's monotonic clock, the same in every process).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rules/fen.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace {

using namespace pellinor;

struct Switches {
  bool noUcciok = false;
  int slowStartMs = 0;
  bool noBestMove = false;
  bool illegalMove = false;
  int crashAt = 0;
  bool hang = false;
  int hangAt = 0;
  int thinkMs = 0;
  bool echoArgs = false;
  unsigned seed = 1;
};

constexpr int kPieceValue[kPieceKinds + 1] = {900, 400, 200, 200,    100000, 450, 100, 900,
                                              400, 200, 200, 100000, 450,    100, 0};

std::ofstream times;

void Stamp(const char* direction, const std::string& line) {
  if (!times.is_open()) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  times << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << ' ' << direction
        << ' ' << line << std::endl;
}

void Say(const std::string& line) {
  std::cout << line << '\n' << std::flush;
  if (line.rfind("bestmove", 0) == 0) Stamp("out", line);
}

// Material of the side to move minus the other side's.
int Material(const GamePosition& position) {
  int balance = 0;
  for (std::int32_t code : position.board) {
    if (code == kEmpty) continue;
    balance += PieceSide(code) == position.sideToMove ? kPieceValue[code] : -kPieceValue[code];
  }
  return balance;
}

// The best reply's value for the side to move: its material after its best move, mate as a loss.
int BestReplyValue(const GamePosition& position) {
  const std::vector<MoveRecord> moves = LegalMoves(position);
  if (moves.empty()) return -1000000;
  int best = -10000000;
  for (const MoveRecord& move : moves) best = std::max(best, -Material(ApplyMove(position, move)));
  return best;
}

MoveRecord ChooseMove(const GamePosition& position, std::mt19937& random, int& score) {
  std::vector<MoveRecord> best;
  score = -10000000;
  for (const MoveRecord& move : LegalMoves(position)) {
    const int value = -BestReplyValue(ApplyMove(position, move));
    if (value > score) {
      score = value;
      best.clear();
    }
    if (value == score) best.push_back(move);
  }
  return best[std::uniform_int_distribution<std::size_t>(0, best.size() - 1)(random)];
}

// A move of one of the side to move's pieces to a cell the rules do not let it reach.
MoveRecord IllegalMove(const GamePosition& position) {
  const MoveRecord legal = LegalMoves(position).front();
  for (int cell = 0; cell < kCells; ++cell) {
    MoveRecord move = legal;
    move.toRow = cell / kColumns;
    move.toCol = cell % kColumns;
    if ((move.toRow != move.fromRow || move.toCol != move.fromCol) && !IsLegalMove(position, move))
      return move;
  }
  return legal;
}

// "position fen <fen> [moves ...]" or "position startpos [moves ...]".
bool ReadPosition(const std::string& line, GamePosition& position) {
  std::istringstream words(line);
  std::string word;
  words >> word >> word;
  std::string fen;
  if (word == "startpos") {
    fen = kOpeningFen;
    words >> word;
  } else if (word == "fen") {
    while (words >> word && word != "moves") fen += (fen.empty() ? "" : " ") + word;
  } else {
    return false;
  }
  GamePosition read;
  if (ParseFen(fen, read) != 0) return false;
  while (words >> word) {
    const std::optional<MoveRecord> move = ParseIccs(word, read.board);
    if (!move || !IsLegalMove(read, *move)) return false;
    read = ApplyMove(read, *move);
  }
  position = read;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Switches switches;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto number = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (argument == "--no-ucciok") switches.noUcciok = true;
    if (argument == "--slow-start") switches.slowStartMs = number();
    if (argument == "--nobestmove") switches.noBestMove = true;
    if (argument == "--illegal-move") switches.illegalMove = true;
    if (argument == "--crash-at") switches.crashAt = number();
    if (argument == "--hang") switches.hang = true;
    if (argument == "--hang-at") switches.hangAt = number();
    if (argument == "--think") switches.thinkMs = number();
    if (argument == "--echo-args") switches.echoArgs = true;
    if (argument == "--seed") switches.seed = static_cast<unsigned>(number());
  }
  if (switches.echoArgs)
    for (int i = 1; i < argc; ++i) Say(std::string("arg ") + argv[i]);
  if (switches.slowStartMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(switches.slowStartMs));

  std::ofstream log;
  if (const char* path = std::getenv("PELLINOR_TEST_ENGINE_LOG"); path && *path)
    log.open(path, std::ios::app);
  if (const char* path = std::getenv("PELLINOR_TEST_ENGINE_TIMES"); path && *path)
    times.open(path, std::ios::app);

  std::mt19937 random(switches.seed);
  GamePosition position;
  int searches = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (log.is_open()) log << line << std::endl;
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "ucci") {
      Say("id name Pellinor test engine");
      Say("id author Pellinor");
      Say("option hashsize type spin min 1 max 64 default 16");
      Say("option threads type spin min 1 max 1 default 1");
      if (!switches.noUcciok) Say("ucciok");
    } else if (command == "isready") {
      Say("readyok");
    } else if (command == "position") {
      if (!ReadPosition(line, position)) Say("info string bad position");
    } else if (command == "go") {
      Stamp("in", line);
      ++searches;
      if (switches.crashAt > 0 && searches == switches.crashAt) std::_Exit(3);
      // Hung for good: reads nothing more and does not even notice its input closing.
      if (switches.hang || (switches.hangAt > 0 && searches >= switches.hangAt))
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
      if (switches.thinkMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(switches.thinkMs));
      if (switches.noBestMove || LegalMoves(position).empty()) {
        Say("nobestmove");
        continue;
      }
      if (switches.illegalMove) {
        Say("bestmove " + FormatIccs(IllegalMove(position)));
        continue;
      }
      int score = 0;
      const MoveRecord move = ChooseMove(position, random, score);
      Say("info depth 2 score " + std::to_string(score) + " pv " + FormatIccs(move));
      Say("bestmove " + FormatIccs(move));
    } else if (command == "quit") {
      Say("bye");
      return 0;
    }
  }
  return 0;
}
