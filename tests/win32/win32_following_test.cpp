// Board reading, following and the run modes on win32-test-board windows through the Win32
// backend, under Wine in CI: learning and reading the opening, following moves clicked on a board
// and saving them as XQF, record mode mirroring one board into another and battle mode relaying
// between two.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "board/types.h"
#include "following/board_watcher.h"
#include "following/move_list.h"
#include "modes/run_session.h"
#include "platform/paths.h"
#include "platform/win32/win32_window_system.h"
#include "records/pgn_reader.h"
#include "records/pgn_writer.h"
#include "records/xqf_writer.h"
#include "rules/legal_moves.h"
#include "tests/support/scoped_data_folder.h"
#include "tests/win32/test_board_process.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// The opening moves of the game whose XQF record is checked in as opening_moves.xqf.
const std::vector<MoveRecord> kGame = {
    {kRedCannon, 7, 1, 7, 4},
    {kBlackHorse, 0, 7, 2, 6},
    {kRedHorse, 9, 7, 7, 6},
    {kBlackRook, 0, 8, 0, 7},
};

BoardPosition After(std::vector<MoveRecord> moves) {
  BoardPosition position = OpeningPosition();
  for (const MoveRecord& move : moves) {
    position[CellIndex(move.toRow, move.toCol)] = move.piece;
    position[CellIndex(move.fromRow, move.fromCol)] = kEmpty;
  }
  return position;
}

std::string Describe(const BoardPosition& position) {
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int code = position[CellIndex(row, column)];
      text += code < 0 || code > kEmpty ? '?' : "rheakcpRHEAKCP."[code];
    }
    text += '\n';
  }
  return text;
}

// True once `condition` holds, checked every 50 ms for at most `limit`.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class Win32FollowingTest : public ::testing::Test {
 protected:
  // The position read from a fresh capture of the window with the scheme.
  BoardPosition Read(WindowHandle window, const RecognitionScheme& scheme) {
    CapturedImage image;
    CaptureWindowImage(*system_, image, window, 0);
    CellTable table;
    LocateBoard(image, table);
    BoardPosition position;
    position.fill(-1);
    if (IsValidCellTable(table)) ReadPosition(table, image, scheme, position);
    return position;
  }

  bool Shows(WindowHandle window, const RecognitionScheme& scheme, const BoardPosition& expected) {
    return Eventually([&] { return Read(window, scheme) == expected; });
  }

  // Plays a move on a board as a user would, by two clicks at the learned cells (which count from
  // the board window, a child window where the board is drawn in one).
  void Play(WindowHandle window, const RecognitionScheme& scheme, const MoveRecord& move) {
    for (auto [row, col] : {std::pair{move.fromRow, move.fromCol}, {move.toRow, move.toCol}}) {
      const CellPoint centre = scheme.cells[CellIndex(row, col)];
      const std::uint32_t point = PackPointParam(centre.x, centre.y);
      system_->SendMouseMessage(window, MouseMessage::LeftButtonDown, 1, point);
      system_->SendMouseMessage(window, MouseMessage::LeftButtonUp, 0, point);
    }
  }

  std::unique_ptr<WindowSystem> system_ = CreateWin32WindowSystem();
  test::ScopedDataFolder data_;
};

struct Layout {
  std::string name;
  std::vector<std::string> arguments;
};

void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name;
}

class Win32ReadingTest : public Win32FollowingTest, public ::testing::WithParamInterface<Layout> {};

// Learning on the opening, storing the scheme under a Chinese name and reading a fresh capture
// with the stored scheme: every cell exactly.
TEST_P(Win32ReadingTest, LearnsAndReadsTheOpeningExactly) {
  test::TestBoardProcess board(*system_, "读盘", GetParam().arguments);
  ASSERT_NE(board.window(), 0u);
  RecognitionScheme learned;
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, board.window(), learned, "象棋方案").Learned());
  EXPECT_TRUE(std::filesystem::is_regular_file(data_.Path() / std::filesystem::path(u8"象棋方案")));
  RecognitionScheme stored;
  ASSERT_EQ(LoadScheme("象棋方案", stored), SchemeLoadError::None);
  const BoardPosition position = Read(board.window(), stored);
  EXPECT_EQ(position, OpeningPosition()) << Describe(position);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Win32ReadingTest,
                         ::testing::Values(Layout{"Spacing50", {}},
                                           Layout{"Spacing36", {"--spacing", "36"}},
                                           Layout{"Spacing72", {"--spacing", "72"}},
                                           Layout{"ChildWindow", {"--child"}}),
                         [](const auto& info) { return info.param.name; });

