// The run session with the fake backend and fake board programs: the checks before a run starts,
// what record and battle mode click and refuse to click, the events a listener hears, Stop, and
// windows that close during a run.

#include "modes/run_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/recognition_scheme.h"
#include "following/board_watcher.h"
#include "platform/paths.h"
#include "rules/legal_moves.h"
#include "tests/support/fake_board_program.h"
#include "tests/support/fake_window_system.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

// Every event as one line, in the order the run told them: "state 0 following", "move 0 3",
// "taken back 0 2", "new game 0 1", "click 1", "wait 1 position", "ended stopped -1".
class RecordingListener : public RunListener {
 public:
  // The state is logged as its underlying integer, so tests match it by number: once both windows
  // follow, the first test expects "state 0 1" and "state 1 1".
  void FollowStateChanged(int window, const FollowStatus& status) override {
    Log("state " + std::to_string(window) + " " + std::to_string(static_cast<int>(status.state)));
  }
  // Only the zero-based index of the new move is kept, so the first three moves of a game log
  // "move 0 0", "move 0 1" and "move 0 2".
  void MoveRecorded(int window, const FollowedGame&, std::size_t index) override {
    Log("move " + std::to_string(window) + " " + std::to_string(index));
  }
  // The count of plies taken back is logged, not the game left after the takeback.
  void MovesTakenBack(int window, std::size_t plies, const FollowedGame&) override {
    Log("taken back " + std::to_string(window) + " " + std::to_string(plies));
  }
  void NewGameStarted(int window, std::uint32_t number, const FollowedGame&) override {
    Log("new game " + std::to_string(window) + " " + std::to_string(number));
  }
  // The move and the delay are dropped. Only the window clicked into is logged, so a test counts
  // the relayed clicks with std::count on "click 1".
  void MoveClicked(int window, const MoveRecord&, std::chrono::milliseconds) override {
    Log("click " + std::to_string(window));
  }
  // Any reason other than None and NewGame is logged as "position", which is how the record test
  // spots a live window showing another game.
  void RelayWaiting(int window, RelayWait why) override {
    Log("wait " + std::to_string(window) + " " +
        (why == RelayWait::None      ? "none"
         : why == RelayWait::NewGame ? "new game"
                                     : "position"));
  }
  // The error and message are stored in their own locked block that closes before Log runs.
  // std::mutex is not recursive, so locking it again inside the same scope would deadlock. Storing
  // them first also means that a test woken by "engine failed" or by the run end already reads the
  // failure.
  void EngineFailedBecause(EngineError error, const std::string& message) override {
    {
      std::lock_guard lock(mutex_);
      engineError_ = error;
      engineMessage_ = message;
    }
    Log("engine failed");
  }
  // The message is dropped. The side and whether the engine or the window ran out make the event,
  // e.g. "time up red engine" when the engine thinks too long.
  void TimeRanOut(Side side, bool engine, const std::string&) override {
    Log(std::string("time up ") + (side == Side::Red ? "red" : "black") +
        (engine ? " engine" : " window"));
  }
  // Only the latest failure is held; each later failure overwrites it. The failure test reads it
  // after each run has ended, before the next run starts.
  std::pair<EngineError, std::string> EngineFailure() {
    std::lock_guard lock(mutex_);
    return {engineError_, engineMessage_};
  }
  // A non-empty message counts as a failure whatever the analysis holds. Otherwise only a result
  // with positive depth and a non-empty line is logged, so waiting for "analysed 0 1" needs a real
  // evaluation of that position.
  void PositionAnalysed(std::uint32_t game, std::size_t plies, const Analysis& analysis,
                        const std::string& message) override {
    // Returning the void call is legal C++ and ends the method in one step.
    if (!message.empty()) return Log("analysis failed");
    if (analysis.depth > 0 && !analysis.pv.empty())
      Log("analysed " + std::to_string(game) + " " + std::to_string(plies));
  }
  // The window is -1 when no window caused the end: Stop, an engine failure or a time-out all log
  // -1. Any RunEnd value not named here is logged as "closed".
  void RunEnded(RunEnd how, int window) override {
    Log(std::string("ended ") +
        (how == RunEnd::Stopped        ? "stopped "
         : how == RunEnd::EngineFailed ? "engine "
         : how == RunEnd::TimeUp       ? "time "
                                       : "closed ") +
        std::to_string(window));
  }

