// The record and battle drivers with the fake backend, fake board programs and a fake dialog: their
// messages, their checks before any tracking starts, what they click and what they refuse to
// click, Stop and windows that close during a run.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/recognition_scheme.h"
#include "following/board_watcher.h"
#include "modes/run_modes.h"
#include "platform/paths.h"
#include "rules/legal_moves.h"
#include "tests/support/fake_board_program.h"
#include "tests/support/fake_window_system.h"

namespace pellinor {
namespace {

using namespace std::chrono_literals;

struct Message {
  std::string text;
  std::string caption;
  bool operator==(const Message&) const = default;
};

// The dialog as a driver sees it, with a log of what the run did in order: "pause <ms>" for every
// wait and "click <window>" for every mouse message.
class FakeControls : public RunControls {
 public:
  std::map<SchemeBox, std::string> schemeNames;
  std::map<int, FollowState> states;  // the last state reported per window
  std::map<SideBox, int> sideIndexes;
  bool ignoreLiveWindow = false;
  // Runs on the driver's thread at every pause, with the number of pauses so far.
  std::function<void(int)> onPause;

  std::string SchemeName(SchemeBox box) override { return schemeNames[box]; }
  int SideIndex(SideBox box) override {
    auto it = sideIndexes.find(box);
    return it == sideIndexes.end() ? -1 : it->second;
  }
  bool IgnoreLiveWindow() override { return ignoreLiveWindow; }
  void FollowStateChanged(int window, const FollowStatus& status) override {
    std::lock_guard lock(mutex_);
    states[window] = status.state;
  }
  std::optional<FollowState> StateOf(int window) {
    std::lock_guard lock(mutex_);
    auto it = states.find(window);
    return it == states.end() ? std::nullopt : std::optional(it->second);
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, caption});
  }
  void Pause(std::chrono::milliseconds duration) override {
    int count;
    {
      std::lock_guard lock(mutex_);
      events_.push_back("pause " + std::to_string(duration.count()));
      count = ++pauses_;
    }
    changed_.notify_all();
    if (onPause) onPause(count);
    // Long enough for the watchers' threads to notice a closed window, short enough to keep the
    // tests quick.
    std::this_thread::sleep_for(5ms);
  }

