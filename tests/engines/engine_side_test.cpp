// Engine sides against real processes: the project's test engine (UCCI, with its misbehaviours)
// on every system, and fairy-stockfish (UCI) where it is installed as on Debian.

#include "engines/engine_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "platform/paths.h"
#include "rules/fen.h"
#include "rules/legal_moves.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// Finds the test engine beside the running test executable, with the .exe suffix on Windows; going
// through u8string copies the path's bytes as UTF-8 into the std::string.
std::string TestEngine() {
#ifdef _WIN32
  const char* name = "test-engine.exe";
#else
  const char* name = "test-engine";
#endif
  const std::u8string path = (ExecutableDir() / name).u8string();
  return std::string(path.begin(), path.end());
}

// Settings shared by the test-engine tests: a short move time and short grace periods keep them
// fast, while the 5 s handshake leaves room for a slow machine; tests override single fields
// afterwards.
EngineConfig TestEngineConfig(std::vector<std::string> arguments = {}) {
  EngineConfig config;
  config.path = TestEngine();
  config.arguments = std::move(arguments);
  // Chosen, not detected: detection waits for UCI first (tested on its own).
  config.protocol = EngineProtocol::Ucci;
  config.limits.moveTime = 200ms;
  config.handshakeTime = 5s;
  config.overtime = 300ms;
  config.stopGrace = 300ms;
  return config;
}

// Plays `plies` moves (fewer when the game ends) between two started sides, red first; every
// move is checked against the rules by the test as well.
std::vector<MoveRecord> PlayGame(EngineSide& red, EngineSide& black, int plies) {
  const std::atomic<bool> cancel{false};
  // Every BestMove call gets the opening in `start` plus all moves so far; `position` is the
  // test's own copy, advanced move by move to choose the side to move and to check legality.
  const GamePosition start;
  GamePosition position = start;
  std::vector<MoveRecord> moves;
  // Stops after `plies` moves or as soon as the rules end the game, so a short game returns fewer
  // moves.
  while (static_cast<int>(moves.size()) < plies && StateOf(position) == GameState::Playing) {
    EngineSide& side = position.sideToMove == Side::Red ? red : black;
    const EngineReply reply = side.BestMove(start, moves, nullptr, cancel);
    EXPECT_TRUE(reply.Ok()) << reply.message;
    // A failed reply ends the game at once; the expectation above has already reported it.
    if (!reply.Ok()) break;
    EXPECT_TRUE(IsLegalMove(position, reply.move)) << reply.moveText;
    moves.push_back(reply.move);
    position = ApplyMove(position, reply.move);
  }
  return moves;
}

TEST(EngineSideTestEngine, ShakesHandsAsUcciAndPlaysLegalMoves) {
  // Auto detection must settle on UCCI for the test engine just as an explicit choice does.
  for (EngineProtocol chosen : {EngineProtocol::Auto, EngineProtocol::Ucci}) {
    EngineSide engine;
    EngineConfig config = TestEngineConfig();
    config.protocol = chosen;
    // The lower-case "threads" is accepted: an option the engine does not know makes Start fail
    // with BadOption, as the failure cases below show.
    config.options = {{"Hash", "32"}, {"threads", "1"}};
    const EngineReply started = engine.Start(config);
    ASSERT_TRUE(started.Ok()) << started.message;
    EXPECT_EQ(engine.protocol(), EngineProtocol::Ucci);
    EXPECT_EQ(engine.name(), "Pellinor test engine");
    const std::atomic<bool> cancel{false};
    const EngineReply reply = engine.BestMove(GamePosition(), {}, nullptr, cancel);
    ASSERT_TRUE(reply.Ok()) << reply.message;
    EXPECT_TRUE(IsLegalMove(GamePosition(), reply.move));
    // The test engine answers with a depth-2 analysis whose one-move line is the move played, plus
    // a Chinese rendering of the same length.
    EXPECT_EQ(reply.analysis.depth, 2);
    ASSERT_EQ(reply.analysis.pv.size(), 1u);
    EXPECT_EQ(reply.analysis.pv[0], reply.move);
    EXPECT_EQ(reply.analysis.pvChinese.size(), 1u);
    engine.Quit();
    EXPECT_FALSE(engine.Running());
  }
}

