// XBoard loads the PGN files the writer makes and replays every move as legal.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/pgn_writer.h"
#include "rules/fen.h"
#include "rules/legal_moves.h"
#include "tests/support/x/x_session.h"

namespace pellinor {
namespace {

std::vector<MoveRecord> RandomGame(GamePosition position, int plies, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<MoveRecord> moves;
  for (int k = 0; k < plies; ++k) {
    const std::vector<MoveRecord> legal = LegalMoves(position);
    if (legal.empty()) break;
    moves.push_back(legal[random() % legal.size()]);
    position = ApplyMove(position, moves.back());
  }
  return moves;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PgnXBoardTest, XBoardReplaysEveryMove) {
  test::XvfbServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  const char* starts[] = {
      kOpeningFen,
      "r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 b",
      "1C2ka3/9/C1Nab1n2/p3p3p/6p2/9/P3P3P/3AB4/3p2c2/c1BAK4 w",
  };
  unsigned seed = 11;
  for (const char* fen : starts) {
    GamePosition start;
    ASSERT_EQ(ParseFen(fen, start), 0);
    const std::vector<MoveRecord> moves = RandomGame(start, 80, ++seed);
    const auto pgn = server.home() / ("game" + std::to_string(seed) + ".pgn");
    const auto log = server.home() / ("xboard" + std::to_string(seed) + ".debug");
    ASSERT_EQ(WritePgnFile(start, moves, pgn), RecordError::None);
    auto xboard =
        test::StartXBoard(server, {"-timeDelay", "0", "-lgf", pgn.string(), "-lgi", "1",
                                   "-debugMode", "true", "-nameOfDebugFile", log.string()});
    ASSERT_NE(xboard, nullptr);
    // XBoard reads the moves up to the first illegal or unreadable one, then goes forward to the
    // last ply it read, counting black's first move as ply 1 when black begins.
    const std::size_t lastPly = moves.size() + (start.sideToMove == Side::Black ? 1 : 0);
    const std::string reachedEnd = "ForwardInner(" + std::to_string(lastPly) + ")";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FileText(log).find(reachedEnd) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline && xboard->Running())
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string debug = FileText(log);
    EXPECT_NE(debug.find(reachedEnd), std::string::npos)
        << fen << "\n"
        << FileText(pgn) << "\n"
        << debug.substr(debug.size() > 3000 ? debug.size() - 3000 : 0);
    xboard->Stop();
  }
}

}  // namespace
}  // namespace pellinor
