// An engine plays through pellinor-cli against the demo board, which plays the other side itself:
// the record must be the game the demo board played, and every option given must reach the
// engine.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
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

TEST(DemoBoardPlayTest, TheTestEngineThroughPellinorPlaysTheDemoBoardsSide) {
  XvfbServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  std::string error;
  auto system = CreateX11WindowSystem(server.display(), &error);
  ASSERT_TRUE(system) << error;
  const std::filesystem::path data = server.home() / "data";
  std::filesystem::create_directories(data);

  const std::string title = "对手棋盘";
  auto board = StartDemoBoard(server,
                              {"--title", title, "--reply-side", "black", "--move-ms", "300",
                               "--seed", "7", "--animation-ms", "150", "--print-moves"},
                              /*collectOutput=*/true);
  ASSERT_TRUE(board);
  const WindowHandle window = WaitForWindow(*system, title);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitUntilSteady(*system, window));
  const std::string id = std::to_string(window);
  const std::vector<std::string> common = {"--display", server.display(), "--data", data.string()};
  std::vector<std::string> learn = {"learn", "--window", id, "--name", "demo"};
  learn.insert(learn.end(), common.begin(), common.end());
  ASSERT_EQ(RunProgram(Bin("pellinor-cli"), learn, server.ClientEnvironment()), 0);

  const std::filesystem::path xqf = server.home() / "play.xqf";
  const std::filesystem::path engineLog = server.home() / "engine.log";
  Process::Options options;
  options.environment = server.ClientEnvironment();
  options.environment["PELLINOR_TEST_ENGINE_LOG"] = engineLog.string();
  options.collectOutput = true;
  options.logFile = server.home() / "play.log";
  std::vector<std::string> play = {"play",       "--window",   id,
                                   "--scheme",   "demo",       "--side",
                                   "red",        "--engine",   Bin("test-engine"),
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
  // The demo board answers the last move printed; let Pellinor see that answer too.
  std::this_thread::sleep_for(1500ms);
  ::kill(run->pid(), SIGTERM);
  EXPECT_EQ(run->Wait(15s), 0);
  board->Stop();

  std::vector<Ply> played;
  for (const std::string& line : board->OutputLines())
    if (auto ply = DemoBoardPly(line)) played.push_back(*ply);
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

}  // namespace
}  // namespace pellinor::test
