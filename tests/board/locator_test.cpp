#include <gtest/gtest.h>

#include <string>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/scheme_learning.h"
#include "tests/support/board_renderer.h"
#include "tests/support/fake_board_window.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/oracle.h"

namespace pellinor {
namespace {

test::BoardDrawing BoardOfSpacing(std::int32_t spacing, std::int32_t lineWidth = 1) {
  test::BoardDrawing drawing;
  drawing.spacingX = drawing.spacingY = spacing;
  drawing.left = std::max(33, spacing / 2 + 12);
  drawing.top = std::max(45, spacing / 2 + 12);
  drawing.lineWidth = lineWidth;
  drawing.imageWidth = (2 * drawing.left + 8 * spacing + 3) / 4 * 4;
  drawing.imageHeight = 2 * drawing.top + 9 * spacing;
  return drawing;
}

TEST(FitGrid, WorkedExample) {
  const std::vector<CellPoint> crossings = {
      {120, 100}, {160, 100}, {120, 140}, {160, 380}, {200, 380}};
  const CellTable table = FitGrid(crossings);
  for (int column = 0; column < kColumns; ++column)
    EXPECT_EQ(table[CellIndex(0, column)].x, 80 + 40 * column);
  const std::int32_t rows[kRows] = {60, 100, 140, 180, 220, 260, 300, 340, 380, 420};
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(table[CellIndex(row, 4)].y, rows[row]);
  EXPECT_EQ(table, oracle::FitGrid(crossings));
  EXPECT_TRUE(IsValidCellTable(table));
}

TEST(FitGrid, LowerHalfFollowsItsOwnLowestRow) {
  struct Case {
    const char* name;
    std::vector<CellPoint> crossings;
    CellPoint cell0;   // expected (0, 0)
    CellPoint cell89;  // expected (9, 8)
  };
  const std::vector<Case> cases = {
      // The lowest row holds a single crossing: it still anchors row 8.
      {"single lowest", {{120, 100}, {160, 100}, {120, 140}, {160, 390}}, {80, 60}, {400, 430}},
      // A crossing found 3 pixels off its line (a thick line) does not shrink the spacing to 37,
      // which would put the last column 21 pixels off: the spacing is the median of those
      // between all lines with crossings.
      {"fitted pitch",
       {{100, 100},
        {140, 100},
        {183, 100},
        {220, 100},
        {100, 140},
        {140, 140},
        {100, 380},
        {140, 380}},
       {60, 60},
       {380, 420}},
  };
  for (const Case& c : cases) {
    const CellTable table = FitGrid(c.crossings);
    EXPECT_EQ(table[0], c.cell0) << c.name;
    EXPECT_EQ(table[89], c.cell89) << c.name;
  }
}

TEST(FitGrid, WithoutPairsTheTableIsInvalid) {
  for (const std::vector<CellPoint>& crossings :
       {std::vector<CellPoint>{}, std::vector<CellPoint>{{200, 200}},
        std::vector<CellPoint>{{100, 100}, {200, 200}}}) {
    EXPECT_FALSE(IsValidCellTable(FitGrid(crossings))) << crossings.size() << " crossings";
  }
}

TEST(IsValidCellTable, Bounds) {
  struct Case {
    CellPoint point;
    bool valid;
  };
  for (const Case& c :
       {Case{{1, 1}, true}, Case{{10000, 10000}, true}, Case{{0, 5}, false}, Case{{5, 0}, false},
        Case{{10001, 5}, false}, Case{{5, 10001}, false}, Case{{-3, 5}, false}}) {
    CellTable table;
    table.fill({50, 50});
    table[47] = c.point;
    EXPECT_EQ(IsValidCellTable(table), c.valid) << c.point.x << ", " << c.point.y;
  }
}

// Locates the opening, learns from it and reads it back: every cell near its crossing (within
// the line width and a pixel) and all 90 read exactly.
void ExpectLocatedAndReadBack(const test::BoardDrawing& drawing, const std::string& what) {
  CapturedImage image = test::RenderBoard(drawing);
  CellTable table;
  LocateBoard(image, table);
  ASSERT_TRUE(IsValidCellTable(table)) << what;
  const CellTable drawn = test::DrawnCells(drawing);
  for (int k = 0; k < kCells; ++k) {
    ASSERT_LE(std::abs(table[k].x - drawn[k].x), drawing.lineWidth + 1) << what << ", cell " << k;
    ASSERT_LE(std::abs(table[k].y - drawn[k].y), drawing.lineWidth + 1) << what << ", cell " << k;
  }
  RecognitionScheme scheme;
  std::string reason;
  ASSERT_TRUE(LearnSchemeFromImage(image, scheme, &reason)) << what << ": " << reason;
  BoardPosition position;
  ReadPosition(table, image, scheme, position);
  EXPECT_EQ(position, OpeningPosition()) << what;
}

// Pieces as large as real programs draw them: four fifths of the spacing across.
test::BoardDrawing LargePieces(test::BoardDrawing drawing) {
  drawing.pieceHalfSize = std::min(drawing.spacingX, drawing.spacingY) * 2 / 5;
  return drawing;
}

// Spacings from 22 to 200 pixels and lines 1 to 4 pixels wide (up to 3 below 30 pixels). From
// 30 pixels up, 1-pixel lines are located exactly where the scan with 20-pixel arms meets them.
TEST(LocateBoard, OpeningIsLocatedAndReadBackAtEverySpacingAndLineWidth) {
  for (std::int32_t spacing : {22, 25, 30, 40, 57, 64, 90, 120, 200}) {
    for (std::int32_t lineWidth = 1; lineWidth <= (spacing < 30 ? 3 : 4); ++lineWidth) {
      const test::BoardDrawing drawing = LargePieces(BoardOfSpacing(spacing, lineWidth));
      const std::string what =
          std::to_string(spacing) + " px, lines " + std::to_string(lineWidth) + " px";
      ExpectLocatedAndReadBack(drawing, what);
      if (lineWidth == 1 && spacing >= 30) {
        CellTable table;
        LocateBoard(test::RenderBoard(drawing), table);
        EXPECT_EQ(table, test::LocatedCells(drawing)) << what;
      }
    }
  }
}

// Strong lines are the common case: an edge is never lost because it is too strong (dark brown
// on tan, whose strength passes 256, is found like a faint one).
TEST(LocateBoard, AnyVisibleLineColourOnAnyBoardColour) {
  struct Named {
    const char* name;
    test::Colour colour;  // blue, green, red
  };
  const Named lines[] = {{"black", {0, 0, 0}},
                         {"dark brown", {0x10, 0x2c, 0x4a}},
                         {"dark grey", {0x40, 0x40, 0x40}},
                         {"red", {0x10, 0x10, 0xc0}}};
  const Named boards[] = {{"tan", {0x8a, 0xc4, 0xe8}},
                          {"white", {0xff, 0xff, 0xff}},
                          {"green", {0x60, 0xb0, 0x70}},
                          {"light wood", {0x87, 0xb8, 0xde}},
                          {"dark wood", {0x2b, 0x5a, 0x8b}}};
  for (const Named& line : lines) {
    for (const Named& board : boards) {
      for (std::int32_t lineWidth : {1, 3}) {
        test::BoardDrawing drawing = LargePieces(BoardOfSpacing(50, lineWidth));
        drawing.line = line.colour;
        drawing.background = board.colour;
        ExpectLocatedAndReadBack(drawing, std::string(line.name) + " lines on " + board.name +
                                              ", " + std::to_string(lineWidth) + " px");
      }
    }
  }
}

// A frame around the grid, thick or close to the outer lines, takes no part in the fit.
TEST(LocateBoard, BoardsWithThickFrames) {
  struct Case {
    std::int32_t spacing;
    std::int32_t lineWidth;
    std::int32_t frameWidth;
    std::int32_t frameGap;
  };
  for (const Case& c : {Case{40, 1, 4, 4}, Case{40, 3, 6, 8}, Case{64, 2, 8, 12},
                        Case{120, 4, 12, 20}, Case{30, 2, 3, 5}}) {
    test::BoardDrawing drawing = LargePieces(BoardOfSpacing(c.spacing, c.lineWidth));
    drawing.frameWidth = c.frameWidth;
    drawing.frameGap = c.frameGap;
    ExpectLocatedAndReadBack(drawing, std::to_string(c.spacing) + " px, frame " +
                                          std::to_string(c.frameWidth) + " px at " +
                                          std::to_string(c.frameGap));
  }
}

TEST(LocateBoard, AMidGamePositionIsReadWithTheOpeningsScheme) {
  const test::BoardDrawing opening = BoardOfSpacing(57, 2);
  RecognitionScheme scheme;
  ASSERT_TRUE(LearnSchemeFromImage(test::RenderBoard(opening), scheme));
  test::BoardDrawing later = opening;
  later.position.fill(kEmpty);
  later.position[CellIndex(0, 4)] = kBlackKing;
  later.position[CellIndex(1, 4)] = kBlackAdvisor;
  later.position[CellIndex(4, 2)] = kRedHorse;
  later.position[CellIndex(5, 0)] = kBlackPawn;
  later.position[CellIndex(8, 4)] = kRedKing;
  later.position[CellIndex(9, 8)] = kRedRook;
  later.position[CellIndex(1, 1)] = kRedCannon;
  CapturedImage image = test::RenderBoard(later);
  BoardPosition position;
  ReadPosition(test::LocatedCells(later), image, scheme, position);
  EXPECT_EQ(position, later.position);
}

TEST(LocateBoard, TallRiverMovesOnlyTheLowerHalf) {
  test::BoardDrawing drawing = BoardOfSpacing(40);
  drawing.riverHeight = 67;
  drawing.imageHeight += 27;
  CapturedImage image = test::RenderBoard(drawing);
  CellTable table;
  LocateBoard(image, table);
  EXPECT_EQ(table, test::LocatedCells(drawing));
  EXPECT_EQ(table[CellIndex(5, 0)].y - table[CellIndex(4, 0)].y, 67);
}

TEST(LocateBoard, BlankOrTinyImagesGiveAnInvalidTable) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
  };
  for (const Case& c : {Case{640, 480}, Case{41, 41}, Case{40, 400}, Case{0, 0}}) {
    CapturedImage image;
    AllocateImage(image, c.width, c.height);
    CellTable table;
    LocateBoard(image, table);
    EXPECT_FALSE(IsValidCellTable(table)) << c.width << " × " << c.height;
  }
  // A board whose buffer is shorter than its size says is not read.
  CapturedImage cut = test::RenderBoard(test::BoardDrawing{});
  cut.pixels.pop_back();
  CellTable table;
  LocateBoard(cut, table);
  EXPECT_FALSE(IsValidCellTable(table));
}