  // Returns a copy, so a test can scan the events while the run keeps logging without holding the
  // lock.
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool Saw(const std::string& event) {
    std::lock_guard lock(mutex_);
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }

 private:
  void Log(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // Guards events_ and both engine fields. The test thread polls Events, Saw and EngineFailure
  // while the run calls back, so every access goes through this mutex.
  std::mutex mutex_;
  std::vector<std::string> events_;
  EngineError engineError_ = EngineError::None;
  std::string engineMessage_;
};

// Polls until the condition holds; the deadline only bounds a failing test.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = 20s) {
  // The end time is fixed once, so slow condition checks do not stretch the overall wait.
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    // The deadline is checked only after a false condition, so a condition true at the last poll
    // still counts as success.
    if (std::chrono::steady_clock::now() > end) return false;
    // A 5 ms poll keeps a passing wait short without spinning the processor.
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The first four moves alternate red and black and are played in this order from the opening
// position. kRedPawnMove is used only as a move the game window never gets.
const MoveRecord kRedCannonMove{kRedCannon, 7, 1, 7, 4};
const MoveRecord kBlackHorseMove{kBlackHorse, 0, 1, 2, 2};
const MoveRecord kRedHorseMove{kRedHorse, 9, 7, 7, 6};
const MoveRecord kBlackCannonMove{kBlackCannon, 2, 7, 2, 4};
const MoveRecord kRedPawnMove{kRedPawn, 6, 2, 5, 2};

class RunSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make each test's folder unique, so parallel test processes
    // and earlier tests cannot leave schemes behind in it.
    folder_ = std::filesystem::temp_directory_path() /
              ("pellinor-run-session-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    // Points the data folder at the temporary one, so the schemes saved next, and the ones the run
    // loads by name, live there.
    SetDataFolder(folder_);
    // Every config from Record names the schemes "game" and "live", so both files must exist
    // before any Start. Both hold the fake programs' scheme.
    ASSERT_EQ(SaveScheme("game", test::FakeBoardPrograms::Scheme()), SchemeSaveError::None);
    ASSERT_EQ(SaveScheme("live", test::FakeBoardPrograms::Scheme()), SchemeSaveError::None);
  }
  void TearDown() override {
    // Close runs first, so the run has ended before its data folder is unset and deleted.
    session_.Close();
    SetDataFolder({});
    std::filesystem::remove_all(folder_);
  }

  // Starts the game (or A) and the live (or B) programs and attaches the watchers to them as a
  // pick does.
  void StartPrograms(Orientation liveView = Orientation::RedAtBottom) {
    // The game window is always drawn red at bottom; only the live window's view can be turned.
    game_ = &programs_.Start(Orientation::RedAtBottom, "对局");
    live_ = &programs_.Start(liveView, "直播");
    // Index 0 is the game window (A) and index 1 the live window (B), matching windows[0] and
    // windows[1] in the configs.
    ASSERT_TRUE(session_.Attach(0, game_->window()));
    ASSERT_TRUE(session_.Attach(1, live_->window()));
    // Counted after attaching, so any capture above this number means a run began tracking. The
    // check tests use that to prove a refused Start did nothing.
    capturesBeforeRun_ = system_.CaptureCount();
  }
  // The mode is left at RunConfig's default, which these tests use as record mode. Sides stay
  // unset.
  RunConfig Record(bool ignoreLive = false) const {
    RunConfig config;
    config.windows[0] = {game_->window(), "game"};
    config.windows[1] = {live_->window(), "live"};
    config.ignoreLive = ignoreLive;
    return config;
  }
  // Builds on Record, so windows and schemes are the same. Only the mode and one side per window
  // are added.
  RunConfig Battle(Side a = Side::Red, Side b = Side::Black) const {
    RunConfig config = Record();
    config.mode = RunMode::Battle;
    config.windows[0].side = a;
    config.windows[1].side = b;
    return config;
  }
  // A failed ASSERT here returns only from this helper, so the calling test goes on after the
  // failure is reported.
  void Start(const RunConfig& config) { ASSERT_TRUE(session_.Start(config, listener_).ok()); }
  bool Ended() {
    // True once the session is inactive, or false after WaitUntil's 20 s deadline.
    return WaitUntil([&] { return !session_.IsActive(); });
  }
  // Plays a move in a program and waits until its watcher has followed it.
  void PlayIn(test::FakeBoardProgram& program, int window, const MoveRecord& move) {
    // The count is taken before the move is played, so the wait needs a strictly higher count. A
    // move the watcher never sees fails the assert after the deadline.
    const std::size_t before = session_.watcher(window).MoveCount();
    program.Play(move);
    ASSERT_TRUE(WaitUntil([&] { return session_.watcher(window).MoveCount() > before; }));
  }
  bool Following(int window) {
    return WaitUntil(
        [&] { return session_.watcher(window).Status().state == FollowState::Following; });
  }

