// The engine side's own share of a move: from the engine's "bestmove" line to a checked
// MoveRecord, and from a game handed over to its "position" and "go" lines written.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engines/engine_side.h"
#include "platform/paths.h"
#include "rules/legal_moves.h"

namespace {

using namespace pellinor;

// A legal game of `plies` random moves from the opening (a seed whose game lasts that long).
std::vector<MoveRecord> RandomGame(int plies) {
  for (unsigned seed = 1;; ++seed) {
    std::mt19937 random(seed);
    GamePosition position;
    std::vector<MoveRecord> moves;
    while (static_cast<int>(moves.size()) < plies) {
      const std::vector<MoveRecord> legal = LegalMoves(position);
      if (legal.empty()) break;
      moves.push_back(legal[random() % legal.size()]);
      position = ApplyMove(position, moves.back());
    }
    if (static_cast<int>(moves.size()) == plies && StateOf(position) == GameState::Playing)
      return moves;
  }
}

GamePosition After(const std::vector<MoveRecord>& moves) {
  GamePosition position;
  for (const MoveRecord& move : moves) position = ApplyMove(position, move);
  return position;
}

// The line as it arrives (fairy-stockfish's form: ranks 1..10, a ponder move) to the checked move.
void BM_BestMoveLineToMove(benchmark::State& state) {
  const std::vector<MoveRecord> game = RandomGame(static_cast<int>(state.range(0)));
  const GamePosition position = After(game);
  const MoveRecord answer = LegalMoves(position).back();
  EngineSide side;
  side.AssumeProtocol(EngineProtocol::Uci, RankBase::One);
  const std::string line = "bestmove " + FormatEngineMove(answer, RankBase::One) + " ponder a1a2";
  for (auto _ : state) {
    const EngineReply reply = side.ReadBestMove(line, position);
    benchmark::DoNotOptimize(reply.move);
    if (!reply.Ok() || reply.move != answer) state.SkipWithError("wrong move");
  }
}
BENCHMARK(BM_BestMoveLineToMove)->Arg(0)->Arg(60)->Arg(200);

// The same through a real pipe: the line written to `cat`, read back and converted. An upper
// bound: it includes the hop into cat and the wake-up of both processes.
void BM_BestMoveLineThroughPipe(benchmark::State& state) {
  const std::vector<MoveRecord> game = RandomGame(60);
  const GamePosition position = After(game);
  const MoveRecord answer = LegalMoves(position).front();
  EngineSide side;
  side.AssumeProtocol(EngineProtocol::Ucci, RankBase::Zero);
  const std::string line = "bestmove " + FormatEngineMove(answer, RankBase::Zero);
  ChildProcess cat;
  if (!cat.Start("cat", {})) {
    state.SkipWithError("cannot start cat");
    return;
  }
  std::string read;
  for (auto _ : state) {
    cat.WriteLine(line);
    if (cat.ReadLine(read, std::chrono::seconds(5)) != ReadStatus::Line) {
      state.SkipWithError("no line");
      break;
    }
    const EngineReply reply = side.ReadBestMove(read, position);
    if (!reply.Ok()) state.SkipWithError("wrong move");
  }
}
BENCHMARK(BM_BestMoveLineThroughPipe);

// A game growing ply by ply to state.range(0) plies, each step handed over as a whole game (as
// the run thread does): the new ply checked, the position and go lines written.
void BM_GameToPositionAndGo(benchmark::State& state) {
  const std::vector<MoveRecord> game = RandomGame(static_cast<int>(state.range(0)));
  EngineSide side;
  side.AssumeProtocol(EngineProtocol::Uci, RankBase::One);
  const EngineClock clock{std::chrono::minutes(5), std::chrono::minutes(5), std::chrono::seconds(3),
                          std::chrono::seconds(3)};
  EngineSide::SearchStart search;
  std::vector<MoveRecord> moves;
  for (auto _ : state) {
    if (moves.size() == game.size()) moves.clear();
    moves.push_back(game[moves.size()]);
    const EngineReply reply = side.PrepareSearch(GamePosition(), moves, {}, &clock, search);
    benchmark::DoNotOptimize(search.goCommand.data());
    if (!reply.Ok()) state.SkipWithError(reply.message.c_str());
  }
}
BENCHMARK(BM_GameToPositionAndGo)->Arg(60)->Arg(200);

// A game the side has not seen: every ply checked from the start.
void BM_NewGameToPositionAndGo(benchmark::State& state) {
  const std::vector<MoveRecord> game = RandomGame(static_cast<int>(state.range(0)));
  EngineSide::SearchStart search;
  for (auto _ : state) {
    EngineSide side;
    side.AssumeProtocol(EngineProtocol::Uci, RankBase::One);
    const EngineReply reply = side.PrepareSearch(GamePosition(), game, {}, nullptr, search);
    benchmark::DoNotOptimize(search.goCommand.data());
    if (!reply.Ok()) state.SkipWithError(reply.message.c_str());
  }
}
BENCHMARK(BM_NewGameToPositionAndGo)->Arg(60)->Arg(200);

}  // namespace

// A search cancelled while the engine is hung (deaf to stop): from the cancel seen to the call
// returning. The engine's late answer is owed, so the next search is not held up either.
void BM_CancelOfAHungSearch(benchmark::State& state) {
  const std::u8string path = (ExecutableDir() / "test-engine").u8string();
  EngineConfig config;
  config.path = std::string(path.begin(), path.end());
  config.arguments = {"--hang"};
  config.protocol = EngineProtocol::Ucci;
  config.limits.moveTime = std::chrono::minutes(1);
  EngineSide side;
  const EngineReply started = side.Start(config);
  if (!started.Ok()) {
    state.SkipWithError(started.message.c_str());
    return;
  }
  const EngineSide::CancelTest cancelled = [] { return true; };
  for (auto _ : state) {
    const EngineReply reply = side.BestMove(GamePosition(), {}, nullptr, cancelled);
    if (reply.error != EngineError::Cancelled) state.SkipWithError("not cancelled");
  }
}
BENCHMARK(BM_CancelOfAHungSearch)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
