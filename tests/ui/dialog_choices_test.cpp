// What the dialogs remember between starts and do with a run's games, without a dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ui/common/dialog_choices.h"
#include "ui/common/dialog_game.h"
#include "ui/common/dialog_ids.h"
#include "ui/common/engine_texts.h"

namespace pellinor {
namespace {

namespace fs = std::filesystem;

fs::path TempFile(const char* name) {
  return fs::temp_directory_path() / (std::string("pellinor-choices-") + name);
}

// The choices of a battle run survive a restart of the store, a title with a newline and a
// backslash included; the record panel's windows are kept apart from the battle panel's.
TEST(IniChoiceStoreTest, RunChoicesSurviveARestart) {
  const fs::path file = TempFile("restart.ini");
  fs::remove(file);
  RunConfig battle;
  battle.mode = RunMode::Battle;
  battle.windows[0].scheme = "甲方案";
  battle.windows[1].scheme = "乙方案";
  battle.windows[0].side = Side::Black;
  battle.windows[1].side = Side::Red;
  {
    IniChoiceStore store(file);
    RunConfig record;
    record.windows[0].scheme = "对局方案";
    RememberRun(store, 0, record, {"对局棋盘", "直播棋盘"});
    RememberRun(store, 1, battle, {"甲\\棋盘\n二", "乙棋盘"});
    RememberDialog(store, -12, 340, 1);
    RememberSaveFolder(store, "C:\\棋谱");
    EXPECT_TRUE(store.ok());
  }
  IniChoiceStore store(file);
  const RememberedChoices choices = LoadChoices(store);
  EXPECT_EQ(choices.runMode, 1);
  EXPECT_EQ(choices.windowTitles[0], "甲\\棋盘\n二");
  EXPECT_EQ(choices.windowTitles[1], "乙棋盘");
  EXPECT_EQ(choices.sides[0], Side::Black);
  EXPECT_EQ(choices.sides[1], Side::Red);
  EXPECT_FALSE(choices.ignoreLive);
  EXPECT_EQ(choices.notation, 1);
  ASSERT_TRUE(choices.position);
  EXPECT_EQ((*choices.position)[0], -12);
  EXPECT_EQ((*choices.position)[1], 340);
  EXPECT_EQ(choices.saveFolder, "C:\\棋谱");
  EXPECT_EQ(RememberedScheme(store, "甲\\棋盘\n二"), "甲方案");
  EXPECT_EQ(RememberedScheme(store, "对局棋盘"), "对局方案");
  // The record run ignored nothing, so its live window's scheme is remembered too (empty).
  EXPECT_EQ(RememberedScheme(store, "直播棋盘"), "");
  EXPECT_EQ(RememberedScheme(store, "没见过的窗口"), "");
  fs::remove(file);
}

// A play run's engine comes back whole: program, side, time, depth, the option lines as written,
// the limit chosen and the clock, and the analysis engine of any run.
TEST(IniChoiceStoreTest, EngineChoicesSurviveARestart) {
  const fs::path file = TempFile("engine.ini");
  fs::remove(file);
  {
    IniChoiceStore store(file);
    EXPECT_EQ(LoadChoices(store).engineDepth, 0);
    EXPECT_FALSE(LoadChoices(store).useAnalysis);
    RunConfig play;
    play.mode = RunMode::Play;
    play.engine.path = "C:\\引擎\\eleeye.exe";
    play.engineSide = Side::Red;
    play.engine.limits.moveTime = std::chrono::milliseconds(2500);
    RememberRun(store, 2, play, {"对弈棋盘", ""});
    EngineChoice engine{"C:\\引擎\\eleeye.exe", 2500, 12, "Hash=64\nThreads=2\n"};
    engine.limit = EngineLimitKind::Clock;
    engine.clock = "0.5+2";
    RememberEngineDetails(store, engine);
    RememberAnalysis(store, true, "D:\\分析\\fsf.exe");
  }
  IniChoiceStore store(file);
  const RememberedChoices choices = LoadChoices(store);
  EXPECT_EQ(choices.runMode, 2);
  EXPECT_EQ(choices.enginePath, "C:\\引擎\\eleeye.exe");
  EXPECT_EQ(choices.engineSide, Side::Red);
  EXPECT_EQ(choices.engineMoveTimeMs, 2500);
  EXPECT_EQ(choices.engineDepth, 12);
  EXPECT_EQ(choices.engineOptions, "Hash=64\nThreads=2\n");
  EXPECT_EQ(choices.engineLimit, EngineLimitKind::Clock);
  EXPECT_EQ(choices.engineClock, "0.5+2");
  EXPECT_TRUE(choices.useAnalysis);
  EXPECT_EQ(choices.analysisPath, "D:\\分析\\fsf.exe");
  fs::remove(file);
}

// Each limit comes back as chosen; a file from before the choice had both a time and a depth, and
// its depth, where set, was the limit that bound the engine.
TEST(IniChoiceStoreTest, TheEngineLimitComesBackAndOlderFilesChooseTheDepthTheyHad) {
  const fs::path file = TempFile("limit.ini");
  const struct {
    const char* lines;
    EngineLimitKind limit;
  } cases[] = {
      {"engine/limit=time\nengine/depth=9\n", EngineLimitKind::MoveTime},
      {"engine/limit=depth\nengine/depth=9\n", EngineLimitKind::Depth},
      {"engine/limit=clock\nengine/clock=5+3\n", EngineLimitKind::Clock},
      {"engine/limit=sideways\n", EngineLimitKind::MoveTime},
      {"engine/depth=9\n", EngineLimitKind::Depth},
      {"engine/depth=0\nengineMoveTime=500\n", EngineLimitKind::MoveTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << "[Pellinor]\n" << c.lines;
    }
    EXPECT_EQ(LoadChoices(IniChoiceStore(file)).engineLimit, c.limit);
  }
  fs::remove(file);
}

// A damaged or foreign file gives the defaults instead of failing; values out of range too.
TEST(IniChoiceStoreTest, DamagedFileGivesDefaults) {
  const fs::path file = TempFile("damaged.ini");
  {
    std::ofstream out(file, std::ios::binary);
    out << "runMode=1\r\n[Other]\r\nrunMode=1\r\n[Pellinor]\r\nnotation=7\r\nposition=12\r\n"
           "sideA=x\r\n=nothing\r\ngarbage line\r\n";
  }
  IniChoiceStore store(file);
  const RememberedChoices choices = LoadChoices(store);
  EXPECT_EQ(choices.runMode, 0);
  EXPECT_EQ(choices.notation, 0);
  EXPECT_FALSE(choices.position);
  EXPECT_FALSE(choices.sides[0]);
  fs::remove(file);
  // A folder that cannot hold the file: the store says so and keeps the value in memory.
  IniChoiceStore blocked(fs::temp_directory_path() / "pellinor-no-such-dir" / "\x01/x.ini");
  blocked.SetValue("runMode", "1");
  EXPECT_EQ(blocked.Value("runMode"), "1");
}

// The scheme keys are the ones the Qt dialog always wrote (URL-safe base64, padded).
TEST(IniChoiceStoreTest, SchemeKeysMatchUrlSafeBase64) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "schemeForWindow/"},
      {"a", "schemeForWindow/YQ=="},
      {"ab", "schemeForWindow/YWI="},
      {"abc", "schemeForWindow/YWJj"},
      {"\xfb\xff", "schemeForWindow/-_8="},
      {"棋盘", "schemeForWindow/5qOL55uY"},
  };
  for (const auto& [title, key] : cases) EXPECT_EQ(SchemeKeyOf(title), key) << title;
}

