// An engine plays through pellinor-cli against the demo board, which plays the other side itself:
// the record must be the game the demo board played, and every option given must reach the
// engine.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/x11/x11_window_system.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"
#include "tests/e2e/game_notation.h"
#include "tests/support/x/x_session.h"

namespace pellinor::test {
namespace {

using namespace std::chrono_literals;

// The engine stops answering at its 19th search: 18 moves of each side, then the game stands
// still, so that the record can be compared whole.
constexpr std::size_t kPlies = 36;
// No new move for this long: the game is over (mate) or has stalled.
constexpr auto kQuiet = 20s;

std::string Bin(const std::string& name) {
  return std::string(PELLINOR_BIN_DIR) + "/" + name;
}

// The demo board's "move fromRow fromCol toRow toCol" (row 0 at the top, black's side) as a ply.
std::optional<Ply> DemoBoardPly(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  int fromRow = 0, fromCol = 0, toRow = 0, toCol = 0;
  if (!(words >> word >> fromRow >> fromCol >> toRow >> toCol) || word != "move")
    return std::nullopt;
  return Ply{fromCol, 9 - fromRow, toCol, 9 - toRow};
}

// The demo board playing black by itself on an Xvfb of the test's own, its scheme learned.
class DemoBoardPlayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    std::string error;
    system = CreateX11WindowSystem(server.display(), &error);
    ASSERT_TRUE(system) << error;
    std::filesystem::create_directories(data);
    const std::string title = "对手棋盘";
    board = StartDemoBoard(server,
                           {"--title", title, "--reply-side", "black", "--move-ms", "300", "--seed",
                            "7", "--animation-ms", "150", "--print-moves"},
                           /*collectOutput=*/true);
    ASSERT_TRUE(board);
    const WindowHandle window = WaitForWindow(*system, title);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitUntilSteady(*system, window));
    id = std::to_string(window);
    common = {"--display", server.display(), "--data", data.string()};
    // learn says what it learned and where it saved it.
    std::vector<std::string> learn = {"learn", "--window", id, "--name", "demo"};
    learn.insert(learn.end(), common.begin(), common.end());
    Process::Options options;
    options.environment = server.ClientEnvironment();
    options.environment["LANG"] = "C.UTF-8";
    options.environment["LC_ALL"] = "";
    options.environment["LC_MESSAGES"] = "";
    options.collectOutput = true;
    auto learning = Process::Start(Bin("pellinor-cli"), learn, options, &error);
    ASSERT_TRUE(learning) << error;
    ASSERT_EQ(learning->Wait(30s), 0);
    const std::vector<std::string> said = learning->OutputLines();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("learned the scheme 'demo' from window " + id + ": ", 0), 0u)
        << said[0];
    EXPECT_NE(said[0].find("saved in " + (data / "demo").string()), std::string::npos) << said[0];
  }

  // A script that starts the test engine with `arguments` (pellinor-cli passes an engine none).
  std::string EngineScript(const std::string& name, const std::string& arguments) const {
    const std::filesystem::path path = server.home() / name;
    {
      std::ofstream script(path);
      script << "#!/bin/sh\nexec '" << Bin("test-engine") << "' " << arguments << "\n";
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }

  // The plies the demo board played, as it printed them.
  std::vector<Ply> Played() const {
    std::vector<Ply> played;
    for (const std::string& line : board->OutputLines())
      if (auto ply = DemoBoardPly(line)) played.push_back(*ply);
    return played;
  }

  XvfbServer server;
  std::unique_ptr<WindowSystem> system;
  const std::filesystem::path data = server.home() / "data";
  std::unique_ptr<Process> board;
  std::string id;
  std::vector<std::string> common;
};