  std::filesystem::path folder_;
  FakeWindowSystem system_;
  // Declared after system_, so the window system is built before the programs that draw into it.
  test::FakeBoardPrograms programs_{system_};
  test::FakeBoardProgram* game_ = nullptr;
  test::FakeBoardProgram* live_ = nullptr;
  // The session uses the same fake window system as the programs. TearDown closes it before the
  // members are destroyed, listener_ first, so no callback reaches a destroyed listener.
  RunSession session_{system_};
  RecordingListener listener_;
  int capturesBeforeRun_ = 0;
};

TEST_F(RunSessionTest, RecordModeMirrorsTheGameIntoTheLiveWindow) {
  StartPrograms();
  Start(Record());
  ASSERT_TRUE(Following(0) && Following(1));
  for (const MoveRecord& move : {kRedCannonMove, kBlackHorseMove, kRedHorseMove})
    PlayIn(*game_, 0, move);
  // Clicks reach the live window asynchronously, so the test waits for the positions to match
  // before stopping the run.
  ASSERT_TRUE(WaitUntil([&] { return live_->position() == game_->position(); }));
  session_.Stop();
  ASSERT_TRUE(Ended());

  EXPECT_EQ(live_->clickedMoves(),
            (std::vector<MoveRecord>{kRedCannonMove, kBlackHorseMove, kRedHorseMove}));
  // The run leaves no thread behind, and the game window's moves for saving.
  EXPECT_FALSE(session_.watcher(0).IsTracking());
  EXPECT_FALSE(session_.watcher(1).IsTracking());
  EXPECT_EQ(session_.watcher(0).Game().moves,
            (std::vector<MoveRecord>{kRedCannonMove, kBlackHorseMove, kRedHorseMove}));
  // A record run sets no side filter, so the game watcher follows both sides' moves.
  EXPECT_EQ(session_.watcher(0).sideFilter(), Side::None);
  const std::vector<std::string> events = listener_.Events();
  for (const char* event : {"state 0 1", "state 1 1", "move 0 0", "move 0 1", "move 0 2"})
    EXPECT_TRUE(listener_.Saw(event)) << event;
  // Exactly three clicks: one per game move, with none repeated.
  EXPECT_EQ(std::count(events.begin(), events.end(), "click 1"), 3);
  // A stopped run ends last and names no window.
  EXPECT_EQ(events.back(), "ended stopped -1");
}

TEST_F(RunSessionTest, RecordModeClicksATurnedLiveWindowTurned) {
  StartPrograms(Orientation::RedAtTop);
  Start(Record());
  ASSERT_TRUE(Following(0) && Following(1));
  PlayIn(*game_, 0, kRedCannonMove);
  PlayIn(*game_, 0, kBlackHorseMove);
  ASSERT_TRUE(WaitUntil([&] { return live_->position() == game_->position(); }));
  session_.Close();
  // The live watcher keeps the turned orientation, and the clicks still match the game's moves one
  // for one.
  EXPECT_EQ(session_.watcher(1).Status().orientation, Orientation::RedAtTop);
  EXPECT_EQ(live_->clickedMoves(), (std::vector<MoveRecord>{kRedCannonMove, kBlackHorseMove}));
}