  void Log(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<Message> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void WaitForPauses(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pauses_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  std::vector<std::string> events_;
  int pauses_ = 0;
};

// Polls until the condition holds; the deadline only bounds a failing test.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

const MoveRecord kRedCannonMove{kRedCannon, 7, 1, 7, 4};
const MoveRecord kBlackHorseMove{kBlackHorse, 0, 1, 2, 2};
const MoveRecord kRedHorseMove{kRedHorse, 9, 7, 7, 6};
const MoveRecord kBlackCannonMove{kBlackCannon, 2, 7, 2, 4};
const MoveRecord kRedPawnMove{kRedPawn, 6, 2, 5, 2};

class RunModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("pellinor-run-modes-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    SetDataFolder(folder_);
    ASSERT_EQ(SaveScheme("game", test::FakeBoardPrograms::Scheme()), SchemeSaveError::None);
    ASSERT_EQ(SaveScheme("live", test::FakeBoardPrograms::Scheme()), SchemeSaveError::None);
    controls_.schemeNames = {{SchemeBox::kGameWindow, "game"},
                             {SchemeBox::kLiveWindow, "live"},
                             {SchemeBox::kWindowA, "game"},
                             {SchemeBox::kWindowB, "live"}};
  }
  void TearDown() override {
    StopRun(running_, first_, second_);
    if (run_.joinable()) run_.join();
    first_.StopTracking();
    second_.StopTracking();
    SetDataFolder({});
    std::filesystem::remove_all(folder_);
  }

  // Starts the game (or A) and the live (or B) programs and attaches the watchers to them as a
  // pick does.
  void StartPrograms(Orientation liveView = Orientation::RedAtBottom) {
    game_ = &programs_.Start(Orientation::RedAtBottom, "对局");
    live_ = &programs_.Start(liveView, "直播");
    ASSERT_EQ(first_.AttachWindow(game_->window()), 0);
    ASSERT_EQ(second_.AttachWindow(live_->window()), 0);
    capturesBeforeRun_ = system_.CaptureCount();
  }
  void Run(void (*driver)(const RunContext&)) {
    running_ = true;
    driver(RunContext{running_, first_, second_, controls_});
  }
  void RunInBackground(void (*driver)(const RunContext&)) {
    running_ = true;
    run_ = std::thread([this, driver] {
      driver(RunContext{running_, first_, second_, controls_});
    });
  }
  void StopAndWait() {
    StopRun(running_, first_, second_);
    run_.join();
  }
  // Plays a move in a program and waits until its watcher has followed it.
  void PlayIn(test::FakeBoardProgram& program, BoardWatcher& watcher, const MoveRecord& move) {
    const std::size_t before = watcher.MoveCount();
    program.Play(move);
    ASSERT_TRUE(WaitUntil([&] { return watcher.MoveCount() > before; }));
  }
  bool Following(const BoardWatcher& watcher) {
    return WaitUntil([&] { return watcher.Status().state == FollowState::Following; });
  }

  std::filesystem::path folder_;
  FakeWindowSystem system_;
  test::FakeBoardPrograms programs_{system_};
  test::FakeBoardProgram* game_ = nullptr;
  test::FakeBoardProgram* live_ = nullptr;
  BoardWatcher first_{system_};
  BoardWatcher second_{system_};
  std::atomic<bool> running_{false};
  FakeControls controls_;
  std::thread run_;
  int capturesBeforeRun_ = 0;
};

const Message kChooseWindow{kChooseWindowText, kErrorCaption};
const Message kChooseScheme{kChooseSchemeText, kErrorCaption};
const Message kRecordEnded{kRecordEndedText, kNoticeCaption};
const Message kBattleEnded{kBattleEndedText, kNoticeCaption};

TEST_F(RunModesTest, RecordModeMirrorsTheGameIntoTheLiveWindow) {
  StartPrograms();
  RunInBackground(RunRecordMode);
  ASSERT_TRUE(Following(first_) && Following(second_));
  for (const MoveRecord& move : {kRedCannonMove, kBlackHorseMove, kRedHorseMove})
    PlayIn(*game_, first_, move);
  ASSERT_TRUE(WaitUntil([&] { return live_->position() == game_->position(); }));
  StopAndWait();

  EXPECT_EQ(controls_.Messages(), std::vector<Message>{kRecordEnded});
  EXPECT_EQ(live_->clickedMoves(),
            (std::vector<MoveRecord>{kRedCannonMove, kBlackHorseMove, kRedHorseMove}));
  EXPECT_EQ(controls_.StateOf(0), FollowState::Following);
  // The run leaves no thread behind, and the game window's moves for Save.
  EXPECT_FALSE(first_.IsTracking());
  EXPECT_FALSE(second_.IsTracking());
  EXPECT_EQ(first_.Game().moves,
            (std::vector<MoveRecord>{kRedCannonMove, kBlackHorseMove, kRedHorseMove}));
  EXPECT_EQ(first_.sideFilter(), Side::None);
}

TEST_F(RunModesTest, RecordModeClicksATurnedLiveWindowTurned) {
  StartPrograms(Orientation::RedAtTop);
  RunInBackground(RunRecordMode);
  ASSERT_TRUE(Following(first_) && Following(second_));
  PlayIn(*game_, first_, kRedCannonMove);
  PlayIn(*game_, first_, kBlackHorseMove);
  ASSERT_TRUE(WaitUntil([&] { return live_->position() == game_->position(); }));
  StopAndWait();
  EXPECT_EQ(second_.Status().orientation, Orientation::RedAtTop);
  EXPECT_EQ(live_->clickedMoves(), (std::vector<MoveRecord>{kRedCannonMove, kBlackHorseMove}));
}

TEST_F(RunModesTest, RecordModeNeverClicksALiveWindowThatShowsAnotherGame) {
  StartPrograms();
  RunInBackground(RunRecordMode);
  ASSERT_TRUE(Following(first_) && Following(second_));
  PlayIn(*live_, second_, kRedPawnMove);  // someone plays in the live window
  PlayIn(*game_, first_, kRedCannonMove);
  PlayIn(*game_, first_, kBlackHorseMove);
  std::this_thread::sleep_for(300ms);
  StopAndWait();
  EXPECT_TRUE(live_->clickedMoves().empty());
  EXPECT_TRUE(system_.SentMessages().empty());
}

TEST_F(RunModesTest, RecordModeIgnoringTheLiveWindowOnlyRecords) {
  StartPrograms();
  controls_.ignoreLiveWindow = true;
  controls_.schemeNames[SchemeBox::kLiveWindow] = "";
  RunInBackground(RunRecordMode);
  ASSERT_TRUE(Following(first_));
  PlayIn(*game_, first_, kRedCannonMove);
  PlayIn(*game_, first_, kBlackHorseMove);
  StopAndWait();

  EXPECT_EQ(controls_.Messages(), std::vector<Message>{kRecordEnded});
  EXPECT_TRUE(system_.SentMessages().empty());
  EXPECT_FALSE(second_.IsTracking());
  EXPECT_EQ(first_.Game().moves, (std::vector<MoveRecord>{kRedCannonMove, kBlackHorseMove}));
}

TEST_F(RunModesTest, StopFromTheDialogThreadEndsARunWithinOnePause) {
  StartPrograms();
  RunInBackground(RunRecordMode);
  controls_.WaitForPauses(2);
  const std::size_t pauses = controls_.Events().size();
  StopAndWait();
  EXPECT_EQ(controls_.Messages(), std::vector<Message>{kRecordEnded});
  EXPECT_LE(controls_.Events().size(), pauses + 1);
}

// The checks that end a run before any tracking starts.
struct EarlyEndCase {
  const char* name;
  bool battle;
  bool attachFirst;
  bool attachSecond;
  bool ignore;
  std::map<SchemeBox, std::string> schemes;  // overrides
  Message message;
};

class RunModesEarlyEndTest : public RunModesTest,
                             public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(RunModesEarlyEndTest, EndsWithItsMessageBeforeTracking) {
  const EarlyEndCase& c = GetParam();
  StartPrograms();
  if (!c.attachFirst) first_.Detach();
  if (!c.attachSecond) second_.Detach();
  controls_.ignoreLiveWindow = c.ignore;
  for (const auto& [box, name] : c.schemes) controls_.schemeNames[box] = name;
  Run(c.battle ? RunBattleMode : RunRecordMode);

  EXPECT_EQ(controls_.Messages(), std::vector<Message>{c.message});
  EXPECT_EQ(system_.CaptureCount(), capturesBeforeRun_) << "tracking started";
  EXPECT_TRUE(controls_.Events().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RunModesEarlyEndTest,
    ::testing::Values(
        EarlyEndCase{"RecordNoGameWindow", false, false, true, false, {}, kChooseWindow},
        EarlyEndCase{"RecordNoLiveWindow", false, true, false, false, {}, kChooseWindow},
        EarlyEndCase{
            "RecordNoLiveWindowEvenWhenIgnored", false, false, false, true, {}, kChooseWindow},
        EarlyEndCase{"RecordEmptyGameScheme",
                     false,
                     true,
                     true,
                     false,
                     {{SchemeBox::kGameWindow, ""}},
                     kChooseScheme},
        EarlyEndCase{"RecordEmptyLiveScheme",
                     false,
                     true,
                     true,
                     false,
                     {{SchemeBox::kLiveWindow, ""}},
                     kChooseScheme},
        EarlyEndCase{"BattleNoWindowA", true, false, true, false, {}, kChooseWindow},
        EarlyEndCase{"BattleNoWindowB", true, true, false, false, {}, kChooseWindow},
        EarlyEndCase{"BattleTypedSchemeWithoutFile",
                     true,
                     true,
                     true,
                     false,
                     {{SchemeBox::kWindowA, "typed by hand"}},
                     kChooseScheme},
        EarlyEndCase{"BattleEmptySchemeB",
                     true,
                     true,
                     true,
                     false,
                     {{SchemeBox::kWindowB, ""}},
                     kChooseScheme},
        EarlyEndCase{"BattlePathAsScheme",
                     true,
                     true,
                     true,
                     false,
                     {{SchemeBox::kWindowB, "../live"}},
                     kChooseScheme}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged scheme file is named in the message, and nothing is tracked.
TEST_F(RunModesTest, ADamagedSchemeFileIsNamed) {
  // A file that became short since it was listed, and one with a template word no pixel has.
  std::ofstream(folder_ / "short", std::ios::binary) << std::string(kSchemeFileBytes - 1, 'x');
  RecognitionScheme wrong = test::FakeBoardPrograms::Scheme();
  wrong.templates[3][0] = 0xFFFF0000;
  std::ofstream(folder_ / "wrong", std::ios::binary)
      .write(reinterpret_cast<const char*>(&wrong), sizeof wrong);
  StartPrograms();
  const std::pair<SchemeBox, const char*> cases[] = {{SchemeBox::kGameWindow, "short"},
                                                     {SchemeBox::kLiveWindow, "wrong"},
                                                     {SchemeBox::kWindowB, "wrong"}};
  for (const auto& [box, name] : cases) {
    const auto names = controls_.schemeNames;
    controls_.schemeNames[box] = name;
    Run(box == SchemeBox::kWindowB ? RunBattleMode : RunRecordMode);
    controls_.schemeNames = names;
    const std::u8string path = (folder_ / name).u8string();
    EXPECT_EQ(controls_.Messages().back(),
              (Message{kSchemeDamagedText + std::string(path.begin(), path.end()), kErrorCaption}))
        << name;
  }
  EXPECT_EQ(controls_.Messages().size(), 3u);
  EXPECT_EQ(system_.CaptureCount(), capturesBeforeRun_) << "tracking started";
}

TEST_F(RunModesTest, RecordModeClearsTheHandlesOfAClosedWindowAtStart) {
  StartPrograms();
  system_.RemoveWindow(live_->window());
  Run(RunRecordMode);
  EXPECT_EQ(controls_.Messages(), std::vector<Message>{kChooseWindow});
  EXPECT_EQ(second_.window(), 0u);
  EXPECT_EQ(second_.boardWindow(), 0u);
}

TEST_F(RunModesTest, RecordModeEndsWhenTheGameWindowCloses) {
  StartPrograms();
  controls_.onPause = [this](int pauses) {
    if (pauses == 1) system_.RemoveWindow(game_->window());
  };
  Run(RunRecordMode);
  EXPECT_EQ(controls_.Messages(), std::vector<Message>{kRecordEnded});
  EXPECT_TRUE(running_) << "the driver never clears the run flag";
  EXPECT_EQ(first_.window(), 0u);
  EXPECT_FALSE(first_.IsTracking());
  EXPECT_FALSE(second_.IsTracking());
}

// A plays red (its engine moves red), B plays black: each side's moves are clicked into the other.
TEST_F(RunModesTest, BattleModeRelaysTheChosenSidesBothWays) {
  StartPrograms();
  controls_.sideIndexes = {{SideBox::kWindowA, 0}, {SideBox::kWindowB, 1}};
  RunInBackground(RunBattleMode);
  ASSERT_TRUE(Following(first_) && Following(second_));
  const std::vector<MoveRecord> game = {kRedCannonMove, kBlackHorseMove, kRedHorseMove,
                                        kBlackCannonMove};
  for (std::size_t i = 0; i < game.size(); ++i) {
    test::FakeBoardProgram& mover = i % 2 == 0 ? *game_ : *live_;
    BoardWatcher& watcher = i % 2 == 0 ? first_ : second_;
    PlayIn(mover, watcher, game[i]);
    ASSERT_TRUE(WaitUntil([&] { return live_->position() == game_->position(); }))
        << "ply " << i << "; A followed " << first_.MoveCount() << " moves, state "
        << static_cast<int>(first_.Status().state) << ", cursor " << first_.outputCursor()
        << "; B followed " << second_.MoveCount() << " moves, state "
        << static_cast<int>(second_.Status().state) << ", cursor " << second_.outputCursor()
        << "; clicked into A " << game_->clickedMoves().size() << ", into B "
        << live_->clickedMoves().size();
  }
  StopAndWait();

  EXPECT_EQ(controls_.Messages(), std::vector<Message>{kBattleEnded});
  EXPECT_EQ(live_->clickedMoves(), (std::vector<MoveRecord>{kRedCannonMove, kRedHorseMove}));
  EXPECT_EQ(game_->clickedMoves(), (std::vector<MoveRecord>{kBlackHorseMove, kBlackCannonMove}));
  EXPECT_EQ(first_.sideFilter(), Side::Red);
  EXPECT_EQ(second_.sideFilter(), Side::Black);
}

TEST_F(RunModesTest, BattleModeReadsASideBoxWithoutSelectionAsBlack) {
  StartPrograms();
  controls_.sideIndexes = {{SideBox::kWindowA, -1}, {SideBox::kWindowB, 0}};
  controls_.onPause = [this](int pauses) {
    if (pauses >= 1) StopRun(running_, first_, second_);
  };
  Run(RunBattleMode);
  EXPECT_EQ(first_.sideFilter(), Side::Black);
  EXPECT_EQ(second_.sideFilter(), Side::Red);
}

TEST_F(RunModesTest, BattleModeEndsAndStopsBothWatchersWhenWindowBCloses) {
  StartPrograms();
  controls_.sideIndexes = {{SideBox::kWindowA, 0}, {SideBox::kWindowB, 1}};
  controls_.onPause = [this](int pauses) {
    if (pauses == 1) system_.RemoveWindow(live_->window());
  };
  Run(RunBattleMode);
  EXPECT_EQ(controls_.Messages(), std::vector<Message>{kBattleEnded});
  for (BoardWatcher* watcher : {&first_, &second_}) EXPECT_FALSE(watcher->IsTracking());
  EXPECT_EQ(first_.window(), game_->window());
}

TEST_F(RunModesTest, ANewRunStartsAfreshOnTheSameWatchers) {
  StartPrograms();
  controls_.ignoreLiveWindow = true;
  RunInBackground(RunRecordMode);
  ASSERT_TRUE(Following(first_));
  PlayIn(*game_, first_, kRedCannonMove);
  StopAndWait();
  EXPECT_EQ(first_.MoveCount(), 1u);
  controls_.onPause = [this](int) { StopRun(running_, first_, second_); };
  Run(RunRecordMode);
  EXPECT_EQ(first_.outputCursor(), 0u);
  EXPECT_EQ(controls_.Messages(), (std::vector<Message>{kRecordEnded, kRecordEnded}));
}

}  // namespace
}  // namespace pellinor
