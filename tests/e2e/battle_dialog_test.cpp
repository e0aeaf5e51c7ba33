// Battle mode through Pellinor's own dialog, driven as a person would with the mouse and the
// keyboard (xdotool): pick XBoard A and B in the window list, choose schemes and sides, Start,
// Stop and Save. Two engines play each other through it; the saved record, both XBoards' games
// and the moves they logged must agree.

#include <gtest/gtest.h>

#include <thread>

#include "platform/x11/x11_window_system.h"
#include "tests/e2e/xboard_games.h"

namespace pellinor::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBattlePlies = 40;
constexpr auto kBattleTimeout = 6min;
constexpr auto kStall = 45s;

// Points of the main dialog's controls in battle mode, from its top-left corner (the dialog lays
// its controls out at fixed positions).
struct Point {
  int x, y;
};
constexpr Point kRunModeBox{111, 39};
constexpr Point kBattleModeItem{94, 58};
constexpr Point kFirstListRow{97, 77};
constexpr int kListRowHeight = 18;
constexpr Point kPickA{267, 144};
constexpr Point kPickB{267, 243};
constexpr Point kSchemeTextA{377, 159};
constexpr Point kSchemeTextB{377, 261};
constexpr Point kSideBoxA{484, 159};
constexpr Point kSideBoxB{484, 261};
constexpr Point kStart{227, 375};
constexpr Point kStop{346, 375};
constexpr Point kSave{387, 345};

class BattleDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    std::string error;
    system_ = CreateX11WindowSystem(server_.display(), &error);
    ASSERT_TRUE(system_) << error;
    // The application keeps its schemes in data/ beside itself: a copy in the temporary home.
    std::filesystem::create_directories(appFolder_ / "data");
    std::filesystem::copy_file(std::string(PELLINOR_BIN_DIR) + "/pellinor",
                               appFolder_ / "pellinor");
  }

  bool Tool(const std::vector<std::string>& arguments) {
    const auto result = RunProgram("xdotool", arguments, server_.ClientEnvironment());
    return result && *result == 0;
  }
  // Moves the pointer onto a point of a window and clicks there.
  bool Click(WindowHandle window, Point point) {
    const bool clicked = Tool({"mousemove", "--window", std::to_string(window),
                               std::to_string(point.x), std::to_string(point.y), "click", "1"});
    std::this_thread::sleep_for(300ms);
    return clicked;
  }
  // Keys as typed on the keyboard, into the window that has the focus.
  bool Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = {"key", "--delay", "80"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    const bool typed = Tool(arguments);
    std::this_thread::sleep_for(300ms);
    return typed;
  }
  // Chooses an entry of a combo box by opening it and moving to the entry.
  bool Choose(WindowHandle dialog, Point box, const std::string& move) {
    return Click(dialog, box) && Keys({move, "Return"});
  }
  // Types a text into a text field.
  bool Type(WindowHandle dialog, Point field, const std::string& text) {
    return Click(dialog, field) && Keys({"ctrl+a"}) && Tool({"type", "--delay", "20", text});
  }
  // Waits for a message box, checks its caption, and closes it with Return.
  bool Acknowledge(const std::string& caption) {
    const WindowHandle box = WaitForWindow(*system_, caption, 15s);
    if (box == 0) return false;
    return Tool({"mousemove", "--window", std::to_string(box), "20", "20"}) && Keys({"Return"});
  }

  // Picking a window maximises it; on this screen a maximised XBoard draws a board of a size
  // that Pellinor reads reliably (on 1600 × 1200 its black pieces were misread).
  XvfbServer server_{1024, 768};
  std::unique_ptr<WindowSystem> system_;
  std::filesystem::path appFolder_ = server_.home() / "app";
};

