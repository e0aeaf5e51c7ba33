// Play mode end to end on the fake window system with the test engine as red: from the engine's
// "bestmove" line to the click sent to the window, and from black's move shown in the window to
// the engine's next "go" — split into the follow delay (shown to recorded) and Pellinor's own
// share (recorded to "go"). The engine stamps its lines on the steady clock, which on Linux is the
// monotonic clock that every process shares. Each benchmark plays one game; the counters are in
// milliseconds.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/recognition_scheme.h"
#include "modes/run_session.h"
#include "platform/paths.h"
#include "rules/legal_moves.h"
#include "tests/support/fake_board_program.h"
#include "tests/support/fake_window_system.h"

namespace {

using namespace pellinor;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kEngineMoves = 30;

// When the run thread told of each move recorded and each click sent.
class StampingListener : public RunListener {
 public:
  void MoveRecorded(int, const FollowedGame&, std::size_t) override {
    std::lock_guard lock(mutex_);
    recorded_.push_back(Clock::now());
  }
  void MoveClicked(int, const MoveRecord&, std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    clicked_.push_back(Clock::now());
  }
  std::vector<Clock::time_point> recorded() const {
    std::lock_guard lock(mutex_);
    return recorded_;
  }
  std::vector<Clock::time_point> clicked() const {
    std::lock_guard lock(mutex_);
    return clicked_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> recorded_;
  std::vector<Clock::time_point> clicked_;
};

// Black's reply: the move whose worst outcome after red's best answer keeps the most material
// (the test engine's own search), so that the game lasts.
MoveRecord BlackReply(const GamePosition& position, const std::vector<BoardPosition>& seen) {
  static constexpr int kValue[kPieceKinds + 1] = {9, 4, 2, 2,    1000, 4, 1, 9,
                                                  4, 2, 2, 1000, 4,    1, 0};
  auto material = [](const GamePosition& p) {
    int sum = 0;
    for (std::int32_t code : p.board)
      if (code != kEmpty) sum += PieceSide(code) == Side::Black ? kValue[code] : -kValue[code];
    return sum;
  };
  const std::vector<MoveRecord> moves = LegalMoves(position);
  MoveRecord best = moves.front();
  int bestValue = -1000000;
  for (const MoveRecord& move : moves) {
    const GamePosition after = ApplyMove(position, move);
    // A position shown before may be read as a takeback: never back to one.
    if (std::find(seen.begin(), seen.end(), after.board) != seen.end()) continue;
    int worst = 1000000;
    for (const MoveRecord& answer : LegalMoves(after))
      worst = std::min(worst, material(ApplyMove(after, answer)));
    if (worst == 1000000) worst = 100000;  // mate or stalemate of red
    if (worst > bestValue || bestValue == -1000000) {
      bestValue = worst;
      best = move;
    }
  }
  return best;
}

template <typename Predicate>
bool WaitUntil(Predicate done, Clock::duration timeout = 10s) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(200us);
  }
  return true;
}

struct Latencies {
  std::vector<double> bestMoveToClick;
  std::vector<double> shownToRecorded;
  std::vector<double> recordedToGo;
  std::vector<double> shownToGo;
  std::string error;
};

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