// Every option given reaches the engine, in order, under the name the engine lists.
TEST(EngineSideTestEngine, EveryOptionGivenIsSentToTheEngine) {
  // A random suffix keeps separate runs apart; the engine is given the file through the
  // environment, and the test reads its setoption lines back after quitting.
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() /
      ("pellinor-engine-options-" + std::to_string(std::random_device()()) + ".log");
  const std::string logText = log.string();
#ifdef _WIN32
  ASSERT_EQ(_putenv_s("PELLINOR_TEST_ENGINE_LOG", logText.c_str()), 0);
#else
  ASSERT_EQ(setenv("PELLINOR_TEST_ENGINE_LOG", logText.c_str(), 1), 0);
#endif
  {
    // Quit comes inside the scope and before the variable is cleared, so the log is read only once
    // the engine has been told to quit.
    EngineSide engine;
    EngineConfig config = TestEngineConfig();
    config.options = {{"Hash", "32"}, {"Threads", "1"}, {"hashsize", "8"}};
    const EngineReply started = engine.Start(config);
    EXPECT_TRUE(started.Ok()) << started.message;
    engine.Quit();
  }
#ifdef _WIN32
  // On Windows an empty value removes the variable, as unsetenv does elsewhere.
  _putenv_s("PELLINOR_TEST_ENGINE_LOG", "");
#else
  unsetenv("PELLINOR_TEST_ENGINE_LOG");
#endif
  std::ifstream in(log);
  std::vector<std::string> options;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("setoption", 0) == 0) options.push_back(line);
  in.close();
  std::filesystem::remove(log);
  // Worked example: "Hash" and "hashsize" both become the engine's own "hashsize" and "Threads"
  // becomes "threads"; both hashsize lines are sent in the order given, so options are neither
  // merged nor dropped.
  EXPECT_EQ(options, (std::vector<std::string>{"setoption hashsize 32", "setoption threads 1",
                                               "setoption hashsize 8"}));
}

TEST(EngineSideTestEngine, TwoTestEnginesPlayALegalGame) {
  EngineSide red, black;
  // With seeds 1 and 2 the game lasts the full 40 plies, which the size check below requires.
  ASSERT_TRUE(red.Start(TestEngineConfig({"--seed", "1"})).Ok());
  ASSERT_TRUE(black.Start(TestEngineConfig({"--seed", "2"})).Ok());
  const std::vector<MoveRecord> moves = PlayGame(red, black, 40);
  EXPECT_EQ(moves.size(), 40u);
}