TEST_F(RunSessionTest, RecordModeNeverClicksALiveWindowThatShowsAnotherGameAndSaysSo) {
  StartPrograms();
  Start(Record());
  ASSERT_TRUE(Following(0) && Following(1));
  // This move exists only in the live window, so its position no longer matches the game's and
  // relaying must not start.
  PlayIn(*live_, 1, kRedPawnMove);  // someone plays in the live window
  PlayIn(*game_, 0, kRedCannonMove);
  PlayIn(*game_, 0, kBlackHorseMove);
  // The relay reports that it is waiting for the position instead of clicking.
  EXPECT_TRUE(WaitUntil([&] { return listener_.Saw("wait 1 position"); }));
  session_.Close();
  EXPECT_TRUE(live_->clickedMoves().empty());
  // Not a single message reached any window, so nothing was clicked in the diverged live window.
  EXPECT_TRUE(system_.SentMessages().empty());
}

TEST_F(RunSessionTest, RecordModeIgnoringTheLiveWindowOnlyRecords) {
  StartPrograms();
  RunConfig config = Record(true);
  // Clearing window 1 checks that an ignored live window needs neither a handle nor a scheme.
  config.windows[1] = {};
  Start(config);
  ASSERT_TRUE(Following(0));
  PlayIn(*game_, 0, kRedCannonMove);
  PlayIn(*game_, 0, kBlackHorseMove);
  session_.Close();

  EXPECT_TRUE(system_.SentMessages().empty());
  // The live watcher never started tracking, and no message was sent anywhere.
  EXPECT_FALSE(session_.watcher(1).IsTracking());
  EXPECT_EQ(session_.watcher(0).Game().moves,
            (std::vector<MoveRecord>{kRedCannonMove, kBlackHorseMove}));
  EXPECT_EQ(listener_.Events().back(), "ended stopped -1");
}

// The checks that refuse a run before any tracking starts.
struct CheckCase {
  const char* name;
  std::function<void(RunConfig&)> change;
  // The problem Start must report, with window being the index of the config slot blamed for it.
  RunProblem problem;
  int window;
};

class RunSessionCheckTest : public RunSessionTest,
                            public ::testing::WithParamInterface<CheckCase> {};

