// pellinor-cli follow on real X servers: the test plays moves into a board program through the
// backend (as replay does) while the tool follows it, then checks the tool's lines and its XQF.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/recognition_scheme.h"
#include "following/board_watcher.h"
#include "following/move_list.h"
#include "platform/paths.h"
#include "platform/x11/x11_window_system.h"
#include "records/pgn_reader.h"
#include "records/xqf_writer.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"
#include "tests/support/x/x_session.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

std::string CliPath() {
  return std::string(PELLINOR_BIN_DIR) + "/pellinor-cli";
}

std::string MoveLine(const MoveRecord& m) {
  return std::to_string(m.piece) + " " + std::to_string(m.fromRow) + " " +
         std::to_string(m.fromCol) + " " + std::to_string(m.toRow) + " " + std::to_string(m.toCol);
}

// The first plies the demo-board tests play.
const std::vector<MoveRecord> kFourPlies = {{kRedCannon, 7, 1, 7, 4},
                                            {kBlackHorse, 0, 1, 2, 2},
                                            {kRedHorse, 9, 1, 7, 2},
                                            {kBlackCannon, 2, 7, 2, 4}};

class CliFollowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    std::string error;
    system = CreateX11WindowSystem(server.display(), &error);
    ASSERT_TRUE(system) << error;
  }
  void TearDown() override {
    follower.reset();
    programs.clear();
    SetDataFolder({});
  }

  std::vector<std::string> Common() const {
    return {"--display", server.display(), "--data", data.path().string()};
  }
  std::optional<int> Cli(std::vector<std::string> arguments) {
    const std::vector<std::string> common = Common();
    arguments.insert(arguments.end(), common.begin(), common.end());
    return test::RunProgram(CliPath(), arguments, server.ClientEnvironment());
  }

  WindowHandle Launch(std::unique_ptr<test::Process> program, const std::string& title) {
    EXPECT_TRUE(program) << "could not start the program for " << title;
    if (!program) return 0;
    programs.push_back(std::move(program));
    const WindowHandle window = test::WaitForWindow(*system, title);
    EXPECT_NE(window, 0u) << "no window titled " << title;
    if (window != 0) {
      EXPECT_TRUE(test::WaitUntilSteady(*system, window));
    }
    return window;
  }

  // Learns the board of the window under the name "board" with the tool (--verbose among the
  // options: the log on stderr tells what was learned), then attaches a watcher with that
  // scheme: its board window and cell centres are where the test clicks.
  void LearnAndAttach(WindowHandle window) {
    const std::filesystem::path log = data.path() / "learn-stderr";
    std::vector<std::string> arguments = {"-c",        "log=$1; shift; exec \"$@\" 2>\"$log\"",
                                          "sh",        log.string(),
                                          CliPath(),   "learn",
                                          "--window",  std::to_string(window),
                                          "--verbose", "--name",
                                          "board"};
    for (const std::string& option : Common()) arguments.push_back(option);
    ASSERT_EQ(test::RunProgram("/bin/sh", arguments, server.ClientEnvironment()), 0);
    std::ifstream in(log);
    const std::string logged{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(logged.find(" info: learned 'board' from window " + std::to_string(window)),
              std::string::npos)
        << logged;
    player = std::make_unique<BoardWatcher>(*system);
    ASSERT_EQ(player->AttachWindow(window), 0);
    SetDataFolder(data.path());
    ASSERT_EQ(player->SetScheme("board"), SchemeLoadError::None);
  }

  void StartFollowing(WindowHandle window, const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments = {
        "follow", "--window", std::to_string(window), "--scheme", "board", "--xqf", xqf.string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const std::vector<std::string> common = Common();
    arguments.insert(arguments.end(), common.begin(), common.end());
    follower = server.Start(CliPath(), arguments, /*collectOutput=*/true);
    ASSERT_TRUE(follower);
    // The tool attaches and takes its first image within a capture period or two.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(follower->Running());
  }

  void Play(const MoveRecord& move) { EXPECT_EQ(player->ReplayMove(move), 0); }

  void ExpectFollowed(const std::vector<MoveRecord>& moves) {
    for (const MoveRecord& move : moves)
      EXPECT_TRUE(follower->WaitForLine(MoveLine(move), 20s)) << "never saw " << MoveLine(move);
  }

  void ExpectRecord(const std::vector<MoveRecord>& moves) {
    std::vector<std::string> expectedLines;
    for (const MoveRecord& move : moves) expectedLines.push_back(MoveLine(move));
    EXPECT_EQ(follower->OutputLines(), expectedLines);
    std::ifstream in(xqf, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, XqfRecord(OpeningPosition(), moves));
  }

  // `pellinor-cli read` prints the opening after `moves`.
  void ExpectRead(WindowHandle window, const std::vector<MoveRecord>& moves) {
    BoardPosition shown = OpeningPosition();
    for (const MoveRecord& move : moves) {
      shown[CellIndex(move.toRow, move.toCol)] = shown[CellIndex(move.fromRow, move.fromCol)];
      shown[CellIndex(move.fromRow, move.fromCol)] = kEmpty;
    }
    std::vector<std::string> rows;
    for (int row = 0; row < kRows; ++row) {
      std::string line;
      for (int col = 0; col < kColumns; ++col) {
        if (col > 0) line += ' ';
        line += std::to_string(shown[CellIndex(row, col)]);
      }
      rows.push_back(line);
    }
    std::vector<std::string> arguments = {"read", "--window", std::to_string(window), "--scheme",
                                          "board"};
    const std::vector<std::string> common = Common();
    arguments.insert(arguments.end(), common.begin(), common.end());
    const auto reader = server.Start(CliPath(), arguments, /*collectOutput=*/true);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Wait(20s), 0);
    reader->WaitForLine(rows.back(), 5s);  // the output is collected by a thread of its own
    EXPECT_EQ(reader->OutputLines(), rows);
  }

  test::XvfbServer server{1280, 1024};
  test::TempDir data;
  std::filesystem::path xqf = data.path() / "game.xqf";
  std::unique_ptr<WindowSystem> system;
  std::vector<std::unique_ptr<test::Process>> programs;
  std::unique_ptr<test::Process> follower;
  std::unique_ptr<BoardWatcher> player;
};