// Each way an engine can fail ends with its own error and its own message.
TEST(EngineSideTestEngine, EachFailureHasItsOwnErrorAndMessage) {
  // Each case fails one way: arguments make the test engine misbehave, an empty path keeps the
  // test engine, goodMovesFirst counts the searches that must succeed before the failure, and
  // error is the one expected.
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string path;
    std::chrono::milliseconds handshakeTime;
    std::vector<EngineOption> options;
    int goodMovesFirst;
    EngineError error;
  };
  // Tracing the crash case: with --crash-at 3 and goodMovesFirst 2, plies 0 and 1 must succeed and
  // the third search must end in Died; every other case must fail at Start or on its first search.
  const std::vector<Case> cases = {
      {"cannot start", {}, TestEngine() + "-missing", 5s, {}, 0, EngineError::CannotStart},
      {"no ucciok", {"--no-ucciok"}, "", 1500ms, {}, 0, EngineError::NoHandshake},
      {"slow start past the handshake time",
       {"--slow-start", "3000"},
       "",
       1000ms,
       {},
       0,
       EngineError::NoHandshake},
      {"unknown option", {}, "", 5s, {{"Nonsense", "1"}}, 0, EngineError::BadOption},
      {"a line end in an option", {}, "", 5s, {{"Hash", "16\nquit"}}, 0, EngineError::BadOption},
      {"nobestmove", {"--nobestmove"}, "", 5s, {}, 0, EngineError::NoMove},
      {"illegal move", {"--illegal-move"}, "", 5s, {}, 0, EngineError::IllegalMove},
      {"crash mid-game", {"--crash-at", "3"}, "", 5s, {}, 2, EngineError::Died},
      {"hang", {"--hang"}, "", 5s, {}, 0, EngineError::Hung},
  };
  std::set<std::string> messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineSide engine;
    EngineConfig config = TestEngineConfig(c.arguments);
    // An empty path in the case keeps the test engine's path from TestEngineConfig.
    if (!c.path.empty()) config.path = c.path;
    config.handshakeTime = c.handshakeTime;
    config.options = c.options;
    // Only the hung engine waits out its time; the others fail on their own, also where a loaded
    // machine (Wine) is slow to tell of an ended process.
    if (c.error != EngineError::Hung) config.overtime = 5s;
    EngineReply reply = engine.Start(config);
    const std::atomic<bool> cancel{false};
    std::vector<MoveRecord> moves;
    GamePosition position;
    // If Start already failed, the loop never runs and Start's error is the one checked; otherwise
    // searches continue until one fails.
    for (int ply = 0; reply.Ok(); ++ply) {
      reply = engine.BestMove(GamePosition(), moves, nullptr, cancel);
      if (!reply.Ok()) break;
      // Reached only after a success: a success at ply goodMovesFirst or later means the engine
      // failed too late or not at all.
      ASSERT_LT(ply, c.goodMovesFirst) << "the engine did not fail";
      moves.push_back(reply.move);
      position = ApplyMove(position, reply.move);
    }
    EXPECT_EQ(reply.error, c.error) << reply.message;
    EXPECT_FALSE(reply.message.empty());
    // The set spans all cases, so two failures that share a message fail the test.
    EXPECT_TRUE(messages.insert(reply.message).second) << "repeated message: " << reply.message;
    // After each kind of failure, including a failed start or handshake, the process is no longer
    // running.
    EXPECT_FALSE(engine.Running());
    // A failed engine answers nothing more, and says so.
    const EngineReply after = engine.BestMove(GamePosition(), moves, nullptr, cancel);
    EXPECT_FALSE(after.Ok());
  }
}

TEST(EngineSideTestEngine, ASlowStartWithinTheHandshakeTimeIsFine) {
  EngineSide engine;
  EngineConfig config = TestEngineConfig({"--slow-start", "1500"});
  // 1500 ms of delay against 8 s of handshake; the failing case above uses 3000 ms against 1000
  // ms.
  config.handshakeTime = 8s;
  const EngineReply reply = engine.Start(config);
  ASSERT_TRUE(reply.Ok()) << reply.message;
  EXPECT_EQ(engine.protocol(), EngineProtocol::Ucci);
}

TEST(EngineSideTestEngine, CancelEndsAHungSearchAtOnce) {
  EngineSide engine;
  EngineConfig config = TestEngineConfig({"--hang"});
  // A minute of move time means only the cancel flag can end this search within the 10 s checked
  // below.
  config.limits.moveTime = 60s;
  ASSERT_TRUE(engine.Start(config).Ok());
  std::atomic<bool> cancel{false};
  // Sets the flag 200 ms into the search from another thread; BestMove has to notice it while the
  // engine says nothing.
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  const auto before = std::chrono::steady_clock::now();
  const EngineReply reply = engine.BestMove(GamePosition(), {}, nullptr, cancel);
  const auto took = std::chrono::steady_clock::now() - before;
  canceller.join();
  EXPECT_EQ(reply.error, EngineError::Cancelled) << reply.message;
  // Far below the minute the search was given.
  EXPECT_LT(took, 10s);
}

