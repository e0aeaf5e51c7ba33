// The dialogs' shared behaviour: the main dialog's layout, where picks go and the texts cut to
// what a box holds.

#include <gtest/gtest.h>

#include <map>

#include "ui/common/dialog_ids.h"
#include "ui/common/dialog_logic.h"
#include "ui/common/play_panel.h"

namespace pellinor {
namespace {

std::map<int, ControlPlace> LayoutById(int left, int top, int right, int bottom) {
  std::map<int, ControlPlace> places;
  for (const ControlPlace& place : MainDialogLayout(left, top, right, bottom))
    places.emplace(place.id, place);
  return places;
}

TEST(MainDialogLayout, PlacesEveryControlFromTheClientRectangle) {
  auto places = LayoutById(0, 0, 560, 400);
  using namespace main_id;
  auto at = [&](int id) {
    const ControlPlace& p = places.at(id);
    return std::tuple{p.x, p.y, p.width, p.height};
  };
  EXPECT_EQ(at(kRunModeLabel), std::tuple(5, 10, 55, 25));
  EXPECT_EQ(at(kRunMode), std::tuple(62, 10, 100, 25));
  EXPECT_EQ(at(kWindowList), std::tuple(5, 35, 220, 330));
  EXPECT_EQ(at(kActivePanel), std::tuple(230, 35, 320, 300));
  EXPECT_EQ(at(kSaveRecord), std::tuple(230, 340, 320, 25));
  // 300 spare pixels in five gaps of 60.
  EXPECT_EQ(at(kRefresh), std::tuple(60, 370, 80, 25));
  EXPECT_EQ(at(kStart), std::tuple(200, 370, 60, 25));
  EXPECT_EQ(at(kStop), std::tuple(320, 370, 60, 25));
  EXPECT_EQ(at(kExit), std::tuple(440, 370, 60, 25));
}

TEST(MainDialogLayout, AClientWidthOf260PutsTheButtonsSideBySideWithoutGaps) {
  auto places = LayoutById(10, 20, 270, 320);
  using namespace main_id;
  EXPECT_EQ(places.at(kRefresh).x, 10);
  EXPECT_EQ(places.at(kStart).x, 90);
  EXPECT_EQ(places.at(kStop).x, 150);
  EXPECT_EQ(places.at(kExit).x, 210);
  EXPECT_EQ(places.at(kExit).y, 290);
}

TEST(PickTargets, EachPickMessageAttachesItsWatcherAndShowsTheTitleInItsLabel) {
  struct Row {
    int message, watcher, mode, label;
  };
  using namespace panel_id;
  for (Row row :
       {Row{WM_PICK_GAME_WINDOW, 0, 0, kGameWindowTitle},
        Row{WM_PICK_LIVE_WINDOW, 1, 0, kLiveWindowTitle},
        Row{WM_PICK_WINDOW_A, 0, 1, kWindowATitle}, Row{WM_PICK_WINDOW_B, 1, 1, kWindowBTitle},
        Row{WM_PICK_PLAY_WINDOW, 0, 2, play_id::kPlayWindowTitle}}) {
    const auto target = PickTargetOf(row.message);
    ASSERT_TRUE(target) << row.message;
    EXPECT_EQ(target->watcher, row.watcher);
    EXPECT_EQ(target->mode, row.mode);
    EXPECT_EQ(target->label, row.label);
  }
  EXPECT_FALSE(PickTargetOf(1123));
  EXPECT_FALSE(PickTargetOf(1129));
}

TEST(CutToUnits, KeepsWholeCharactersCountedInUtf16Units) {
  struct Row {
    const char* text;
    int units;
    const char* kept;
  };
  for (Row row : {Row{"abc", 2, "ab"}, Row{"象棋方案", 3, "象棋方"}, Row{"象棋", 5, "象棋"},
                  Row{"a\U0001F600b", 2, "a"}, Row{"a\U0001F600b", 3, "a\U0001F600"},
                  Row{"", 4, ""}, Row{"abc", 0, ""}}) {
    EXPECT_EQ(CutToUnits(row.text, row.units), row.kept) << row.text << " " << row.units;
  }
}

}  // namespace
}  // namespace pellinor
