// What users do to a followed XBoard around the game, at XBoard's defaults under a window manager:
// its window resized (XBoard draws its board at the new size), moved, minimised and restored
// during an engine game, and moves taken back in a game entered by hand. Pellinor's record must be
// the game as finally played.

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <thread>

#include "board/recognition_scheme.h"
#include "following/board_watcher.h"
#include "platform/paths.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"
#include "tests/e2e/xboard_game_test.h"

namespace pellinor::test {
namespace {

using namespace std::chrono_literals;

class SessionChangesTest : public XBoardGameTest {
 protected:
  void SetUp() override {
    XBoardGameTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    manager_ = StartWindowManager(server_, &error);
    ASSERT_TRUE(manager_) << "Openbox is needed for these tests: " << error;
  }
  void TearDown() override {
    SetDataFolder({});
    player_.reset();
  }
  ~SessionChangesTest() override {
    if (manager_) manager_->Stop();
  }

  bool Xdotool(std::vector<std::string> arguments) const {
    const auto result = RunProgram("xdotool", arguments, server_.ClientEnvironment());
    return result && *result == 0;
  }
  Rect RectOf(WindowHandle window) const {
    Rect rect;
    EXPECT_TRUE(system_->GetWindowRect(window, rect));
    return rect;
  }

  // Waits until pellinor-cli has printed `count` moves.
  bool WaitForPlies(const CliRun& run, std::size_t count) const {
    return WaitWhilePlaying(
        run, [&] { return PrintedPlies(run.Lines()).size() >= count; }, 4min);
  }

  // The test's own hand on a board: clicks moves into it with the learned scheme.
  void AttachPlayer(WindowHandle window) {
    player_ = std::make_unique<BoardWatcher>(*system_);
    ASSERT_EQ(player_->AttachWindow(window), 0);
    SetDataFolder(dataFolder_);
    ASSERT_EQ(player_->SetScheme(kSchemeName), SchemeLoadError::None);
  }

  std::unique_ptr<Process> manager_;
  std::unique_ptr<BoardWatcher> player_;
};

// The moves of an ICCS line from `position`, each checked legal; `position` ends after them.
std::vector<MoveRecord> Moves(GamePosition& position, const std::string& line) {
  std::vector<MoveRecord> moves;
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    const auto move = ParseIccs(word, position.board);
    EXPECT_TRUE(move && IsLegalMove(position, *move)) << word;
    if (!move) break;
    moves.push_back(*move);
    position = ApplyMove(position, *move);
  }
  return moves;
}

std::vector<Ply> PliesOf(const std::vector<MoveRecord>& moves) {
  std::vector<Ply> plies;
  for (const MoveRecord& move : moves) plies.push_back(PlyOfMove(move));
  return plies;
}

// The plies pellinor-cli said were taken back ("takeback N" lines).
int TakenBack(const std::string& errors) {
  int plies = 0;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("takeback ", 0) == 0) plies += std::stoi(line.substr(9));
  return plies;
}

// Two engines play (Two Machines, a minute for 40 moves); along the game the user makes the window
// larger, moves it, minimises and restores it, and makes it smaller again.
TEST_F(SessionChangesTest, AnEngineGameFollowedWhileItsWindowIsResizedMovedAndMinimised) {
  constexpr std::size_t kPlies = 40;
  LearnFromAnXBoard();
  auto board = StartXBoard("game", TwoEngines(), UserPace("1"));
  ASSERT_TRUE(board);
  const std::string id = board->id();
  const auto xqf = server_.home() / "game.xqf";
  auto run = StartCli(
      {"follow", "--window", id, "--scheme", kSchemeName, "--xqf", xqf.string(), "--verbose"});
  ASSERT_TRUE(run);
  std::this_thread::sleep_for(1s);
  const Rect start = RectOf(board->window());
  const int width = start.right - start.left;
  const int height = start.bottom - start.top;
  ASSERT_TRUE(board->Key("ctrl+t"));  // Two Machines

  const auto wait = [&](std::size_t plies) {
    return WaitForPlies(*run, plies) ? ::testing::AssertionSuccess()
                                     : ::testing::AssertionFailure()
                                           << "only " << PrintedPlies(run->Lines()).size()
                                           << " plies printed before ply " << plies << "\n"
                                           << run->ErrorLog() << board->LogTail();
  };
  ASSERT_TRUE(wait(6));
  ASSERT_TRUE(Xdotool({"windowsize", "--sync", id, std::to_string(width * 13 / 10),
                       std::to_string(height * 13 / 10)}));
  ASSERT_TRUE(wait(12));
  ASSERT_TRUE(Xdotool({"windowmove", "--sync", id, "40", "30"}));
  ASSERT_TRUE(wait(18));
  ASSERT_TRUE(Xdotool({"windowminimize", "--sync", id}));
  std::this_thread::sleep_for(3s);  // a move or two made while it is minimised
  ASSERT_TRUE(Xdotool({"windowactivate", "--sync", id}));
  ASSERT_TRUE(wait(26));
  ASSERT_TRUE(Xdotool({"windowsize", "--sync", id, std::to_string(width * 11 / 10),
                       std::to_string(height * 11 / 10)}));
  ASSERT_TRUE(wait(kPlies));
  board->FreezeEngines();
  std::this_thread::sleep_for(2s);
  std::vector<Ply> played;
  for (const LoggedMove& move : board->LoggedMoves())
    if (move.byEngine) played.push_back(move.ply);
  run->WaitForLines(played.size(), 10s);
  ASSERT_TRUE(run->Signal(SIGTERM));
  EXPECT_EQ(run->Wait(10s), 0) << run->ErrorLog();

  std::vector<Ply> printed;
  for (const RelayedPly& ply : PrintedPlies(run->Lines())) printed.push_back(ply.ply);
  std::string error;
  const auto recorded = ReadXqfFile(xqf, &error);
  ASSERT_TRUE(recorded) << error;
  EXPECT_EQ(GameText(printed), GameText(played)) << run->ErrorLog();
  EXPECT_EQ(GameText(recorded->plies), GameText(played));
  std::printf("resized, moved, minimised and resized again: %zu plies played, %zu recorded\n",
              played.size(), recorded->plies.size());
}