// Moves clicked on the board are followed one by one, and the game saved as XQF has the bytes
// of the record that the Linux build writes for the same game.
TEST_F(Win32FollowingTest, FollowsMovesAndSavesTheSameXqfAsLinux) {
  test::TestBoardProcess board(*system_, "跟棋", {"--child"});
  ASSERT_NE(board.window(), 0u);
  BoardWatcher watcher(*system_);
  ASSERT_EQ(watcher.AttachWindow(board.window()), 0);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, board.window(), scheme, "跟棋").Learned());
  ASSERT_EQ(watcher.SetScheme("跟棋"), SchemeLoadError::None);
  watcher.SetSideFilter(Side::None);
  ASSERT_EQ(watcher.StartTracking(), 0);
  ASSERT_TRUE(watcher.IsTracking());
  std::this_thread::sleep_for(500ms);  // the opening seen and settled

  for (std::size_t i = 0; i < kGame.size(); ++i) {
    Play(watcher.boardWindow(), scheme, kGame[i]);
    ASSERT_TRUE(Eventually([&] { return watcher.MoveCount() == i + 1; }))
        << "move " << i << " not followed; " << watcher.MoveCount() << " moves";
  }
  watcher.StopTracking();
  const FollowedGame game = watcher.Game();
  EXPECT_EQ(game.startPosition, OpeningPosition());
  EXPECT_EQ(game.moves, kGame);

  const std::filesystem::path written = data_.Path() / std::filesystem::path(u8"对局.xqf");
  ASSERT_EQ(WriteXqfFile(game.startPosition, game.moves, written), RecordError::None);
  std::ifstream actualFile(written, std::ios::binary);
  std::ifstream expectedFile(ExecutableDir() / "opening_moves.xqf", std::ios::binary);
  ASSERT_TRUE(expectedFile.good());
  const std::vector<char> actual{std::istreambuf_iterator<char>(actualFile), {}};
  const std::vector<char> expected{std::istreambuf_iterator<char>(expectedFile), {}};
  EXPECT_EQ(actual, expected);
}

// Counts the ends of runs it hears of.
class EndCounter : public RunListener {
 public:
  void RunEnded(RunEnd, int) override { ++ends; }
  std::atomic<int> ends{0};
};

// Two boards with a scheme learned on each and a watcher attached to each.
class Win32RunModeTest : public Win32FollowingTest {
 protected:
  void SetUp() override {
    ASSERT_NE(first_.window(), 0u);
    ASSERT_NE(second_.window(), 0u);
    ASSERT_TRUE(
        LearnSchemeWithRetries(*system_, first_.window(), firstScheme_, "甲方案").Learned());
    ASSERT_TRUE(
        LearnSchemeWithRetries(*system_, second_.window(), secondScheme_, "乙方案").Learned());
    ASSERT_TRUE(session_.Attach(0, first_.window()));
    ASSERT_TRUE(session_.Attach(1, second_.window()));
  }

  void Start(RunMode mode) {
    RunConfig config;
    config.mode = mode;
    config.windows[0] = {first_.window(), "甲方案", Side::Red};
    config.windows[1] = {second_.window(), "乙方案", Side::Black};
    ASSERT_TRUE(session_.Start(config, ends_).ok());
    // The tracking threads have started and seen the opening.
    std::this_thread::sleep_for(600ms);
  }

  void TearDown() override { session_.Close(); }

  // Side by side: under Wine a covered part of a window cannot be captured.
  test::TestBoardProcess first_{*system_, "甲棋盘", {"--left", "0", "--top", "0"}};
  test::TestBoardProcess second_{
      *system_, "乙棋盘", {"--child", "--spacing", "44", "--left", "700", "--top", "0"}};
  RecognitionScheme firstScheme_, secondScheme_;
  RunSession session_{*system_};
  BoardWatcher& firstWatcher_ = session_.watcher(0);
  BoardWatcher& secondWatcher_ = session_.watcher(1);
  EndCounter ends_;
};

// Every move played in the game window is clicked into the live window by SendMessageW.
TEST_F(Win32RunModeTest, RecordModeMirrorsTheGameIntoTheLiveWindow) {
  Start(RunMode::Record);
  for (std::size_t i = 0; i < kGame.size(); ++i) {
    Play(firstWatcher_.boardWindow(), firstScheme_, kGame[i]);
    const BoardPosition expected = After({kGame.begin(), kGame.begin() + i + 1});
    ASSERT_TRUE(Shows(second_.window(), secondScheme_, expected))
        << "after move " << i << ":\n"
        << Describe(Read(second_.window(), secondScheme_));
  }
  session_.Close();
  EXPECT_EQ(ends_.ends, 1);
  EXPECT_EQ(firstWatcher_.Game().moves, kGame);
}