TEST_F(DemoBoardPlayTest, TheTestEngineThroughPellinorPlaysTheDemoBoardsSide) {
  std::string error;
  const std::filesystem::path xqf = server.home() / "play.xqf";
  const std::filesystem::path engineLog = server.home() / "engine.log";
  Process::Options options;
  options.environment = server.ClientEnvironment();
  options.environment["PELLINOR_TEST_ENGINE_LOG"] = engineLog.string();
  options.collectOutput = true;
  options.logFile = server.home() / "play.log";
  std::vector<std::string> play = {
      "play",       "--window",   id,
      "--scheme",   "demo",       "--side",
      "red",        "--engine",   EngineScript("engine", "--hang-at 19"),
      "--movetime", "100",        "--option",
      "Hash=16",    "--option",   "Threads=1",
      "--xqf",      xqf.string(), "--notation",
      "iccs"};
  play.insert(play.end(), common.begin(), common.end());
  auto run = Process::Start(Bin("pellinor-cli"), play, options, &error);
  ASSERT_TRUE(run) << error;

  // Until enough plies are printed, or none for a while (the game may end in mate before).
  std::size_t printed = 0;
  auto lastMove = std::chrono::steady_clock::now();
  const auto deadline = lastMove + 4min;
  while (run->OutputLines().size() < kPlies && std::chrono::steady_clock::now() < deadline) {
    if (run->OutputLines().size() != printed) {
      printed = run->OutputLines().size();
      lastMove = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() - lastMove > kQuiet) break;
    ASSERT_TRUE(run->Running());
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(500ms);
  ::kill(run->pid(), SIGTERM);
  EXPECT_EQ(run->Wait(15s), 0);
  board->Stop();

  const std::vector<Ply> played = Played();
  const auto recorded = ReadXqfFile(xqf, &error);
  ASSERT_TRUE(recorded) << error;
  EXPECT_EQ(recorded->pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(recorded->plies), GameText(played));
  std::vector<Ply> printedPlies;
  for (const std::string& line : run->OutputLines()) {
    ASSERT_EQ(line.size(), 4u) << line;
    printedPlies.push_back({line[0] - 'a', line[1] - '0', line[2] - 'a', line[3] - '0'});
  }
  EXPECT_EQ(GameText(printedPlies), GameText(played));

  // As many plies as asked for, or a game that ended: the side to move has no legal move.
  GamePosition position;
  for (const Ply& ply : recorded->plies) {
    const auto move = ParseIccs(PlyText(ply), position.board);
    ASSERT_TRUE(move && IsLegalMove(position, *move)) << PlyText(ply);
    position = ApplyMove(position, *move);
  }
  EXPECT_TRUE(recorded->plies.size() >= kPlies || LegalMoves(position).empty())
      << recorded->plies.size() << " plies: " << GameText(recorded->plies);

  std::ifstream in(engineLog);
  std::vector<std::string> setoptions;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("setoption", 0) == 0) setoptions.push_back(line);
  EXPECT_EQ(setoptions, (std::vector<std::string>{"setoption hashsize 16", "setoption threads 1"}));
  std::printf("play against the demo board: %zu plies played, %zu recorded\n", played.size(),
              recorded->plies.size());
}

// On a clock, every search is given both sides' time and increment, the engine's own time charged
// with its thinking and the demo board's with its. An engine that dies mid-game ends the run: exit
// status 1, the reason on stderr, the game kept.
TEST_F(DemoBoardPlayTest, AnEngineOnAClockGetsBothSidesTimeAndItsDeathEndsTheRun) {
  const std::string engine = EngineScript("dying-engine", "--crash-at 3");
  const std::filesystem::path xqf = server.home() / "died.xqf";
  const std::filesystem::path log = server.home() / "died.log";
  const std::filesystem::path engineLog = server.home() / "clock-engine.log";
  Process::Options options;
  options.environment = server.ClientEnvironment();
  options.environment["PELLINOR_TEST_ENGINE_LOG"] = engineLog.string();
  options.environment["LANG"] = "C.UTF-8";
  options.environment["LC_ALL"] = "";
  options.environment["LC_MESSAGES"] = "";
  options.logFile = log;
  std::vector<std::string> play = {"play",   "--window", id,          "--scheme", "demo",
                                   "--side", "red",      "--engine",  engine,     "--clock",
                                   "5+2",    "--xqf",    xqf.string()};
  play.insert(play.end(), common.begin(), common.end());
  std::string error;
  auto run = Process::Start(Bin("pellinor-cli"), play, options, &error);
  ASSERT_TRUE(run) << error;
  EXPECT_EQ(run->Wait(60s), 1);
  std::ifstream in(log);
  const std::string errors{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(errors.find("engine failed: the engine Pellinor test engine ended unexpectedly"),
            std::string::npos)
      << errors;
  const auto recorded = ReadXqfFile(xqf, &error);
  ASSERT_TRUE(recorded) << error;
  // Two moves of the engine, each answered by the demo board.
  EXPECT_EQ(GameText(recorded->plies), GameText(Played()));
  EXPECT_EQ(recorded->plies.size(), 4u);

  // UCCI's clock: "go time T increment I opptime O oppincrement J", the engine's side first.
  struct Go {
    long long time = -1, increment = -1, opptime = -1, oppincrement = -1;
  };
  std::vector<Go> goes;
  std::ifstream engineIn(engineLog);
  for (std::string line; std::getline(engineIn, line);) {
    if (line.rfind("go", 0) != 0) continue;
    std::istringstream words(line.substr(2));
    Go go;
    std::string key;
    long long value = 0;
    while (words >> key >> value) {
      if (key == "time") go.time = value;
      if (key == "increment") go.increment = value;
      if (key == "opptime") go.opptime = value;
      if (key == "oppincrement") go.oppincrement = value;
    }
    goes.push_back(go);
  }
  ASSERT_EQ(goes.size(), 3u);
  EXPECT_LE(goes[0].time, 300000);
  EXPECT_GT(goes[0].time, 299000);
  EXPECT_EQ(goes[0].opptime, 300000);
  for (std::size_t i = 0; i < goes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(goes[i].increment, 2000);
    EXPECT_EQ(goes[i].oppincrement, 2000);
    if (i == 0) continue;
    // The engine's move earned its increment (it answers at once); the demo board's time ran
    // while it answered.
    EXPECT_GT(goes[i].time, goes[i - 1].time);
    EXPECT_GT(goes[i].opptime, 240000);
    EXPECT_LE(goes[i].opptime, 300000 + 2000 * static_cast<long long>(i));
  }
}

}  // namespace
}  // namespace pellinor::test