TEST_F(BattleDialogTest, TwoEnginesPlayThroughTheDialogAndTheGameIsSaved) {
  std::string error;
  auto a = EngineXBoard::Start(server_, *system_, "a", XBoardPace{}, OneEngine(), &error);
  ASSERT_TRUE(a) << error;
  auto b = EngineXBoard::Start(server_, *system_, "b", XBoardPace{}, OneEngine(), &error);
  ASSERT_TRUE(b) << error;

  auto app = server_.Start((appFolder_ / "pellinor").string(), {});
  ASSERT_TRUE(app);
  const WindowHandle dialog = WaitForWindow(*system_, "Pellinor");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(WaitUntilSteady(*system_, dialog));

  // The window list shows the candidate windows in the system's order, as pellinor-cli lists
  // them.
  std::vector<WindowHandle> listed;
  for (WindowHandle window : system_->TopLevelWindows())
    if (window == a->window() || window == b->window()) listed.push_back(window);
  ASSERT_EQ(listed.size(), 2u);
  auto rowOf = [&](WindowHandle window) {
    const int row = listed[0] == window ? 0 : 1;
    return Point{kFirstListRow.x, kFirstListRow.y + row * kListRowHeight};
  };

  ASSERT_TRUE(Click(dialog, kRunModeBox));
  ASSERT_TRUE(Click(dialog, kBattleModeItem));
  ASSERT_TRUE(Click(dialog, rowOf(a->window())));
  ASSERT_TRUE(Click(dialog, kPickA));
  ASSERT_TRUE(Click(dialog, rowOf(b->window())));
  ASSERT_TRUE(Click(dialog, kPickB));
  EXPECT_EQ(WaitForWindow(*system_, "失败", 1s), 0u) << "a window was not taken";
  // Picking a window maximises it (XBoard then draws a larger board), so the scheme is learned
  // from the maximised window and its name typed into the scheme boxes.
  ASSERT_TRUE(WaitUntilSteady(*system_, a->window()) && WaitUntilSteady(*system_, b->window()));
  ASSERT_TRUE(LearnScheme(server_, a->window(), appFolder_ / "data", &error)) << error;
  ASSERT_TRUE(Type(dialog, kSchemeTextA, kSchemeName));
  ASSERT_TRUE(Type(dialog, kSchemeTextB, kSchemeName));
  ASSERT_TRUE(Choose(dialog, kSideBoxA, "Up"));    // 红方
  ASSERT_TRUE(Choose(dialog, kSideBoxB, "Down"));  // 黑方
  ASSERT_TRUE(Click(dialog, kStart));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(a->Key("ctrl+w"));  // A's engine plays red; B's answers as black

  // Stops right after a black move was clicked into A, while A's engine thinks about its answer.
  const auto deadline = Clock::now() + kBattleTimeout;
  std::size_t seen = 0;
  auto lastMove = Clock::now();
  while (true) {
    const std::vector<LoggedMove> moves = a->LoggedMoves();
    if (moves.size() != seen) {
      seen = moves.size();
      lastMove = Clock::now();
    }
    if ((seen >= kBattlePlies && !moves.back().byEngine) || (a->GameSaved() && b->GameSaved()))
      break;
    ASSERT_LT(Clock::now(), deadline) << seen << " plies in A";
    ASSERT_LT(Clock::now() - lastMove, kStall) << "stalled after " << seen << " plies in A\n"
                                               << a->LogTail() << b->LogTail();
    std::this_thread::sleep_for(20ms);
  }
  // The engine that just got a move would answer it while the person reaches for Stop.
  a->FreezeEngines();
  b->FreezeEngines();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(Click(dialog, kStop));
  ASSERT_TRUE(Acknowledge("消息")) << "no end-of-run message";

  const auto xqf = server_.home() / "dialog.xqf";
  ASSERT_TRUE(Click(dialog, kSave));
  const WindowHandle fileDialog = WaitForWindow(*system_, "保存棋谱文件", 15s);
  ASSERT_NE(fileDialog, 0u);
  ASSERT_TRUE(Tool({"mousemove", "--window", std::to_string(fileDialog), "40", "40"}));
  ASSERT_TRUE(Keys({"ctrl+a"}));
  ASSERT_TRUE(Tool({"type", "--delay", "20", xqf.string()}));
  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(Acknowledge("保存成功")) << "no success message";

  EXPECT_TRUE(a->Quit());
  EXPECT_TRUE(b->Quit());
  const auto inA = a->SavedGame(&error);
  ASSERT_TRUE(inA) << error;
  const auto inB = b->SavedGame(&error);
  ASSERT_TRUE(inB) << error;
  const auto recorded = ReadXqfFile(xqf, &error);
  ASSERT_TRUE(recorded) << error;
  EXPECT_GE(inA->plies.size(), kBattlePlies);
  EXPECT_EQ(GameText(inB->plies), GameText(inA->plies));
  EXPECT_EQ(recorded->pieceSquares, OpeningPieceSquares());
  EXPECT_EQ(GameText(recorded->plies), GameText(inA->plies));
  std::printf("dialog battle: %zu plies in A, %zu in B, %zu recorded (%zu matching A)\n",
              inA->plies.size(), inB->plies.size(), recorded->plies.size(),
              CommonPrefix(recorded->plies, inA->plies));
}

}  // namespace
}  // namespace pellinor::test