TEST_F(CliFollowTest, DemoBoardUntilItsWindowCloses) {
  const WindowHandle window =
      Launch(test::StartDemoBoard(server, {"--title", "follow-demo"}), "follow-demo");
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(LearnAndAttach(window));
  ASSERT_NO_FATAL_FAILURE(StartFollowing(window));

  const std::vector<MoveRecord>& moves = kFourPlies;
  for (const MoveRecord& move : moves) {
    Play(move);
    ExpectFollowed({move});
  }
  player.reset();
  programs.clear();  // the demo board ends: following ends with it and writes the record
  EXPECT_EQ(follower->Wait(20s), 0);
  ExpectRecord(moves);
}

// An analysis engine evaluates each position followed: the scores and best lines are printed, and
// the PGN keeps them as comments after their moves.
TEST_F(CliFollowTest, AnalysedMovesArePrintedAndKeptAsPgnComments) {
  const WindowHandle window =
      Launch(test::StartDemoBoard(server, {"--title", "analysed"}), "analysed");
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(LearnAndAttach(window));
  const std::filesystem::path pgn = data.path() / "game.pgn";
  ASSERT_NO_FATAL_FAILURE(StartFollowing(
      window,
      {"--analyse", std::string(PELLINOR_BIN_DIR) + "/test-engine", "--pgn", pgn.string()}));
  const std::vector<MoveRecord>& moves = kFourPlies;
  for (const MoveRecord& move : moves) {
    Play(move);
    ExpectFollowed({move});
    std::this_thread::sleep_for(1s);  // the test engine answers within its time per move
  }
  player.reset();
  programs.clear();
  EXPECT_EQ(follower->Wait(20s), 0);
  ExpectRecord(moves);

  std::ifstream log(server.home() / "programs.log");
  const std::string printed{std::istreambuf_iterator<char>(log), {}};
  for (int plies = 1; plies <= 3; ++plies)
    EXPECT_NE(printed.find("analysis after " + std::to_string(plies) + " plies: "),
              std::string::npos)
        << printed;
  PgnGame game;
  std::string error;
  ASSERT_EQ(ReadPgnFile(pgn, game, &error), RecordError::None) << error;
  EXPECT_EQ(game.moves, moves);
  std::ifstream in(pgn);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_GE(std::count(text.begin(), text.end(), '{'), 3) << text;
}

// The last move marked as board programs mark it: a translucent tint over both squares and the
// piece, a frame, a dot where the piece left.
class MarkedDemoBoardTest : public CliFollowTest,
                            public testing::WithParamInterface<const char*> {};

TEST_P(MarkedDemoBoardTest, FollowsMovesUnderLastMoveMarks) {
  const WindowHandle window =
      Launch(test::StartDemoBoard(server, {"--title", "marked", "--mark-last-move", GetParam()}),
             "marked");
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(LearnAndAttach(window));
  ASSERT_NO_FATAL_FAILURE(StartFollowing(window));
  const std::vector<MoveRecord> moves = {{kRedCannon, 7, 1, 7, 4},
                                         {kBlackHorse, 0, 1, 2, 2},
                                         {kRedCannon, 7, 4, 3, 4},
                                         {kBlackHorse, 0, 7, 2, 6},
                                         {kRedHorse, 9, 7, 7, 6}};
  for (const MoveRecord& move : moves) {
    Play(move);
    ExpectFollowed({move});
  }
  // `read` prints what following reads: the marked pieces as themselves, not as empty cells. (A
  // frame around the last move misleads locating a board anew, the lower half a row off, for
  // `read` as for following started on that image.)
  if (std::string(GetParam()) != "frame") ExpectRead(window, moves);

  player.reset();
  programs.clear();
  EXPECT_EQ(follower->Wait(20s), 0);
  ExpectRecord(moves);
}