TEST(IniChoiceStoreTest, FileLiesBesideTheDataFolder) {
  EXPECT_EQ(ChoiceFileBeside(fs::path("C:/Pellinor/data")), fs::path("C:/Pellinor/Pellinor.ini"));
  EXPECT_EQ(ChoiceFileBeside(fs::path("C:/Pellinor/data/")), fs::path("C:/Pellinor/Pellinor.ini"));
}

FollowedGame GameWithMoves(int count) {
  FollowedGame game;
  game.startPosition = OpeningPosition();
  const MoveRecord moves[] = {{kRedCannon, 7, 1, 7, 4}, {kBlackHorse, 0, 7, 2, 6}};
  for (int i = 0; i < count; ++i) game.moves.push_back(moves[i % 2]);
  return game;
}

TEST(QuitQuestionTest, AsksOnlyWhenSomethingCanBeLost) {
  const std::vector<FollowedGame> none;
  const std::vector<FollowedGame> empty(1);
  const std::vector<FollowedGame> played = {GameWithMoves(2)};
  const std::vector<FollowedGame> twoGames = {GameWithMoves(2), FollowedGame{}};
  struct Case {
    bool running;
    const std::vector<FollowedGame>* games;
    bool saved;
    bool asks;
  } cases[] = {
      {false, &none, false, false},  {false, &empty, false, false},   {false, &played, false, true},
      {false, &played, true, false}, {false, &twoGames, false, true}, {true, &none, false, true},
      {true, &played, true, true},
  };
  for (const Case& c : cases) {
    const auto question = QuitQuestion(c.running, *c.games, c.saved, {});
    EXPECT_EQ(question.has_value(), c.asks) << c.running << c.games->size() << c.saved;
    if (question) {
      EXPECT_EQ(*question, c.running ? kQuitDuringRunText : kQuitUnsavedText);
    }
  }
  const auto named = QuitQuestion(false, played, false, fs::path(u8"/数据/棋谱/a.xqf"));
  ASSERT_TRUE(named);
  EXPECT_EQ(*named, std::string(kQuitUnsavedText) + kAutoSavedAtText + "/数据/棋谱/a.xqf");
}