TEST(EngineSideTestEngine, ACancelTestEndsASearchAndTheNextSearchSkipsTheLateAnswer) {
  EngineSide engine;
  EngineConfig config = TestEngineConfig({"--think", "300"});
  config.limits.moveTime = 100ms;
  // The 2 s overtime is far above the engine's 300 ms argument, so the second search is not
  // abandoned while the engine is still answering.
  config.overtime = 2s;
  ASSERT_TRUE(engine.Start(config).Ok());
  // Cancelled before the engine could answer: its bestmove is owed and must not be taken for the
  // answer in the next position.
  const EngineReply cancelled =
      engine.BestMove(GamePosition(), {}, nullptr, EngineSide::CancelTest([] { return true; }));
  EXPECT_EQ(cancelled.error, EngineError::Cancelled);
  const std::vector<MoveRecord> moves = {{kRedCannon, 7, 7, 7, 4}};
  const std::atomic<bool> no{false};
  const EngineReply reply = engine.BestMove(GamePosition(), moves, nullptr, no);
  ASSERT_TRUE(reply.Ok()) << reply.message;
  // Worked check: after the red cannon move Black is to move, so a black piece shows the reply is
  // new; the bestmove still owed for the opening would move a red piece.
  EXPECT_EQ(PieceSide(reply.move.piece), Side::Black);
}

TEST(EngineSideTestEngine, AGameThatIsNotLegalIsRefusedBeforeTheEngineHearsOfIt) {
  EngineSide engine;
  ASSERT_TRUE(engine.Start(TestEngineConfig()).Ok());
  const std::atomic<bool> cancel{false};
  const EngineReply illegal =
      engine.BestMove(GamePosition(), {{kRedCannon, 7, 7, 1, 7}}, nullptr, cancel);
  EXPECT_EQ(illegal.error, EngineError::BadPosition);
  GamePosition mated;
  // ParseFen returns 0 on success; this position must be refused too, as the BadPosition check
  // below shows.
  ASSERT_EQ(ParseFen("3k5/9/9/9/9/9/9/9/r8/r3K4 w", mated), 0);
  EXPECT_EQ(engine.BestMove(mated, {}, nullptr, cancel).error, EngineError::BadPosition);
  // The engine is still there for a legal game.
  EXPECT_TRUE(engine.BestMove(GamePosition(), {}, nullptr, cancel).Ok());
}

#ifndef _WIN32

constexpr char kFairyStockfish[] = "/usr/games/fairy-stockfish";

// Fairy-stockfish with one thread, a small hash and a depth-4 limit; the protocol is not set here,
// so the first test checks which protocol Start settles on.
EngineConfig FairyStockfish() {
  EngineConfig config;
  config.path = kFairyStockfish;
  config.options = {{"Threads", "1"}, {"Hash", "16"}};
  config.limits.depth = 4;
  return config;
}

TEST(EngineSideFairyStockfish, ShakesHandsAsUciWithTheXiangqiVariant) {
  EngineSide engine;
  const EngineReply reply = engine.Start(FairyStockfish());
  ASSERT_TRUE(reply.Ok()) << reply.message;
  EXPECT_EQ(engine.protocol(), EngineProtocol::Uci);
  EXPECT_NE(engine.name().find("Fairy-Stockfish"), std::string::npos) << engine.name();
  // A second engine, with UCI chosen outright and an extra option whose name contains a space,
  // must start as well.
  EngineSide chosen;
  EngineConfig config = FairyStockfish();
  config.protocol = EngineProtocol::Uci;
  config.options.push_back({"Skill Level", "3"});
  ASSERT_TRUE(chosen.Start(config).Ok());
}

