// What the dialogs take and say without Qt: engine choices and analyses, where the main dialog
// opens beside the demo board, and the study dialog's result.

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/engine_texts.h"
#include "ui/common/study_texts.h"

namespace pellinor {
namespace {

// Lines split on newlines; blank lines are skipped, and the name and value around '=' lose their
// spaces and a trailing carriage return, so three options come out. A line with no '=' or no name
// fails the parse and puts its one-based line number in bad.
TEST(EngineTextsTest, OptionLinesAreReadOrTheBadLineIsNamed) {
  int bad = 0;
  const auto options = ParseEngineOptionLines("Hash=64\n\n  Threads = 2 \r\nSkill Level=5", &bad);
  ASSERT_TRUE(options);
  ASSERT_EQ(options->size(), 3u);
  EXPECT_EQ((*options)[1].name, "Threads");
  EXPECT_EQ((*options)[1].value, "2");
  EXPECT_EQ((*options)[2].name, "Skill Level");
  EXPECT_TRUE(ParseEngineOptionLines("")->empty());
  EXPECT_FALSE(ParseEngineOptionLines("Hash=64\nThreads 2", &bad));
  EXPECT_EQ(bad, 2);
  EXPECT_FALSE(ParseEngineOptionLines("=5", &bad));
  EXPECT_EQ(bad, 1);

  // Only the limit chosen applies; the clock is a run's, not the engine's.
  EngineChoice choice{"/usr/games/engine", 1500, 12, "Hash=16"};
  // The choice lists path, move time in ms, depth and options; with the limit left as constructed,
  // only the 1500 ms move time is kept and depth stays 0.
  EngineConfigResult made = MakeEngineConfig(choice);
  EXPECT_TRUE(made.error.empty());
  EXPECT_EQ(made.config.path, "/usr/games/engine");
  EXPECT_EQ(made.config.limits.moveTime, std::chrono::milliseconds(1500));
  EXPECT_EQ(made.config.limits.depth, 0);
  EXPECT_FALSE(made.clock);
  ASSERT_EQ(made.config.options.size(), 1u);
  choice.limit = EngineLimitKind::Depth;
  made = MakeEngineConfig(choice);
  EXPECT_EQ(made.config.limits.moveTime, std::chrono::milliseconds(0));
  EXPECT_EQ(made.config.limits.depth, 12);
  choice.limit = EngineLimitKind::Clock;
  // "3+2" reads as minutes plus an increment in seconds, 3 min and 2 s; under a clock both
  // per-move limits are 0.
  choice.clock = "3+2";
  made = MakeEngineConfig(choice);
  EXPECT_TRUE(made.error.empty()) << made.error;
  EXPECT_EQ(made.config.limits.moveTime, std::chrono::milliseconds(0));
  EXPECT_EQ(made.config.limits.depth, 0);
  EXPECT_EQ(made.clock, (ClockSettings{std::chrono::minutes(3), std::chrono::seconds(2)}));
  // A malformed clock fails with an error that quotes the text as typed.
  choice.clock = "3 minutes";
  made = MakeEngineConfig(choice);
  EXPECT_NE(made.error.find("“3 minutes”"), std::string::npos) << made.error;
  choice.limit = EngineLimitKind::MoveTime;
  // Bad option lines reach the config as an error naming the line, here the second.
  choice.options = "Hash=16\nno option here";
  made = MakeEngineConfig(choice);
  EXPECT_NE(made.error.find("第 2 行"), std::string::npos) << made.error;
}

TEST(EngineTextsTest, ScoresAreFromRedsSideInPawnsOrAsMate) {
  using Kind = EngineScore::Kind;
  // Centipawns show as pawns from red's side, with sign and two decimals: 35 gives +0.35 and -120
  // gives -1.20. A positive mate count is red's and a negative one black's; 0 has no count, and no
  // score gives an empty text.
  const struct {
    EngineScore score;
    const char* text;
  } cases[] = {
      {{Kind::Centipawns, 35}, "+0.35"}, {{Kind::Centipawns, -120}, "-1.20"},
      {{Kind::Mate, 3}, "红方 3 步杀"},  {{Kind::Mate, -2}, "黑方 2 步杀"},
      {{Kind::Mate, 0}, "杀"},           {{Kind::None, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ScoreText(c.score), c.text) << c.text;

  Analysis analysis;
  analysis.depth = 12;
  analysis.score = {Kind::Centipawns, 35};
  analysis.pvChinese = {"炮二平五", "马８进７"};
  // The analysis line joins score, depth and the line's moves with spaces.
  EXPECT_EQ(AnalysisText(analysis), "评分 +0.35，深度 12：炮二平五 马８进７");
  EXPECT_EQ(EngineStartedText("test-engine", EngineProtocol::Ucci),
            "引擎：test-engine（UCCI 协议）");
}

// Rects read as left, top, right, bottom with an 8-pixel gap. The first dialog goes right of its
// board at 500+8. The second has no room right (1508+900 > 1920), so it goes left at 1000-8-900 =
// 92. The wide board fits on neither side, so the dialog goes below at 500+8. The last fits
// nowhere and lands at the board's left edge, held on screen at y 0.
TEST(DialogPlacementTest, TheDialogGoesBesideTheBoardNotOverIt) {
  const Rect screen{0, 0, 1920, 1080};
  const struct {
    const char* what;
    Rect board;
    int width, height;
    Point place;
  } cases[] = {
      {"right of it", {0, 0, 500, 560}, 900, 500, {508, 0}},
      {"no room on the right: left", {1000, 100, 1500, 660}, 900, 500, {92, 100}},
      {"wide board: below", {100, 0, 1800, 500}, 900, 500, {100, 508}},
      {"nothing fits: most room, on screen", {300, 100, 1600, 1000}, 900, 500, {300, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaceBeside(c.board, c.width, c.height, screen), c.place) << c.what;
}

TEST(StudyTextsTest, ALearnedSchemeSaysWhereItWasSaved) {
  // The learned text is followed by the saved path, the data folder plus the scheme name; any
  // other text is returned as given.
  SetDataFolder("/tmp/pellinor-study-texts");
  EXPECT_EQ(StudyResultText(kLearnedText, "演示"),
            "学好了！\n方案“演示”保存在：\n/tmp/pellinor-study-texts/演示");
  EXPECT_EQ(StudyResultText("没学会！\n窗口已关闭。", "演示"), "没学会！\n窗口已关闭。");
  EXPECT_NE(StudyOverwriteQuestion("演示").find("/tmp/pellinor-study-texts/演示"),
            std::string::npos);
  SetDataFolder({});
}

}  // namespace
}  // namespace pellinor