TEST(SaveFormatTest, TypedExtensionWinsOverTheFilter) {
  using F = SaveFilter;
  const std::tuple<const char*, F, F> cases[] = {
      {"xqf", F::Xqf, F::Xqf}, {"xqf", F::Pgn, F::Xqf},       {"xqf", F::PgnAll, F::Xqf},
      {"pgn", F::Xqf, F::Pgn}, {"pgn", F::PgnAll, F::PgnAll}, {"", F::Xqf, F::Xqf},
      {"", F::Pgn, F::Pgn},    {"txt", F::PgnAll, F::PgnAll},
  };
  for (const auto& [suffix, chosen, format] : cases)
    EXPECT_EQ(SaveFormatOf(suffix, chosen), format) << suffix << static_cast<int>(chosen);
  EXPECT_EQ(SaveFilters(1).size(), 2u);
  EXPECT_EQ(SaveFilters(3).back(), F::PgnAll);
}

// Saving writes what was asked for; an empty board is never saved as a success.
TEST(SaveFormatTest, SavesTheShownGameOrAllGames) {
  const fs::path folder = TempFile("save");
  fs::create_directories(folder);
  const std::vector<FollowedGame> games = {GameWithMoves(2), GameWithMoves(1)};
  EXPECT_TRUE(NothingToSave(ShownGameOf({}, -1)));
  EXPECT_FALSE(NothingToSave(ShownGameOf(games, 0)));
  EXPECT_EQ(ShownGameOf(games, 0).moves.size(), 2u);
  EXPECT_EQ(ShownGameOf(games, 9).moves.size(), 1u);
  EXPECT_EQ(SaveGames(games, games[0], SaveFilter::Xqf, folder / "a.xqf", "2026.01.02"),
            RecordError::None);
  EXPECT_EQ(SaveGames(games, games[0], SaveFilter::PgnAll, folder / "all.pgn", "2026.01.02"),
            RecordError::None);
  std::ifstream all(folder / "all.pgn");
  const std::string text((std::istreambuf_iterator<char>(all)), {});
  EXPECT_NE(text.find("[Round \"2\"]"), std::string::npos);
  EXPECT_NE(text.find("2026.01.02"), std::string::npos);
  EXPECT_EQ(SaveGames(games, FollowedGame{}, SaveFilter::Pgn, folder / "e.pgn", "?"),
            RecordError::BadGame);
  EXPECT_STREQ(SaveResultMessage(RecordError::BadGame).text, kPgnFailedText);
  EXPECT_STREQ(SaveResultMessage(RecordError::None).caption, kSavedCaption);
  EXPECT_EQ(GameChoiceText(0), "第 1 局");
  EXPECT_EQ(PgnDateToday().size(), 10u);
  fs::remove_all(folder);
}

// The analyses of a run go into the saved PGN as comments after their moves, as pellinor-cli
// writes them; moves taken back take their comments with them, and the opening's analysis
// follows no move.
TEST(SaveFormatTest, PgnKeepsTheAnalysesAsComments) {
  const fs::path folder = TempFile("comments");
  fs::create_directories(folder);
  Analysis analysis;
  analysis.depth = 12;
  analysis.score = {EngineScore::Kind::Centipawns, 35};
  analysis.pvChinese = {"马８进７", "马二进三"};
  EXPECT_EQ(FormatAnalysisComment(analysis), "+0.35 depth 12 马８进７ 马二进三");
  AnalysisComments comments;
  comments.Add(0, 0, analysis);
  EXPECT_TRUE(comments.Of(0).empty());
  comments.Add(0, 1, analysis);
  analysis.score = {EngineScore::Kind::Mate, -3};
  analysis.pvChinese = {"车一平二"};
  comments.Add(0, 2, analysis);
  comments.Add(0, 3, analysis);
  comments.TakeBack(0, 2);
  comments.Add(1, 1, analysis);
  ASSERT_EQ(comments.Of(0).size(), 2u);
  EXPECT_EQ(comments.Of(0)[1], "mate -3 depth 12 车一平二");
  EXPECT_TRUE(comments.Of(5).empty());

  const std::vector<FollowedGame> games = {GameWithMoves(2), GameWithMoves(1)};
  const auto read = [&](const char* name) {
    std::ifstream in(folder / name);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Long move lines wrap.
    for (char& c : text)
      if (c == '\n') c = ' ';
    return text;
  };
  ASSERT_EQ(SaveGames(games, games[0], SaveFilter::Pgn, folder / "one.pgn", "?", comments.Of(0),
                      comments.comments()),
            RecordError::None);
  const std::string one = read("one.pgn");
  EXPECT_NE(one.find("1. b2e2 {+0.35 depth 12 马８进７ 马二进三} h9g7 {mate -3 depth 12 车一平二}"),
            std::string::npos)
      << one;
  ASSERT_EQ(SaveGames(games, games[0], SaveFilter::PgnAll, folder / "all.pgn", "?", {},
                      comments.comments()),
            RecordError::None);
  const std::string all = read("all.pgn");
  const std::size_t second = all.find("[Round \"2\"]");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(all.find("b2e2 {mate -3 depth 12 车一平二}", second), std::string::npos) << all;
  EXPECT_EQ(ShownAnalysisText(0, "评分 +0.10"), "开局：评分 +0.10");
  EXPECT_EQ(ShownAnalysisText(3, "评分 +0.10"), "第 3 着后：评分 +0.10");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pellinor