// Each case starts from a valid record config and changes one thing, so the reported problem comes
// from that change alone.
TEST_P(RunSessionCheckTest, RefusesTheRunAndChangesNothing) {
  const CheckCase& c = GetParam();
  StartPrograms();
  RunConfig config = Record();
  c.change(config);
  const RunCheck check = session_.Start(config, listener_);
  EXPECT_EQ(check.problem, c.problem);
  EXPECT_EQ(check.window, c.window);
  EXPECT_FALSE(session_.IsActive());
  // An unchanged capture count shows that no watcher began tracking.
  EXPECT_EQ(system_.CaptureCount(), capturesBeforeRun_) << "tracking started";
  // A refused run calls no listener method, not even RunEnded.
  EXPECT_TRUE(listener_.Events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RunSessionCheckTest,
    ::testing::Values(CheckCase{"RecordNoGameWindow", [](RunConfig& c) { c.windows[0].window = 0; },
                                RunProblem::NoWindow, 0},
                      CheckCase{"RecordNoLiveWindow", [](RunConfig& c) { c.windows[1].window = 0; },
                                RunProblem::NoWindow, 1},
                      CheckCase{"RecordNoGameWindowWhileIgnoringTheLive",
                                [](RunConfig& c) {
                                  // Even when the live window is ignored, the missing game window
                                  // is reported against index 0.
                                  c.windows = {};
                                  c.ignoreLive = true;
                                },
                                RunProblem::NoWindow, 0},
                      CheckCase{"RecordEmptyGameScheme",
                                [](RunConfig& c) { c.windows[0].scheme = ""; },
                                RunProblem::NoScheme, 0},
                      CheckCase{"RecordEmptyLiveScheme",
                                [](RunConfig& c) { c.windows[1].scheme = ""; },
                                RunProblem::NoScheme, 1},
                      CheckCase{"BattleNoWindowB",
                                [](RunConfig& c) {
                                  c.mode = RunMode::Battle;
                                  c.windows[1].window = 0;
                                },
                                RunProblem::NoWindow, 1},
                      CheckCase{"BattleSchemeWithoutFile",
                                [](RunConfig& c) {
                                  c.mode = RunMode::Battle;
                                  // A scheme name with no saved file is refused as unknown, not as
                                  // missing.
                                  c.windows[0].scheme = "typed by hand";
                                },
                                RunProblem::UnknownScheme, 0},
                      CheckCase{"BattlePathAsScheme",
                                [](RunConfig& c) {
                                  c.mode = RunMode::Battle;
                                  // A name with a path part is refused as unknown, even though a
                                  // file named "live" exists.
                                  c.windows[1].scheme = "../live";
                                },
                                RunProblem::UnknownScheme, 1},
                      CheckCase{"BattleWithoutSide",
                                [](RunConfig& c) {
                                  c.mode = RunMode::Battle;
                                  // Record leaves both sides unset. Setting only A's side leaves B
                                  // without one, so B is blamed.
                                  c.windows[0].side = Side::Red;
                                },
                                RunProblem::NoSide, 1},
                      CheckCase{"BattleSameSides",
                                [](RunConfig& c) {
                                  c.mode = RunMode::Battle;
                                  // With both sides set to red, the clash is reported against
                                  // window B.
                                  c.windows[0].side = c.windows[1].side = Side::Red;
                                },
                                RunProblem::SameSides, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged scheme file is named, and nothing is tracked.
TEST_F(RunSessionTest, ADamagedSchemeFileIsNamed) {
  // A file that became short since it was listed, and one with a template word no pixel has.
  std::ofstream(folder_ / "short", std::ios::binary) << std::string(kSchemeFileBytes - 1, 'x');
  // A copy of the valid scheme with one template word changed. The file keeps the full size and
  // only its contents are wrong.
  RecognitionScheme wrong = test::FakeBoardPrograms::Scheme();
  wrong.templates[3][0] = 0xFFFF0000;
  std::ofstream(folder_ / "wrong", std::ios::binary)
      .write(reinterpret_cast<const char*>(&wrong), sizeof wrong);
  StartPrograms();
  // One session is reused for both starts. This works because each refused Start leaves it
  // inactive.
  for (const auto& [window, name] : {std::pair{0, "short"}, std::pair{1, "wrong"}}) {
    RunConfig config = Record();
    config.windows[window].scheme = name;
    const RunCheck check = session_.Start(config, listener_);
    EXPECT_EQ(check.problem, RunProblem::SchemeDamaged) << name;
    EXPECT_EQ(check.window, window);
    // The check names the full path of the damaged file, not just the scheme name.
    EXPECT_EQ(check.schemeFile, folder_ / name);
  }
  EXPECT_EQ(system_.CaptureCount(), capturesBeforeRun_) << "tracking started";
}

TEST_F(RunSessionTest, AWindowThatClosedBeforeTheStartIsForgotten) {
  StartPrograms();
  // The live window is gone before Start, so the check finds no window for index 1.
  system_.RemoveWindow(live_->window());
  EXPECT_EQ(session_.Start(Record(), listener_).problem, RunProblem::NoWindow);
  // The refused start clears both the watcher's window and its board window to 0.
  EXPECT_EQ(session_.watcher(1).window(), 0u);
  EXPECT_EQ(session_.watcher(1).boardWindow(), 0u);
}

TEST_F(RunSessionTest, RecordModeEndsWhenTheGameWindowCloses) {
  StartPrograms();
  Start(Record());
  ASSERT_TRUE(Following(0));
  system_.RemoveWindow(game_->window());
  ASSERT_TRUE(Ended());
  // Closing the game window ends a record run and names window 0.
  EXPECT_EQ(listener_.Events().back(), "ended closed 0");
  EXPECT_EQ(session_.watcher(0).window(), 0u);
  EXPECT_FALSE(session_.watcher(0).IsTracking());
  // The live watcher stops too, although its own window is still open.
  EXPECT_FALSE(session_.watcher(1).IsTracking());
}

// A plays red (its engine moves red), B plays black: each side's moves are clicked into the other.
TEST_F(RunSessionTest, BattleModeRelaysTheChosenSidesBothWays) {
  StartPrograms();
  Start(Battle(Side::Red, Side::Black));
  ASSERT_TRUE(Following(0) && Following(1));
  const std::vector<MoveRecord> game = {kRedCannonMove, kBlackHorseMove, kRedHorseMove,
                                        kBlackCannonMove};
  for (std::size_t i = 0; i < game.size(); ++i) {
    // Even plies are played in A (red) and odd plies in B (black).
    test::FakeBoardProgram& mover = i % 2 == 0 ? *game_ : *live_;
    PlayIn(mover, i % 2 == 0 ? 0 : 1, game[i]);
    // Waiting for the positions to match before the next ply makes each move reach the other
    // window first, so the next mover plays on a synced board.
    ASSERT_TRUE(WaitUntil([&] { return live_->position() == game_->position(); }))
        << "ply " << i << "; A followed " << session_.watcher(0).MoveCount() << ", B followed "
        << session_.watcher(1).MoveCount() << "; clicked into A " << game_->clickedMoves().size()
        << ", into B " << live_->clickedMoves().size();
  }
  session_.Close();

  // Only red moves are clicked into B and only black moves into A, because each window's side
  // filter passes only its own side's moves.
  EXPECT_EQ(live_->clickedMoves(), (std::vector<MoveRecord>{kRedCannonMove, kRedHorseMove}));
  EXPECT_EQ(game_->clickedMoves(), (std::vector<MoveRecord>{kBlackHorseMove, kBlackCannonMove}));
  EXPECT_EQ(session_.watcher(0).sideFilter(), Side::Red);
  EXPECT_EQ(session_.watcher(1).sideFilter(), Side::Black);
}

TEST_F(RunSessionTest, BattleModeEndsAndStopsBothWatchersWhenWindowBCloses) {
  StartPrograms();
  Start(Battle());
  ASSERT_TRUE(Following(1));
  system_.RemoveWindow(live_->window());
  ASSERT_TRUE(Ended());
  EXPECT_EQ(listener_.Events().back(), "ended closed 1");
  for (int window : {0, 1}) EXPECT_FALSE(session_.watcher(window).IsTracking());
  // Only the closed window is forgotten. A's watcher stops but keeps its window.
  EXPECT_EQ(session_.watcher(0).window(), game_->window());
}

TEST_F(RunSessionTest, ANewRunStartsAfreshAndARunIsNotStartedTwice) {
  StartPrograms();
  Start(Record(true));
  // A second Start while the run is active is refused as Busy, and the running session continues.
  EXPECT_EQ(session_.Start(Record(true), listener_).problem, RunProblem::Busy);
  ASSERT_TRUE(Following(0));
  PlayIn(*game_, 0, kRedCannonMove);
  session_.Stop();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(session_.watcher(0).MoveCount(), 1u);
  // A new run clears the game followed before and resets the output cursor.
  Start(Record(true));
  EXPECT_EQ(session_.watcher(0).outputCursor(), 0u);
  EXPECT_EQ(session_.watcher(0).MoveCount(), 0u);
  session_.Close();
  const std::vector<std::string> events = listener_.Events();
  // Each of the two runs ended by Stop or Close logs its own end.
  EXPECT_EQ(std::count(events.begin(), events.end(), "ended stopped -1"), 2);
}

std::string TestEnginePath() {
  // std::u8string holds char8_t in C++20, so the UTF-8 bytes are copied into a std::string one by
  // one.
  const std::u8string path = (ExecutableDir() / "test-engine").u8string();
  return std::string(path.begin(), path.end());
}

// An engine plays red in the game window: its moves are clicked there, each legal, each after the
// window's own (black) move.
TEST_F(RunSessionTest, PlayModeClicksTheEnginesMovesIntoTheWindow) {
  StartPrograms();
  RunConfig config = Record(true);
  config.mode = RunMode::Play;
  config.windows[1] = {};
  config.engine.path = TestEnginePath();
  config.engine.limits.moveTime = std::chrono::milliseconds(100);
  config.engineSide = Side::Red;
  Start(config);
  // Red moves first. After the engine's reply-th move the game holds 2 * reply - 1 moves: 1, then
  // 3, then 5.
  for (std::size_t reply = 1; reply <= 3; ++reply) {
    ASSERT_TRUE(WaitUntil([&] { return game_->clickedMoves().size() == reply; }))
        << "no engine move " << reply;
    ASSERT_TRUE(WaitUntil([&] { return session_.watcher(0).MoveCount() == 2 * reply - 1; }));
    // Black answers with the first legal move from the window's current position.
    const std::vector<MoveRecord> black = LegalMoves(game_->position());
    ASSERT_FALSE(black.empty());
    PlayIn(*game_, 0, black.front());
  }
  session_.Close();
  const std::vector<MoveRecord> played = session_.watcher(0).Game().moves;
  // At least three red and three black moves. The engine may also have answered the last black
  // move before Close.
  ASSERT_GE(played.size(), 6u);
  GamePosition position;
  // The moves are replayed from the opening position. Each must be legal and red must be at every
  // even index.
  for (std::size_t i = 0; i < played.size(); ++i) {
    EXPECT_TRUE(IsLegalMove(position, played[i])) << i;
    EXPECT_EQ(PieceSide(played[i].piece), i % 2 == 0 ? Side::Red : Side::Black) << i;
    position = ApplyMove(position, played[i]);
  }
  EXPECT_EQ(listener_.Events().back(), "ended stopped -1");
}

// Each way the engine can fail ends the play run with its own error and message, and keeps the
// game played so far.
TEST_F(RunSessionTest, PlayModeEndsWithItsOwnMessageForEachEngineFailure) {
  StartPrograms();
  struct Case {
    std::vector<std::string> arguments;
    std::chrono::milliseconds handshakeTime;
    std::size_t plies;  // played before the engine fails
    EngineError error;
  };
  const std::vector<Case> cases = {
      {{"--no-ucciok"}, 1500ms, 0, EngineError::NoHandshake},
      {{"--slow-start", "3000"}, 1000ms, 0, EngineError::NoHandshake},
      {{"--nobestmove"}, 5s, 0, EngineError::NoMove},
      {{"--illegal-move"}, 5s, 0, EngineError::IllegalMove},
      {{"--crash-at", "2"}, 5s, 2, EngineError::Died},  // last: it leaves a game behind
  };
  std::set<std::string> messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    RunConfig config = Record(true);
    config.mode = RunMode::Play;
    config.windows[1] = {};
    config.engine.path = TestEnginePath();
    config.engine.arguments = c.arguments;
    config.engine.protocol = EngineProtocol::Ucci;
    config.engine.handshakeTime = c.handshakeTime;
    config.engine.limits.moveTime = 100ms;
    config.engineSide = Side::Red;
    Start(config);
    // For the crash case, the test waits for the engine's first move and answers it, so the engine
    // dies on the second ply and the kept game has two moves.
    if (c.plies > 0) {
      ASSERT_TRUE(WaitUntil([&] { return session_.watcher(0).MoveCount() == 1; }));
      PlayIn(*game_, 0, LegalMoves(game_->position()).front());
    }
    ASSERT_TRUE(Ended());
    EXPECT_EQ(listener_.Events().back(), "ended engine -1");
    const auto [error, message] = listener_.EngineFailure();
    EXPECT_EQ(error, c.error) << message;
    // Each failure must produce a message no earlier case produced.
    EXPECT_TRUE(messages.insert(message).second) << "repeated message: " << message;
    EXPECT_EQ(session_.watcher(0).Game().moves.size(), c.plies);
  }
}

// On a clock, the engine is given both sides' time, and the side whose time runs out ends the
// run, the game kept: the window that does not answer, or the engine that thinks too long.
TEST_F(RunSessionTest, PlayModeOnAClockEndsWhenASideRunsOutOfTime) {
  StartPrograms();
  struct Case {
    std::vector<std::string> arguments;
    std::size_t plies;  // in the game kept
    const char* event;
  };
  const std::vector<Case> cases = {
      {{"--think", "1200"}, 0, "time up red engine"},
      {{}, 1, "time up black window"},  // last: it leaves a move behind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    RunConfig config = Record(true);
    config.mode = RunMode::Play;
    config.windows[1] = {};
    config.engine.path = TestEnginePath();
    config.engine.arguments = c.arguments;
    config.engine.limits.moveTime = 5s;  // not used on a clock
    config.engineSide = Side::Red;
    // The run checks the first value: {0ms, 3s} below is refused with NoClockTime.
    config.clock = ClockSettings{600ms, 0ms};
    const auto started = std::chrono::steady_clock::now();
    Start(config);
    ASSERT_TRUE(Ended());
    EXPECT_TRUE(listener_.Saw(c.event));
    EXPECT_EQ(listener_.Events().back(), "ended time -1");
    EXPECT_EQ(session_.watcher(0).Game().moves.size(), c.plies);
    // A side can run out only after its 600 ms have passed, so each run lasts at least that long.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms);
  }
  RunConfig noTime = Record(true);
  noTime.mode = RunMode::Play;
  noTime.engine.path = TestEnginePath();
  noTime.engineSide = Side::Red;
  noTime.clock = ClockSettings{0ms, 3s};
  // A clock with no time is refused before anything starts.
  EXPECT_EQ(session_.Start(noTime, listener_).problem, RunProblem::NoClockTime);
}

// Any run may have an engine evaluate the game window's position after each move.
TEST_F(RunSessionTest, AnAnalysisEngineEvaluatesEachPositionFollowed) {
  StartPrograms();
  RunConfig config = Record(true);
  config.analysis = EngineConfig{};
  config.analysis->path = TestEnginePath();
  config.analysis->limits.moveTime = std::chrono::milliseconds(50);
  Start(config);
  ASSERT_TRUE(Following(0));
  // Game 0 at zero plies: the opening position is evaluated before any move is played.
  EXPECT_TRUE(WaitUntil([&] { return listener_.Saw("analysed 0 0"); }));
  PlayIn(*game_, 0, kRedCannonMove);
  EXPECT_TRUE(WaitUntil([&] { return listener_.Saw("analysed 0 1"); }));
  PlayIn(*game_, 0, kBlackHorseMove);
  EXPECT_TRUE(WaitUntil([&] { return listener_.Saw("analysed 0 2"); }));
  session_.Close();
  // No evaluation reported an error message.
  EXPECT_FALSE(listener_.Saw("analysis failed"));
  EXPECT_EQ(listener_.Events().back(), "ended stopped -1");
}

TEST_F(RunSessionTest, PlayModeEndsWhenTheEngineCannotStart) {
  StartPrograms();
  RunConfig config = Record(true);
  config.mode = RunMode::Play;
  config.engine.path = TestEnginePath() + "-missing";
  config.engineSide = Side::Black;
  RunConfig noEngine = config;
  // An empty engine path is refused at the check with NoEngine.
  noEngine.engine.path.clear();
  EXPECT_EQ(session_.Start(noEngine, listener_).problem, RunProblem::NoEngine);
  // A path to a missing file passes the check, then ends the started run as an engine failure.
  Start(config);
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(listener_.Saw("engine failed"));
  EXPECT_EQ(listener_.Events().back(), "ended engine -1");
  // The engine failure also stops the game watcher.
  EXPECT_FALSE(session_.watcher(0).IsTracking());
}

}  // namespace
}  // namespace pellinor