TEST(LocateBoard, LeavesTheImageUnchanged) {
  test::BoardDrawing drawing = BoardOfSpacing(50, 2);
  drawing.noise = 30;
  const CapturedImage image = test::RenderBoard(drawing);
  CapturedImage before;
  CopyImage(before, image);
  CellTable table;
  LocateBoard(image, table);
  EXPECT_EQ(image.width, before.width);
  EXPECT_EQ(image.height, before.height);
  EXPECT_EQ(image.pixels, before.pixels);
}

// A board drawn in a child window (itself inside a panel), beside a toolbar that also covers the
// first cell but is hidden, and a disabled overlay.
TEST(FindBoardWindow, FindsTheDeepestEnabledVisibleWindowAtTheFirstCell) {
  const test::BoardDrawing drawing = BoardOfSpacing(40);
  const CapturedImage image = test::RenderBoard(drawing);
  FakeWindowSystem system;
  const test::BoardWindows windows =
      test::AddBoardWindow(system, image, 200, 100,
                           {{{0, 20, 388, 450}, -1, true, true, "Panel"},
                            {{10, 25, 380, 445}, 0, true, true, "Board"},
                            {{0, 0, 388, 100}, -1, false, true, "HiddenToolbar"},
                            {{0, 0, 388, 450}, -1, true, false, "DisabledOverlay"}});
  CellTable table;
  LocateBoard(image, table);
  ASSERT_TRUE(IsValidCellTable(table));
  CellTable kept = table;
  EXPECT_EQ(FindBoardWindow(system, windows.top, kept, false), windows.children[1]);
  EXPECT_EQ(kept, table);
  CellTable converted = table;
  EXPECT_EQ(FindBoardWindow(system, windows.top, converted, true), windows.children[1]);
  for (int k = 0; k < kCells; ++k) {
    EXPECT_EQ(converted[k].x, table[k].x - 10);
    EXPECT_EQ(converted[k].y, table[k].y - 25);
  }
}

TEST(FindBoardWindow, FallsBackToTheTopLevelWindow) {
  FakeWindowSystem system;
  CapturedImage image;
  AllocateImage(image, 200, 200);
  // The first cell lies on the child's edge: containment is strict, so the child is not taken.
  const test::BoardWindows windows =
      test::AddBoardWindow(system, image, 0, 0, {{{50, 10, 150, 150}, -1}});
  CellTable table;
  table.fill({50, 60});
  EXPECT_EQ(FindBoardWindow(system, windows.top, table, true), windows.top);
  EXPECT_EQ(table[0], (CellPoint{50, 60}));
  table.fill({51, 60});
  EXPECT_EQ(FindBoardWindow(system, windows.top, table, true), windows.children[0]);
  EXPECT_EQ(table[0], (CellPoint{1, 50}));
  EXPECT_EQ(FindBoardWindow(system, 0x9999, table, true), WindowHandle{0x9999});
}

}  // namespace
}  // namespace pellinor
