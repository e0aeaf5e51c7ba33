// Pellinor against real programs: XBoard windows with fairy-stockfish engines on an Xvfb server
// of the test's own. Record mode follows an engine-versus-engine game; battle mode makes two
// engines in two XBoards play each other through Pellinor's clicks. Every ply is compared with
// what XBoard saved.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "records/pgn_reader.h"
#include "tests/e2e/xboard_game_test.h"

namespace pellinor::test {
namespace {

using namespace std::chrono_literals;

// Moves a side, ending the game as a draw after this many (so 2 × 30 + 1 plies at most).
constexpr int kRecordedMoves = 30;
constexpr std::size_t kBattlePlies = 40;
// A move takes about two seconds; these leave room for a slow machine.
constexpr auto kRecordTimeout = 8min;
constexpr auto kBattleTimeout = 6min;
// Long enough for Pellinor to see a click land in its window.
constexpr auto kSettle = 700ms;
class EngineGameTest : public XBoardGameTest {
 protected:
  std::vector<Ply> SavedPlies(const EngineXBoard& board) {
    std::string error;
    const auto game = board.SavedGame(&error);
    EXPECT_TRUE(game) << error;
    return game ? game->plies : std::vector<Ply>{};
  }

  XqfGame Record(const std::filesystem::path& path) {
    std::string error;
    const auto game = ReadXqfFile(path, &error);
    EXPECT_TRUE(game) << error;
    return game.value_or(XqfGame{});
  }
};

std::vector<Ply> Plies(const std::vector<RelayedPly>& relayed) {
  std::vector<Ply> plies;
  for (const RelayedPly& ply : relayed) plies.push_back(ply.ply);
  return plies;
}

std::vector<Ply> BoardMoves(const std::vector<LoggedMove>& log) {
  std::vector<Ply> plies;
  for (const LoggedMove& move : log)
    if (!move.byEngine) plies.push_back(move.ply);
  return plies;
}

TEST_F(EngineGameTest, RecordModeFollowsAnEngineGameIntoTheLiveWindowAndTheRecord) {
  auto game = StartXBoard("game", {"-fcp", kEngine, "-scp", kEngine, "-adjudicateDrawMoves",
                                   std::to_string(kRecordedMoves)});
  // The live window keeps an engine that only watches (Edit Game; clearing XBoard's note may
  // have started a new game against it), so that its log shows every clicked move.
  auto live = StartXBoard("live", {"-fcp", kEngine});
  ASSERT_TRUE(game && live);
  ASSERT_TRUE(live->Key("ctrl+e"));
  std::string error;
  ASSERT_TRUE(LearnScheme(server_, game->window(), dataFolder_, &error)) << error;

  const auto xqf = server_.home() / "record.xqf";
  auto run = StartCli({"record", "--game", game->id(), "--game-scheme", kSchemeName, "--live",
                       live->id(), "--live-scheme", kSchemeName, "--xqf", xqf.string()});
  ASSERT_TRUE(run);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(game->Key("ctrl+t"));  // Two Machines

  ASSERT_TRUE(WaitWhilePlaying(
      *run, [&] { return game->GameSaved(); }, kRecordTimeout))
      << "the game ended not in time; " << run->Lines().size() << " plies printed\n"
      << run->ErrorLog() << game->LogTail();
  const std::vector<Ply> played = SavedPlies(*game);
  run->WaitForLines(played.size(), 5s);
  const double cpuPerMinute = run->CpuSeconds() / run->AgeSeconds() * 60;
  ASSERT_TRUE(run->Signal(SIGTERM));
  EXPECT_EQ(run->Wait(10s), 0) << run->ErrorLog();
  EXPECT_NE(run->ErrorLog().find("记谱结束！"), std::string::npos) << run->ErrorLog();

  const XqfGame recorded = Record(xqf);
  const std::vector<Ply> handedOn = Plies(PrintedPlies(run->Lines()));
  const std::vector<Ply> mirrored = BoardMoves(live->LoggedMoves());
  EXPECT_GE(played.size(), 20u);
  EXPECT_EQ(recorded.pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(recorded.plies), GameText(played));
  EXPECT_EQ(GameText(handedOn), GameText(played));
  EXPECT_EQ(GameText(mirrored), GameText(played));
  std::printf(
      "record: %zu plies played, %zu recorded (%zu matching), %zu mirrored; "
      "pellinor-cli %.2f CPU s per minute\n",
      played.size(), recorded.plies.size(), CommonPrefix(recorded.plies, played), mirrored.size(),
      cpuPerMinute);
}

TEST_F(EngineGameTest, BattleModeMakesTwoEnginesPlayEachOtherThroughTheCli) {
  // A's engine plays red and B's black; Pellinor clicks B's moves into A and A's into B.
  auto a = StartXBoard("a", {"-fcp", kEngine});
  auto b = StartXBoard("b", {"-fcp", kEngine});
  ASSERT_TRUE(a && b);
  std::string error;
  ASSERT_TRUE(LearnScheme(server_, a->window(), dataFolder_, &error)) << error;

  const auto xqf = server_.home() / "battle.xqf";
  auto run =
      StartCli({"battle", "--a", a->id(), "--a-scheme", kSchemeName, "--a-side", "red", "--b",
                b->id(), "--b-scheme", kSchemeName, "--b-side", "black", "--xqf", xqf.string()});
  ASSERT_TRUE(run);
  std::this_thread::sleep_for(1s);
  // After a new game XBoard's engine answers the moves made on the board as black, which is what
  // B needs; "Machine White" makes A's engine play red from the first move.
  ASSERT_TRUE(a->Key("ctrl+w"));

  // Stops right after a relay, while the engine that got it is thinking, so both windows show
  // the same moves.
  const auto enoughPlayed = [&] {
    return run->Lines().size() >= kBattlePlies || (a->GameSaved() && b->GameSaved());
  };
  ASSERT_TRUE(WaitWhilePlaying(*run, enoughPlayed, kBattleTimeout))
      << "only " << run->Lines().size() << " plies relayed\n"
      << run->ErrorLog() << a->LogTail() << b->LogTail();
  // An engine with a single legal move answers at once; frozen, neither engine moves again.
  a->FreezeEngines();
  b->FreezeEngines();
  std::this_thread::sleep_for(kSettle);
  const double cpuPerMinute = run->CpuSeconds() / run->AgeSeconds() * 60;
  // Closing the windows ends the run by itself; XBoard saves its game on the way out.
  EXPECT_TRUE(a->Quit());
  EXPECT_TRUE(b->Quit());
  EXPECT_EQ(run->Wait(15s), 0) << run->ErrorLog();
  EXPECT_NE(run->ErrorLog().find("对战结束！"), std::string::npos) << run->ErrorLog();

  const std::vector<Ply> inA = SavedPlies(*a);
  const std::vector<Ply> inB = SavedPlies(*b);
  const XqfGame recorded = Record(xqf);
  const std::vector<RelayedPly> relayed = PrintedPlies(run->Lines());
  EXPECT_GE(inA.size(), kBattlePlies);
  EXPECT_EQ(GameText(inB), GameText(inA));
  EXPECT_EQ(recorded.pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(recorded.plies), GameText(inA));
  EXPECT_EQ(GameText(Plies(relayed)), GameText(inA));
  for (std::size_t i = 0; i < relayed.size(); ++i)
    EXPECT_EQ(relayed[i].window, i % 2 == 0 ? "A" : "B") << "ply " << i + 1;

  const std::vector<double> delays = RelayDelays(relayed, a->LoggedMoves(), b->LoggedMoves());
  EXPECT_EQ(delays.size(), relayed.size());
  std::printf(
      "battle: %zu plies in A, %zu in B, %zu relayed, %zu recorded (%zu matching A); "
      "delay from move to click: median %.0f ms, worst %.0f ms over %zu; "
      "pellinor-cli %.2f CPU s per minute\n",
      inA.size(), inB.size(), relayed.size(), recorded.plies.size(),
      CommonPrefix(recorded.plies, inA), Median(delays), Largest(delays), delays.size(),
      cpuPerMinute);
}

// XBoard as users run it: moves animated, the last-move arrow, the help note on the board when
// following starts, engines playing fast.
class UserDefaultsTest : public EngineGameTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(UserDefaultsTest, RecordModeFollowsAnEngineGameAtXBoardsDefaults) {
  LearnFromAnXBoard();
  auto game = StartXBoard(
      "game",
      {"-fcp", kEngine, "-scp", kEngine, "-adjudicateDrawMoves", std::to_string(kRecordedMoves)},
      UserPace(GetParam()));
  ASSERT_TRUE(game);
  const auto xqf = server_.home() / "record.xqf";
  auto run = StartCli(
      {"record", "--game", game->id(), "--game-scheme", kSchemeName, "--xqf", xqf.string()});
  ASSERT_TRUE(run);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(game->Key("ctrl+t"));  // Two Machines