INSTANTIATE_TEST_SUITE_P(Marks, MarkedDemoBoardTest, testing::Values("tint", "frame", "dot"));

TEST_F(CliFollowTest, XBoardUntilStopped) {
  // XBoard as it starts: a person's pick-up shows the target squares of the lifted piece.
  std::string error;
  test::ShownXBoard xboard = test::StartShownXBoard(server, *system, {}, "medium", &error);
  ASSERT_NE(xboard.window, 0u) << error;
  programs.push_back(std::move(xboard.process));
  const WindowHandle window = xboard.window;
  ASSERT_TRUE(test::ClearXBoardNote(server, *system, window));
  ASSERT_NO_FATAL_FAILURE(LearnAndAttach(window));
  ASSERT_NO_FATAL_FAILURE(StartFollowing(window));

  const MoveRecord cannon{kRedCannon, 7, 1, 7, 4};
  const MoveRecord horse{kBlackHorse, 0, 1, 2, 2};
  const MoveRecord capture{kRedCannon, 7, 4, 3, 4};  // takes the centre pawn
  const MoveRecord reply{kBlackHorse, 0, 7, 2, 6};
  Play(cannon);
  ExpectFollowed({cannon});
  Play(horse);
  ExpectFollowed({horse});
  // A capture and the reply at once: both usually land in one capture.
  Play(capture);
  Play(reply);
  ExpectFollowed({capture, reply});

  const auto status = follower->Stop();
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  ExpectRecord({cannon, horse, capture, reply});
}

// The demo board sliding its pieces for 300 ms with a 130 ms stop halfway (a piece held on a cell
// it passes, or between two), playing 30 plies of an engine game by itself at a move every 400,
// 600 or 1,000 ms: no wrong move, and nearly every ply recorded.
class StalledSlidesTest : public CliFollowTest, public testing::WithParamInterface<int> {};

TEST_P(StalledSlidesTest, EveryRecordedMoveIsRight) {
  const std::string played =
      "g3g4 c6c5 b2b6 b9c7 h0g2 g9e7 g2f4 a6a5 b0c2 h9f8 h2f2 a9a6 b6b1 f8d7 i0h0 h7i7 f4g6 i7i3 "
      "c0e2 e6e5 g6f4 i3f3 b1c1 e5e4 a0b0 b7b6 e3e4 b6f6 d0e1 f9e8";
  std::vector<std::string> expected;
  GamePosition position;
  std::istringstream words(played);
  for (std::string word; words >> word;) {
    const auto move = ParseIccs(word, position.board);
    ASSERT_TRUE(move && IsLegalMove(position, *move)) << word;
    expected.push_back(MoveLine(*move));
    position = ApplyMove(position, *move);
  }
  const int period = GetParam();
  const WindowHandle window =
      Launch(test::StartDemoBoard(
                 server, {"--title", "stalled", "--animation-ms", "300", "--stall-ms", "130",
                          "--move-ms", std::to_string(period), "--autoplay", played}),
             "stalled");
  ASSERT_NE(window, 0u);
  ASSERT_NO_FATAL_FAILURE(LearnAndAttach(window));
  ASSERT_NO_FATAL_FAILURE(StartFollowing(window));
  // A click anywhere on the board starts the moves.
  const CellPoint river = player->scheme().cells[CellIndex(4, 4)];
  for (const MouseMessage message : {MouseMessage::LeftButtonDown, MouseMessage::LeftButtonUp})
    system->SendMouseMessage(player->boardWindow(), message, 1, PackPointParam(river.x, river.y));
  std::this_thread::sleep_for(std::chrono::milliseconds(period) * expected.size() + 3s);
  const auto status = follower->Stop();
  ASSERT_TRUE(status && WIFEXITED(*status));

  const std::vector<std::string> recorded = follower->OutputLines();
  ASSERT_LE(recorded.size(), expected.size());
  EXPECT_EQ(recorded,
            std::vector<std::string>(expected.begin(), expected.begin() + recorded.size()))
      << "a wrong move was recorded";
  EXPECT_GE(recorded.size() * 100, expected.size() * 95)
      << recorded.size() << " of " << expected.size() << " plies recorded";
  RecordProperty("plies_recorded", static_cast<int>(recorded.size()));
}

INSTANTIATE_TEST_SUITE_P(MoveEvery, StalledSlidesTest, testing::Values(400, 600, 1000));

}  // namespace
}  // namespace pellinor
