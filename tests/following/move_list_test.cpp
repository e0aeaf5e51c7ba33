#include "following/move_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_window_system.h"

namespace pellinor {
namespace {

const MoveRecord kBlackMove{kBlackHorse, 0, 1, 2, 2};
const MoveRecord kRedMove1{kRedCannon, 7, 1, 7, 4};
const MoveRecord kRedMove2{kRedPawn, 6, 4, 5, 4};

struct TakeCase {
  const char* name;
  Side filter;
  std::vector<MoveRecord> moves;
  std::vector<std::int32_t> results;  // of successive calls
  std::vector<MoveRecord> taken;
  std::uint32_t cursorAfter;
};

class TakeNextMoveTest : public testing::TestWithParam<TakeCase> {};

TEST_P(TakeNextMoveTest, HandsOutFilteredMovesOnce) {
  const TakeCase& c = GetParam();
  MoveList list;
  list.SetSideFilter(c.filter);
  list.Publish({OpeningPosition(), c.moves}, {});
  std::vector<MoveRecord> taken;
  for (std::int32_t expected : c.results) {
    MoveRecord move{-1, -1, -1, -1, -1};
    EXPECT_EQ(list.TakeNextMove(move), expected);
    if (expected == 0) taken.push_back(move);
  }
  EXPECT_EQ(taken, c.taken);
  EXPECT_EQ(list.outputCursor(), c.cursorAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakeNextMoveTest,
                         testing::Values(TakeCase{"RedOnly",
                                                  Side::Red,
                                                  {kBlackMove, kRedMove1, kRedMove2},
                                                  {-1, 0, 0, -1},
                                                  {kRedMove1, kRedMove2},
                                                  3},
                                         TakeCase{"BlackOnly",
                                                  Side::Black,
                                                  {kBlackMove, kRedMove1, kRedMove2},
                                                  {0, -1, -1, -1},
                                                  {kBlackMove},
                                                  3},
                                         TakeCase{"Both",
                                                  Side::None,
                                                  {kBlackMove, kRedMove1, kRedMove2},
                                                  {0, 0, 0, -1},
                                                  {kBlackMove, kRedMove1, kRedMove2},
                                                  3},
                                         TakeCase{"EmptyList", Side::None, {}, {-1, -1}, {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TakeNextMoveTest, SkippedMoveStaysSkippedAndLaterMovesFollow) {
  MoveList list;
  list.Publish({OpeningPosition(), {kBlackMove}}, {});
  MoveRecord move;
  EXPECT_EQ(list.TakeNextMove(move), -1);
  list.SetSideFilter(Side::None);
  EXPECT_EQ(list.TakeNextMove(move), -1);
  EXPECT_EQ(list.outputCursor(), 1u);
  list.Publish({OpeningPosition(), {kBlackMove, kRedMove1}}, {});
  ASSERT_EQ(list.TakeNextMove(move), 0);
  EXPECT_EQ(move, kRedMove1);
}

TEST(PackPointParamTest, PacksLowWords) {
  EXPECT_EQ(PackPointParam(41, 300), (300u << 16) | 41u);
  EXPECT_EQ(PackPointParam(41, 300) >> 16, 300u);
  EXPECT_EQ(PackPointParam(41, 300) & 0xFFFF, 41u);
  EXPECT_EQ(PackPointParam(-1, 2), (2u << 16) | 0xFFFFu);
  EXPECT_EQ(PackPointParam(0x12345, 0x10002), (2u << 16) | 0x2345u);
}

class ReplayMoveTest : public testing::Test {
 protected:
  ReplayMoveTest() {
    FakeWindowSystem::Window window;
    window.rect = {100, 100, 600, 700};
    board = system.AddWindow(window);
    for (int k = 0; k < kCells; ++k)
      cells[k] = {30 + 50 * (k % kColumns), 31 + 50 * (k / kColumns)};
  }
  FakeWindowSystem system;
  CellTable cells;
  WindowHandle board = 0;
};

TEST_F(ReplayMoveTest, ClicksDepartureThenDestination) {
  cells[64] = {41, 300};
  ASSERT_EQ(ReplayMove(system, board, cells, kRedMove1), 0);  // cell 64 to cell 67
  const CellPoint to = cells[67];
  const std::uint32_t fromParam = (300u << 16) | 41u;
  const std::uint32_t toParam = PackPointParam(to.x, to.y);
  const auto sent = system.SentMessages();
  ASSERT_EQ(sent.size(), 4u);
  const MouseMessage down = MouseMessage::LeftButtonDown, up = MouseMessage::LeftButtonUp;
  const std::vector<std::tuple<MouseMessage, std::uint32_t, std::uint32_t>> expected = {
      {down, 1, fromParam}, {up, 0, fromParam}, {down, 1, toParam}, {up, 0, toParam}};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].window, board);
    EXPECT_EQ(std::make_tuple(sent[i].message, sent[i].wParam, sent[i].lParam), expected[i]) << i;
  }
}

TEST_F(ReplayMoveTest, MoveOffTheBoardSendsNothing) {
  EXPECT_EQ(ReplayMove(system, board, cells, {kRedCannon, 7, 1, 10, 4}), -1);
  EXPECT_EQ(ReplayMove(system, board, cells, {kRedCannon, -1, 1, 7, 4}), -1);
  EXPECT_EQ(ReplayMove(system, board, cells, {kRedCannon, 7, 9, 7, 4}), -1);
  EXPECT_TRUE(system.SentMessages().empty());
}

}  // namespace
}  // namespace pellinor