// A game entered by hand in XBoard without an engine: after a capture and its recapture the user
// steps back two plies (Back, twice) and plays on from there, which drops the two from XBoard's
// game.
TEST_F(SessionChangesTest, TwoPliesTakenBackInXBoardAndPlayedOtherwise) {
  LearnFromAnXBoard();
  auto board = StartXBoard("entry", {"-ncp"}, UserPace("5"));
  ASSERT_TRUE(board);
  // XBoard's help note hides the middle of the board until the user's first click.
  ASSERT_TRUE(ClearXBoardNote(server_, *system_, board->window()));
  ASSERT_NO_FATAL_FAILURE(AttachPlayer(board->window()));
  const auto xqf = server_.home() / "entry.xqf";
  auto run =
      StartCli({"follow", "--window", board->id(), "--scheme", kSchemeName, "--xqf", xqf.string()});
  ASSERT_TRUE(run);
  std::this_thread::sleep_for(2s);

  GamePosition position;
  const std::vector<MoveRecord> opening =
      Moves(position, "h2e2 h9g7 h0g2 i9h9 i0h0 b9c7 b0c2 c6c5");
  const GamePosition branch = position;
  // The cannon takes the centre pawn and the horse takes the cannon: neither can be undone by
  // moves, so the board going back is a takeback.
  const std::vector<MoveRecord> undone = Moves(position, "e2e6 g7e6");
  position = branch;
  const std::vector<MoveRecord> after = Moves(position, "g3g4 g6g5 b2b4 a9a8 g4g5 c7b5");
  ASSERT_FALSE(HasFailure());

  std::size_t plies = 0;
  const auto play = [&](const std::vector<MoveRecord>& moves) {
    for (const MoveRecord& move : moves) {
      ASSERT_EQ(player_->ReplayMove(move), 0);
      ASSERT_TRUE(WaitForPlies(*run, ++plies)) << "ply " << plies << " never printed\n"
                                               << run->ErrorLog() << board->LogTail();
    }
  };
  ASSERT_NO_FATAL_FAILURE(play(opening));
  ASSERT_NO_FATAL_FAILURE(play(undone));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(board->Key("alt+Left"));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(board->Key("alt+Left"));
  // Two plies taken back in all, as one takeback or (when the board stood still in between) two.
  for (int i = 0; i < 100 && TakenBack(run->ErrorLog()) < 2; ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(TakenBack(run->ErrorLog()), 2) << run->ErrorLog();
  ASSERT_NO_FATAL_FAILURE(play(after));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(board->Quit());
  EXPECT_EQ(run->Wait(20s), 0) << run->ErrorLog();

  std::vector<MoveRecord> final = opening;
  final.insert(final.end(), after.begin(), after.end());
  std::string error;
  const auto recorded = ReadXqfFile(xqf, &error);
  ASSERT_TRUE(recorded) << error;
  EXPECT_EQ(GameText(recorded->plies), GameText(PliesOf(final))) << run->ErrorLog();
  std::printf("takeback of 2 plies in XBoard: %zu plies recorded, the game as finally played\n",
              recorded->plies.size());
}

}  // namespace
}  // namespace pellinor::test