  ASSERT_TRUE(WaitWhilePlaying(
      *run, [&] { return game->GameSaved(); }, kRecordTimeout))
      << "the game ended not in time; " << run->Lines().size() << " plies printed\n"
      << run->ErrorLog() << game->LogTail();
  const std::vector<Ply> played = SavedPlies(*game);
  run->WaitForLines(played.size(), 5s);
  ASSERT_TRUE(run->Signal(SIGTERM));
  EXPECT_EQ(run->Wait(10s), 0) << run->ErrorLog();

  const XqfGame recorded = Record(xqf);
  EXPECT_GE(played.size(), 20u);
  EXPECT_EQ(recorded.pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(recorded.plies), GameText(played)) << run->ErrorLog();
  EXPECT_EQ(GameText(Plies(PrintedPlies(run->Lines()))), GameText(played));
  std::printf(
      "record at -tc %s, XBoard's defaults: %zu plies played, %zu recorded (%zu matching)\n",
      GetParam(), played.size(), recorded.plies.size(), CommonPrefix(recorded.plies, played));
}

// At -tc 0:05 XBoard animates move after move without the board holding still for seconds at a
// time.
INSTANTIATE_TEST_SUITE_P(TimeControls, UserDefaultsTest, ::testing::Values("0:20", "0:05"),
                         [](const auto& info) {
                           return std::string(info.param[2] == '2' ? "Twenty" : "Five") + "Seconds";
                         });

// A plays red against the user's black ("Machine White", which turns A's view so that black is at
// the bottom); B is a new game with its help note, whose engine answers as black.
TEST_F(EngineGameTest, BattleModeBetweenXBoardsAsUsersStartThem) {
  LearnFromAnXBoard();
  XBoardPace pace = UserPace("1");
  auto a = StartXBoard("a", OneEngine(), pace);
  auto b = StartXBoard("b", OneEngine(), pace);
  ASSERT_TRUE(a && b);
  const auto xqf = server_.home() / "battle.xqf";
  auto run =
      StartCli({"battle", "--a", a->id(), "--a-scheme", kSchemeName, "--a-side", "red", "--b",
                b->id(), "--b-scheme", kSchemeName, "--b-side", "black", "--xqf", xqf.string()});
  ASSERT_TRUE(run);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(a->Key("ctrl+w"));

  const auto enoughPlayed = [&] {
    return run->Lines().size() >= kBattlePlies || (a->GameSaved() && b->GameSaved());
  };
  ASSERT_TRUE(WaitWhilePlaying(*run, enoughPlayed, kBattleTimeout))
      << "only " << run->Lines().size() << " plies relayed\n"
      << run->ErrorLog() << a->LogTail() << b->LogTail();
  a->FreezeEngines();
  b->FreezeEngines();
  std::this_thread::sleep_for(2 * kSettle);
  EXPECT_TRUE(a->Quit());
  EXPECT_TRUE(b->Quit());
  EXPECT_EQ(run->Wait(15s), 0) << run->ErrorLog();

  const std::vector<Ply> inA = SavedPlies(*a);
  const std::vector<Ply> inB = SavedPlies(*b);
  const XqfGame recorded = Record(xqf);
  const std::vector<RelayedPly> relayed = PrintedPlies(run->Lines());
  EXPECT_GE(inA.size(), kBattlePlies);
  EXPECT_EQ(GameText(inB), GameText(inA)) << GameText(Plies(relayed)) << "\n"
                                          << run->ErrorLog() << a->LogTail() << b->LogTail();
  EXPECT_EQ(recorded.pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(recorded.plies), GameText(inA));
  EXPECT_NE(run->ErrorLog().find("A following (red at the top)"), std::string::npos)
      << run->ErrorLog();
  const std::vector<double> delays = RelayDelays(relayed, a->LoggedMoves(), b->LoggedMoves());
  std::printf(
      "battle as users start XBoard: %zu plies in A, %zu in B, %zu relayed; delay from move to "
      "click: median %.0f ms, worst %.0f ms over %zu\n",
      inA.size(), inB.size(), relayed.size(), Median(delays), Largest(delays), delays.size());
}

// An engine through Pellinor against XBoard's engine: Pellinor plays the side XBoard's user would,
// red in XBoard's own start (Machine Black), black after Machine White (which turns XBoard's view).
class PlayTest : public EngineGameTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // fairy-stockfish through pellinor-cli play on `side` against an XBoard at its defaults with its
  // engine (Machine White when Pellinor plays black, which turns XBoard's view).
  void StartPlay(const std::string& name, const std::string& side, const std::filesystem::path& xqf,
                 std::unique_ptr<EngineXBoard>& board, std::unique_ptr<CliRun>& run) {
    LearnFromAnXBoard();
    board = StartXBoard(name, OneEngine(), UserPace("1"));
    ASSERT_TRUE(board);
    run = StartCli({"play", "--window", board->id(), "--scheme", kSchemeName, "--side", side,
                    "--engine", kEngine, "--movetime", "200", "--xqf", xqf.string()});
    ASSERT_TRUE(run);
    std::this_thread::sleep_for(1s);
    if (side == "black") {
      ASSERT_TRUE(board->Key("ctrl+w"));  // Machine White
    }
  }
};

TEST_P(PlayTest, AnEngineThroughPellinorPlaysXBoardsEngine) {
  constexpr std::size_t kPlies = 40;
  const std::string side = GetParam();
  const auto xqf = server_.home() / "play.xqf";
  std::unique_ptr<EngineXBoard> board;
  std::unique_ptr<CliRun> run;
  ASSERT_NO_FATAL_FAILURE(StartPlay("play", side, xqf, board, run));

  ASSERT_TRUE(WaitWhilePlaying(
      *run, [&] { return run->Lines().size() >= kPlies || board->GameSaved(); }, kBattleTimeout))
      << "only " << run->Lines().size() << " plies\n"
      << run->ErrorLog() << board->LogTail();
  board->FreezeEngines();
  ASSERT_TRUE(run->Signal(SIGTERM));
  EXPECT_EQ(run->Wait(15s), 0) << run->ErrorLog();
  std::this_thread::sleep_for(kSettle);
  EXPECT_TRUE(board->Quit());

  const std::vector<Ply> played = SavedPlies(*board);
  const XqfGame recorded = Record(xqf);
  EXPECT_GE(played.size(), kPlies);
  EXPECT_EQ(recorded.pieceSquares, OpeningPieceSquares());
  // XBoard may have had a last move that Pellinor had not seen when it stopped.
  ASSERT_LE(recorded.plies.size(), played.size());
  EXPECT_GE(recorded.plies.size() + 1, played.size());
  EXPECT_EQ(GameText(recorded.plies),
            GameText({played.begin(),
                      played.begin() + static_cast<std::ptrdiff_t>(recorded.plies.size())}))
      << run->ErrorLog();
  EXPECT_NE(run->ErrorLog().find("engine Fairy-Stockfish"), std::string::npos) << run->ErrorLog();
  std::printf("play as %s against XBoard's engine: %zu plies played, %zu recorded\n", side.c_str(),
              played.size(), recorded.plies.size());
}

INSTANTIATE_TEST_SUITE_P(Sides, PlayTest, ::testing::Values("red", "black"),
                         [](const auto& info) { return std::string(info.param); });

// Whole games, run by hand (they take minutes each): as PlayTest, but until XBoard ends the game
// (mate, stalemate or its own adjudication) and saves it. Every ply must be in Pellinor's record.
//   build/release/bin/engine_games_test --gtest_also_run_disabled_tests
//   --gtest_filter='*WholeGame*'
class WholeGameTest : public PlayTest {};

TEST_P(WholeGameTest, DISABLED_AnEngineThroughPellinorPlaysXBoardsEngineToTheEnd) {
  const std::string side = std::string(GetParam()).substr(0, std::string(GetParam()).find('_'));
  const auto xqf = server_.home() / "whole.xqf";
  std::unique_ptr<EngineXBoard> board;
  std::unique_ptr<CliRun> run;
  ASSERT_NO_FATAL_FAILURE(StartPlay("whole", side, xqf, board, run));
  ASSERT_TRUE(WaitWhilePlaying(
      *run, [&] { return board->GameSaved(); }, 40min))
      << run->Lines().size() << " plies\n"
      << run->ErrorLog() << board->LogTail();
  const std::vector<Ply> played = SavedPlies(*board);
  run->WaitForLines(played.size(), 5s);
  ASSERT_TRUE(run->Signal(SIGTERM));
  EXPECT_EQ(run->Wait(15s), 0) << run->ErrorLog();
  EXPECT_TRUE(board->Quit());

  std::string error;
  const auto game = board->SavedGame(&error);
  ASSERT_TRUE(game) << error;
  const XqfGame recorded = Record(xqf);
  EXPECT_EQ(recorded.pieceSquares, OpeningPieceSquares());
  const bool same = GameText(recorded.plies) == GameText(played);
  EXPECT_TRUE(same) << GameText(recorded.plies) << "\n" << GameText(played);
  const auto result = game->tags.find("Result");
  // How XBoard ended it: the comment before the result.
  std::ifstream in(server_.home() / "whole.pgn");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const std::size_t open = text.rfind('{'), close = text.rfind('}');
  const std::string ending = open < close && close != std::string::npos
                                 ? text.substr(open + 1, close - open - 1)
                                 : std::string("?");
  std::printf("whole game, Pellinor as %s: %zu plies played, %zu recorded, %s; result %s (%s)\n",
              side.c_str(), played.size(), recorded.plies.size(), same ? "identical" : "different",
              result == game->tags.end() ? "?" : result->second.c_str(), ending.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sides, WholeGameTest, ::testing::Values("red", "black", "red_again"),
                         [](const auto& info) { return std::string(info.param); });

// A session, not a game: three engine games in a row in one XBoard at its defaults, a new game
// (Ctrl+N) between them, followed by one `follow` run that writes each game's XQF and one PGN.
TEST_F(EngineGameTest, ThreeGamesInARowInOneFollowRun) {
  constexpr int kGames = 3;
  constexpr std::size_t kPliesAGame = 20;
  LearnFromAnXBoard();
  auto board = StartXBoard("games", TwoEngines(), UserPace("0:20"));
  ASSERT_TRUE(board);
  const auto xqf = server_.home() / "games.xqf";
  const auto pgn = server_.home() / "games.pgn";
  auto run = StartCli({"follow", "--window", board->id(), "--scheme", kSchemeName, "--xqf",
                       xqf.string(), "--pgn", pgn.string()});
  ASSERT_TRUE(run);
  std::this_thread::sleep_for(1s);

  // Each game's moves in XBoard's log: those between its start and the new game after it.
  std::vector<std::vector<Ply>> played;
  for (int game = 0; game < kGames; ++game) {
    const std::size_t printedBefore = run->Lines().size();
    const std::size_t loggedBefore = board->LoggedMoves().size();
    ASSERT_TRUE(board->Key("ctrl+t"));  // Two Machines
    ASSERT_TRUE(WaitWhilePlaying(
        *run, [&] { return run->Lines().size() >= printedBefore + kPliesAGame; }, kRecordTimeout))
        << "game " << game + 1 << ": " << run->Lines().size() - printedBefore << " plies printed\n"
        << run->ErrorLog() << board->LogTail();
    board->FreezeEngines();
    std::this_thread::sleep_for(2 * kSettle);
    const std::vector<LoggedMove> log = board->LoggedMoves();
    std::vector<Ply> plies;
    // Each engine's move, once (XBoard also logs it as passed on to the other engine).
    for (std::size_t i = loggedBefore; i < log.size(); ++i)
      if (log[i].byEngine) plies.push_back(log[i].ply);
    played.push_back(plies);
    run->WaitForLines(printedBefore + plies.size(), 5s);
    ASSERT_TRUE(board->Key("ctrl+n"));  // New Game
    std::this_thread::sleep_for(2 * kSettle);
    board->ThawEngines();
    // An engine's answer to the search that New Game cut short arrives now and changes nothing.
    std::this_thread::sleep_for(3 * kSettle);
  }
  ASSERT_TRUE(run->Signal(SIGTERM));
  EXPECT_EQ(run->Wait(10s), 0) << run->ErrorLog();

  std::vector<Ply> all;
  std::string pgnText;
  {
    std::ifstream in(pgn, std::ios::binary);
    pgnText.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> pgnGames;
  for (std::size_t at = pgnText.find("[Event "); at != std::string::npos;) {
    const std::size_t next = pgnText.find("\n[Event ", at + 1);
    pgnGames.push_back(pgnText.substr(at, next == std::string::npos ? next : next + 1 - at));
    at = next == std::string::npos ? next : next + 1;
  }
  ASSERT_EQ(pgnGames.size(), static_cast<std::size_t>(kGames)) << pgnText;
  for (int game = 0; game < kGames; ++game) {
    EXPECT_GE(played[game].size(), kPliesAGame);
    const auto file =
        game == 0 ? xqf : server_.home() / ("games-" + std::to_string(game + 1) + ".xqf");
    const XqfGame recorded = Record(file);
    EXPECT_EQ(recorded.pieceSquares, OpeningPieceSquares()) << file;
    EXPECT_EQ(GameText(recorded.plies), GameText(played[game])) << file << "\n" << run->ErrorLog();
    pellinor::PgnGame read;
    std::string error;
    ASSERT_EQ(pellinor::ParsePgn(pgnGames[game], read, &error), RecordError::None) << error;
    std::vector<Ply> readPlies;
    for (const MoveRecord& move : read.moves) readPlies.push_back(PlyOfMove(move));
    EXPECT_EQ(GameText(readPlies), GameText(played[game])) << "PGN game " << game + 1;
    all.insert(all.end(), played[game].begin(), played[game].end());
  }
  EXPECT_EQ(GameText(Plies(PrintedPlies(run->Lines()))), GameText(all));
  const std::string errors = run->ErrorLog();
  std::size_t newGames = 0;
  for (std::size_t at = errors.find("new game"); at != std::string::npos;
       at = errors.find("new game", at + 1))
    ++newGames;
  EXPECT_EQ(newGames, static_cast<std::size_t>(kGames)) << errors;
  std::printf("three games in one follow run: %zu, %zu and %zu plies, each recorded right\n",
              played[0].size(), played[1].size(), played[2].size());
}

}  // namespace
}  // namespace pellinor::test