// Started later than the UCI probe lasts, fairy-stockfish is asked "ucci" too, which it would
// answer by speaking UCCI from then on; it must still be spoken to as the UCI engine it said it is.
TEST(EngineSideFairyStockfish, ASlowStartStillEndsInUci) {
  EngineSide engine;
  EngineConfig config = FairyStockfish();
  config.path = "/bin/sh";
  // The shell sleeps 1.5 s and then execs the engine, so it answers only after the UCI probe time
  // has passed, which is the case the comment above describes.
  config.arguments = {"-c", std::string("sleep 1.5; exec ") + kFairyStockfish};
  const EngineReply started = engine.Start(config);
  ASSERT_TRUE(started.Ok()) << started.message;
  EXPECT_EQ(engine.protocol(), EngineProtocol::Uci);
  // Exactly one Hash entry is listed: answering both probes must not list the engine's options
  // twice.
  EXPECT_EQ(std::count(engine.listedOptions().begin(), engine.listedOptions().end(), "Hash"), 1);
  const std::atomic<bool> cancel{false};
  const EngineReply reply = engine.BestMove(GamePosition(), {}, nullptr, cancel);
  EXPECT_TRUE(reply.Ok()) << reply.message;
  // A new game between two searches must keep the UCI conversation working.
  EXPECT_TRUE(engine.NewGame());
  EXPECT_TRUE(engine.BestMove(GamePosition(), {}, nullptr, cancel).Ok());
}

TEST(EngineSideFairyStockfish, PlaysAGameAgainstTheUcciTestEngine) {
  EngineSide stockfish, tester;
  EngineConfig config = FairyStockfish();
  config.limits.depth = 1;
  // Depth 1 and the lowest skill keep fairy-stockfish fast; the game may end before the 60 plies
  // asked for, so only 40 are required.
  config.options.push_back({"Skill Level", "-20"});
  ASSERT_TRUE(stockfish.Start(config).Ok());
  ASSERT_TRUE(tester.Start(TestEngineConfig({"--seed", "5"})).Ok());
  ASSERT_EQ(stockfish.protocol(), EngineProtocol::Uci);
  ASSERT_EQ(tester.protocol(), EngineProtocol::Ucci);
  EXPECT_GE(PlayGame(stockfish, tester, 60).size(), 40u);
}

TEST(EngineSideFairyStockfish, AnalysisScoresMateFromRedsSide) {
  EngineSide engine;
  ASSERT_TRUE(engine.Start(FairyStockfish()).Ok());
  const std::atomic<bool> cancel{false};
  struct Case {
    const char* fen;
    std::int32_t mate;
    const char* firstMove;
  };
  // The expected scores are a mate of 1 for the position with Red to move and -1 for the one with
  // Black to move, because mates are scored from Red's side.
  const Case cases[] = {
      {"4k4/R8/1R7/9/9/9/9/9/9/3K5 w", 1, "车八进二"},
      {"3k5/9/9/9/9/9/9/1r7/r8/4K4 b", -1, "车２进２"},
  };
  for (const Case& c : cases) {
    GamePosition position;
    ASSERT_EQ(ParseFen(c.fen, position), 0) << c.fen;
    // Analyse takes the limits given here instead of the config's depth of 4.
    const EngineReply reply = engine.Analyse(position, {}, EngineLimits{0ms, 5}, cancel);
    ASSERT_TRUE(reply.Ok()) << reply.message;
    EXPECT_EQ(reply.analysis.score, (EngineScore{EngineScore::Kind::Mate, c.mate})) << c.fen;
    ASSERT_FALSE(reply.analysis.pvChinese.empty()) << c.fen;
    EXPECT_EQ(reply.analysis.pvChinese[0], c.firstMove) << c.fen;
    // The first move of the line must be the move returned.
    EXPECT_EQ(reply.analysis.pv[0], reply.move);
  }
}

TEST(EngineSideFairyStockfish, AClockLimitedSearchAnswersInTime) {
  EngineSide engine;
  ASSERT_TRUE(engine.Start(FairyStockfish()).Ok());
  const std::atomic<bool> cancel{false};
  const EngineClock clock{2000ms, 2000ms, 100ms, 100ms};
  const EngineReply reply =
      engine.BestMove(GamePosition(), {{kRedCannon, 7, 7, 7, 4}}, &clock, cancel);
  ASSERT_TRUE(reply.Ok()) << reply.message;
  EXPECT_EQ(PieceSide(reply.move.piece), Side::Black);
}

#endif

}  // namespace
}  // namespace pellinor
