// The newcomers' demo, scripts/battle-demo.sh, run on an Xvfb server of the test's own: with
// XBoard and its engines, and with the demo boards that stand in when XBoard is missing.

#include <gtest/gtest.h>

#include "tests/e2e/game_notation.h"
#include "tests/support/x/x_session.h"

namespace pellinor::test {
namespace {

using namespace std::chrono_literals;

// Runs the demo for a few plies; the XQF record it names on its last line.
XqfGame RunDemo(const std::vector<std::string>& arguments) {
  XvfbServer server;
  EXPECT_TRUE(server.ok()) << server.error();
  Process::Options options;
  options.environment = server.ClientEnvironment();
  options.environment["PELLINOR_BIN_DIR"] = PELLINOR_BIN_DIR;
  options.environment["TMPDIR"] = server.home().string();
  options.collectOutput = true;
  options.logFile = server.home() / "demo.log";
  std::vector<std::string> all = {PELLINOR_SOURCE_DIR "/scripts/battle-demo.sh"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::string error;
  auto demo = Process::Start("bash", all, options, &error);
  EXPECT_TRUE(demo) << error;
  if (!demo) return {};
  EXPECT_EQ(demo->Wait(3min), 0);
  const auto lines = demo->OutputLines();
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  const auto game = ReadXqfFile(lines.back(), &error);
  EXPECT_TRUE(game) << lines.back() << ": " << error;
  return game.value_or(XqfGame{});
}

TEST(BattleDemoTest, TwoXBoardEnginesPlayThroughPellinor) {
  const XqfGame game = RunDemo({"--plies", "4"});
  EXPECT_EQ(game.pieceSquares, OpeningPieceSquares());
  EXPECT_GE(game.plies.size(), 4u);
}

TEST(BattleDemoTest, DemoBoardsStandInForXBoard) {
  const XqfGame game = RunDemo({"--plies", "4", "--demo-boards"});
  EXPECT_EQ(game.pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(game.plies), "h2e2 h9g7 h0g2 i9h9");
}

}  // namespace
}  // namespace pellinor::test