Latencies PlayGame() {
  Latencies result;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("pellinor-play-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path times = folder / "engine-times";
  ::setenv("PELLINOR_TEST_ENGINE_TIMES", times.c_str(), 1);
  SetDataFolder(folder);
  SaveScheme("game", test::FakeBoardPrograms::Scheme());

  std::vector<Clock::time_point> shown;
  StampingListener listener;
  {
    FakeWindowSystem system;
    test::FakeBoardPrograms programs(system);
    test::FakeBoardProgram& board = programs.Start(Orientation::RedAtBottom, "对局");
    RunSession session(system);
    RunConfig config;
    config.mode = RunMode::Play;
    config.windows[0] = {board.window(), "game"};
    config.ignoreLive = true;
    const std::u8string engine = (ExecutableDir() / "test-engine").u8string();
    config.engine.path = std::string(engine.begin(), engine.end());
    config.engine.limits.moveTime = 100ms;
    config.engineSide = Side::Red;
    if (!session.Attach(0, board.window()) || !session.Start(config, listener).ok()) {
      result.error = "the run did not start";
    }
    std::vector<BoardPosition> seen = {board.position().board};
    // Until the game ends or stops being followed move by move (the engine going back to a
    // position shown before may be read as a takeback): the moves so far are measured.
    for (int move = 1; move <= kEngineMoves && result.error.empty(); ++move) {
      if (!WaitUntil([&] { return session.watcher(0).MoveCount() == 2u * move - 1; })) break;
      seen.push_back(board.position().board);
      if (LegalMoves(board.position()).empty()) break;  // red mated black
      const MoveRecord reply = BlackReply(board.position(), seen);
      shown.push_back(Clock::now());
      board.Play(reply);
      if (!WaitUntil([&] { return session.watcher(0).MoveCount() == 2u * move; })) break;
      seen.push_back(board.position().board);
      if (LegalMoves(board.position()).empty()) break;  // black mated red
    }
    std::this_thread::sleep_for(300ms);
    session.Close();
  }
  ::unsetenv("PELLINOR_TEST_ENGINE_TIMES");
  SetDataFolder({});

  std::vector<Clock::time_point> goes, bestMoves;
  std::ifstream in(times);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long long nanoseconds = 0;
    std::string direction;
    words >> nanoseconds >> direction;
    const Clock::time_point at{std::chrono::nanoseconds(nanoseconds)};
    (direction == "in" ? goes : bestMoves).push_back(at);
  }
  in.close();
  std::filesystem::remove_all(folder);

  const std::vector<Clock::time_point> clicked = listener.clicked();
  const std::vector<Clock::time_point> recorded = listener.recorded();
  for (std::size_t i = 0; i < std::min(clicked.size(), bestMoves.size()); ++i)
    result.bestMoveToClick.push_back(Milliseconds(clicked[i] - bestMoves[i]));
  // Black's i-th move is the game's ply 2i + 1 and leads to the engine's search i + 1.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (2 * i + 1 >= recorded.size() || i + 1 >= goes.size()) break;
    result.shownToRecorded.push_back(Milliseconds(recorded[2 * i + 1] - shown[i]));
    result.recordedToGo.push_back(Milliseconds(goes[i + 1] - recorded[2 * i + 1]));
    result.shownToGo.push_back(Milliseconds(goes[i + 1] - shown[i]));
  }
  if (result.error.empty() && result.bestMoveToClick.size() < 10)
    result.error = "only " + std::to_string(result.bestMoveToClick.size()) + " engine moves";
  return result;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The engine's "bestmove" line to the click sent into the window (goal: median under 20 ms).
void BM_PlayBestMoveToClick(benchmark::State& state) {
  for (auto _ : state) {
    const Latencies latencies = PlayGame();
    if (!latencies.error.empty()) {
      state.SkipWithError(latencies.error.c_str());
      break;
    }
    state.counters["median_ms"] = Median(latencies.bestMoveToClick);
    state.counters["worst_ms"] = Worst(latencies.bestMoveToClick);
    state.counters["moves"] = static_cast<double>(latencies.bestMoveToClick.size());
  }
}
BENCHMARK(BM_PlayBestMoveToClick)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A move shown in the window to the engine's "go" (goal: the follow delay plus under 5 ms): the
// follow delay (shown to recorded) and the rest (recorded to "go") apart.
void BM_PlayWindowMoveToGo(benchmark::State& state) {
  for (auto _ : state) {
    const Latencies latencies = PlayGame();
    if (!latencies.error.empty()) {
      state.SkipWithError(latencies.error.c_str());
      break;
    }
    state.counters["follow_median_ms"] = Median(latencies.shownToRecorded);
    state.counters["follow_worst_ms"] = Worst(latencies.shownToRecorded);
    state.counters["to_go_median_ms"] = Median(latencies.recordedToGo);
    state.counters["to_go_worst_ms"] = Worst(latencies.recordedToGo);
    state.counters["total_median_ms"] = Median(latencies.shownToGo);
    state.counters["moves"] = static_cast<double>(latencies.shownToGo.size());
  }
}
BENCHMARK(BM_PlayWindowMoveToGo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
