// What the dialogs remember between starts and do with a run's games, without a dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ui/common/dialog_choices.h"
#include "ui/common/dialog_game.h"
#include "ui/common/dialog_ids.h"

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

}  // namespace
}  // namespace pellinor