// Red plays in window A and black in window B; each side's moves reach the other window.
TEST_F(Win32RunModeTest, BattleModeRelaysBothWays) {
  Start(RunMode::Battle);
  for (std::size_t i = 0; i < kGame.size(); ++i) {
    const bool red = PieceSide(kGame[i].piece) == Side::Red;
    BoardWatcher& mover = red ? firstWatcher_ : secondWatcher_;
    Play(mover.boardWindow(), red ? firstScheme_ : secondScheme_, kGame[i]);
    const BoardPosition expected = After({kGame.begin(), kGame.begin() + i + 1});
    ASSERT_TRUE(Shows(first_.window(), firstScheme_, expected)) << "A after move " << i;
    ASSERT_TRUE(Shows(second_.window(), secondScheme_, expected)) << "B after move " << i;
    // Both followers have the move before the next one is played, as between two players.
    ASSERT_TRUE(Eventually([&] {
      return firstWatcher_.MoveCount() == i + 1 && secondWatcher_.MoveCount() == i + 1;
    })) << "move "
        << i;
  }
  session_.Close();
  EXPECT_EQ(ends_.ends, 1);
  EXPECT_EQ(firstWatcher_.Game().moves, kGame);
  EXPECT_EQ(secondWatcher_.Game().moves, kGame);
}

// The engine side under Wine: the test engine, built for Windows, plays red through a play run on
// a board whose black moves the test clicks. Every move the run clicks is legal and red's, each
// after black's; the game is recorded and reads back from PGN.
TEST_F(Win32FollowingTest, PlayModeClicksTheTestEnginesMovesIntoTheBoard) {
  test::TestBoardProcess board(*system_, "对弈棋盘", {"--left", "0", "--top", "0"});
  ASSERT_NE(board.window(), 0u);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnSchemeWithRetries(*system_, board.window(), scheme, "对弈方案").Learned());
  RunSession session(*system_);
  ASSERT_TRUE(session.Attach(0, board.window()));
  RunConfig config;
  config.mode = RunMode::Play;
  config.windows[0] = {board.window(), "对弈方案", Side::None};
  const std::u8string engine = (ExecutableDir() / "test-engine.exe").u8string();
  config.engine.path.assign(engine.begin(), engine.end());
  config.engine.limits.moveTime = std::chrono::milliseconds(100);
  config.engineSide = Side::Red;
  EndCounter ends;
  ASSERT_TRUE(session.Start(config, ends).ok());
  BoardWatcher& watcher = session.watcher(0);

  constexpr std::size_t kPlies = 30;
  GamePosition position;
  std::size_t played = 0;
  while (played + 1 < kPlies) {
    // The engine's (red) move, clicked by the run and followed.
    ASSERT_TRUE(Eventually([&] { return watcher.MoveCount() == played + 1; }))
        << "no engine move after ply " << played << "; " << watcher.MoveCount() << " moves";
    position = ApplyMove(position, watcher.Game().moves.back());
    ++played;
    const std::vector<MoveRecord> black = LegalMoves(position);
    if (black.empty()) break;  // mated or stalemated: the game is over
    // Black varies its replies so that no position repeats.
    const MoveRecord& reply = black[(played * 7) % black.size()];
    Play(watcher.boardWindow(), scheme, reply);
    ASSERT_TRUE(Eventually([&] { return watcher.MoveCount() == played + 1; }))
        << "black's move " << played << " not followed";
    position = ApplyMove(position, reply);
    ++played;
  }
  session.Close();
  EXPECT_EQ(ends.ends, 1);

  const FollowedGame game = watcher.Game();
  ASSERT_GE(game.moves.size(), played);
  EXPECT_EQ(game.startPosition, OpeningPosition());
  GamePosition replay;
  for (std::size_t i = 0; i < game.moves.size(); ++i) {
    EXPECT_TRUE(IsLegalMove(replay, game.moves[i])) << "ply " << i;
    EXPECT_EQ(PieceSide(game.moves[i].piece), i % 2 == 0 ? Side::Red : Side::Black) << i;
    replay = ApplyMove(replay, game.moves[i]);
  }
  EXPECT_EQ(Read(board.window(), scheme), replay.board) << Describe(Read(board.window(), scheme));

  const std::filesystem::path record = data_.Path() / std::filesystem::path(u8"对弈.pgn");
  ASSERT_EQ(WritePgnFile({game.startPosition, game.firstMover}, game.moves, record),
            RecordError::None);
  PgnGame readBack;
  ASSERT_EQ(ReadPgnFile(record, readBack), RecordError::None);
  EXPECT_EQ(readBack.moves, game.moves);
}

}  // namespace
}  // namespace pellinor
