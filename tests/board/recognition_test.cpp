/*
 * Tests how pieces are matched against a learned scheme. MatchPiece looks for one code's template
 * near a cell centre, and ReadCell returns the code found at a cell or kEmpty. The fixture learns
 * its scheme in SetUp from a rendered default board, then renders single pieces on one probe cell,
 * so each test reads pictures drawn the same way as the learned ones. Further tests cover template
 * sizes, searches at and beyond the image's edges, schemes and images that cannot be read, and the
 * piece codes with their opening position.
 */
#include <gtest/gtest.h>

#include "board/captured_image.h"
#include "board/cell_reading.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "tests/support/board_renderer.h"

namespace pellinor {
namespace {

// Row 2, column 4, going by how CellIndex(row, column) is used for the opening below.
constexpr int kProbeCell = CellIndex(2, 4);

test::BoardDrawing Board57() {
  test::BoardDrawing drawing;
  // A spacing of 57 gives templates of 20 × 20 pixels: 57 / 4 = 14, which is capped at a half size
  // of 10.
  drawing.spacingX = drawing.spacingY = 57;
  drawing.left = 50;
  drawing.top = 50;
  drawing.lineWidth = 2;
  drawing.imageWidth = 560;
  drawing.imageHeight = 620;
  return drawing;
}

class Recognition : public ::testing::Test {
 protected:
  // ASSERT_TRUE ends each test here if learning fails, so no test runs against an unlearned
  // scheme.
  void SetUp() override { ASSERT_TRUE(LearnSchemeFromImage(test::RenderBoard(Board57()), scheme)); }

  // A board holding one piece on the probe cell, drawn `shift` pixels away from its centre.
  CapturedImage OnePiece(std::int32_t code, CellPoint shift = {}) {
    test::BoardDrawing drawing = Board57();
    // Clears every other cell, so only the probe cell can hold a match.
    drawing.position.fill(kEmpty);
    drawing.position[kProbeCell] = code;
    drawing.pieceShift = shift;
    CapturedImage image = test::RenderBoard(drawing);
    return image;
  }

  // The probe cell's centre as located from the drawing, not moved with the piece's shift.
  CellPoint Probe() const { return test::LocatedCells(Board57())[kProbeCell]; }

  RecognitionScheme scheme;
};

TEST_F(Recognition, PieceIsFoundWithin20PixelsAndNotBeyond) {
  struct Case {
    CellPoint shift;
    bool found;
  };
  // On each axis, shifts up to 20 pixels are found and shifts of 21 are not. {-20, 7} shows that
  // the two axes are limited separately.
  for (const Case& c : {Case{{0, 0}, true}, Case{{20, 20}, true}, Case{{-20, -20}, true},
                        Case{{20, -20}, true}, Case{{-20, 7}, true}, Case{{21, 0}, false},
                        Case{{0, -21}, false}, Case{{21, 21}, false}, Case{{-21, 20}, false}}) {
    const CapturedImage image = OnePiece(kRedHorse, c.shift);
    EXPECT_EQ(MatchPiece(image, scheme, Probe().x, Probe().y, kRedHorse), c.found)
        << c.shift.x << ", " << c.shift.y;
    // ReadCell agrees with MatchPiece: a piece that is not found reads as kEmpty.
    EXPECT_EQ(ReadCell(image, scheme, Probe()), c.found ? kRedHorse : kEmpty)
        << c.shift.x << ", " << c.shift.y;
  }
}

TEST_F(Recognition, OneDifferingPixelHidesThePiece) {
  CapturedImage image = OnePiece(kBlackCannon);
  ASSERT_EQ(ReadCell(image, scheme, Probe()), kBlackCannon);
  // Corners and centre of the template area.
  const std::int32_t hw = TemplateHalfWidth(scheme);
  const std::int32_t hh = TemplateHalfHeight(scheme);
  // For a half size h, the template spans -h to h - 1 around the centre, so these points include
  // both extreme corners.
  for (const CellPoint at :
       {CellPoint{-hw, -hh}, CellPoint{hw - 1, hh - 1}, CellPoint{0, 0}, CellPoint{hw - 1, -hh}}) {
    CapturedImage changed;
    // Copies the image, so each case changes one pixel of the unaltered picture.
    CopyImage(changed, image);
    // Flipping the lowest bit of channel 1 is the smallest possible change, and a match needs
    // every pixel word to be equal.
    PixelAt(changed, Probe().x + at.x, Probe().y + at.y)[1] ^= 1;
    EXPECT_FALSE(MatchPiece(changed, scheme, Probe().x, Probe().y, kBlackCannon))
        << at.x << ", " << at.y;
    EXPECT_EQ(ReadCell(changed, scheme, Probe()), kEmpty) << at.x << ", " << at.y;
  }
}

TEST_F(Recognition, LowerCodeWins) {
  // Two templates that both match: the red elephant's picture also under code 1, the black
  // elephant's also under code 10.
  scheme.templates[kBlackHorse] = scheme.templates[kRedElephant];
  scheme.templates[kRedAdvisor] = scheme.templates[kBlackElephant];
  // The red elephant's picture now matches both its own code and code 1, and ReadCell returns 1,
  // the lower one.
  EXPECT_EQ(ReadCell(OnePiece(kRedElephant), scheme, Probe()), kBlackHorse);
  // The black elephant's own code is lower than 10, so it reads as itself. MatchPiece still finds
  // code 10 as well, because each code is matched on its own and only ReadCell chooses among them.
  EXPECT_EQ(ReadCell(OnePiece(kBlackElephant), scheme, Probe()), kBlackElephant);
  EXPECT_TRUE(MatchPiece(OnePiece(kBlackElephant), scheme, Probe().x, Probe().y, kRedAdvisor));
}

TEST_F(Recognition, EveryCodeReadsAsItself) {
  for (std::int32_t code = 0; code < kPieceKinds; ++code) {
    // The shift {3, -5} stays within the 20-pixel search.
    const CapturedImage image = OnePiece(code, {3, -5});
    EXPECT_EQ(ReadCell(image, scheme, Probe()), code);
    // Each image matches only its own code, so no two learned templates are alike.
    for (std::int32_t other = 0; other < kPieceKinds; ++other)
      EXPECT_EQ(MatchPiece(image, scheme, Probe().x, Probe().y, other), other == code)
          << code << other;
  }
}

TEST(TemplateGeometry, HalfSizesAreAQuarterOfTheSpacingUpToTen) {
  struct Case {
    std::int32_t spacing;
    std::int32_t half;
  };
  // The half size is spacing / 4, capped at 10 and truncated toward zero: 30 gives 7, 50 gives 10,
  // 3 gives 0 and -9 gives -2.
  for (const Case& c : {Case{30, 7}, Case{32, 8}, Case{40, 10}, Case{50, 10}, Case{60, 10},
                        Case{3, 0}, Case{-9, -2}}) {
    RecognitionScheme scheme;
    scheme.dx = c.spacing;
    scheme.dy = c.spacing;
    EXPECT_EQ(TemplateHalfWidth(scheme), c.half) << c.spacing;
    EXPECT_EQ(TemplateHalfHeight(scheme), c.half) << c.spacing;
  }
}

TEST(TemplateGeometry, AnEmptyTemplateMatchesEveryCellAsCodeZero) {
  RecognitionScheme scheme;
  // dx 3 gives a half width of 0, so the template covers no pixels and matches anywhere.
  scheme.dx = 3;
  scheme.dy = 50;
  CapturedImage image;
  AllocateImage(image, 100, 100);
  EXPECT_TRUE(MatchPiece(image, scheme, 50, 50, kRedPawn));
  // When every code matches, ReadCell returns the lowest one, code 0.
  EXPECT_EQ(ReadCell(image, scheme, {50, 50}), kBlackRook);
}

// Searches near or beyond the image's edges never read outside the pixels; a block that would
// leave the image does not match, one that touches the edge from inside does.
TEST(SearchNearTheEdge, StaysInsideTheImage) {
  RecognitionScheme scheme;
  scheme.dx = scheme.dy = 40;                        // 20 × 20 templates
  for (auto& slot : scheme.templates) slot.fill(0);  // black: matches any black block
  CapturedImage image;
  AllocateImage(image, 64, 48);
  for (std::int32_t y = 1; y <= 48; ++y)
    for (std::int32_t x = 0; x < 64; ++x) test::SetPixel(image, x, y, {200, 200, 200});
  struct Case {
    CellPoint centre;
    bool found;
  };
  const auto black = [&](std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h) {
    for (std::int32_t y = top; y < top + h; ++y)
      for (std::int32_t x = left; x < left + w; ++x) test::SetPixel(image, x, y, {0, 0, 0});
  };
  // Covers x 0 to 19 and y 1 to 20, which is exactly one 20 × 20 template placed at centre (10,
  // 11).
  black(0, 1, 20, 20);  // the block at the top-left corner
  // (0, 1) is 10 pixels from (10, 11) on each axis, so it is within reach. (-30, -29) and (-31,
  // 11) are 40 and 41 pixels away in x. The extreme centres must simply give false.
  for (const Case& c : {Case{{10, 11}, true}, Case{{0, 1}, true}, Case{{-30, -29}, false},
                        Case{{-31, 11}, false}, Case{{63, 48}, false}, Case{{5000, 5000}, false},
                        Case{{-2000000000, 2000000000}, false}, Case{{INT32_MAX, INT32_MAX}, false},
                        Case{{INT32_MIN, INT32_MIN}, false}, Case{{INT32_MIN, INT32_MAX}, false}}) {
    EXPECT_EQ(MatchPiece(image, scheme, c.centre.x, c.centre.y, 0), c.found)
        << c.centre.x << ", " << c.centre.y;
  }
  // A 20 × 19 block at the bottom-right corner is one row short of the template.
  black(44, 30, 20, 19);
  EXPECT_FALSE(MatchPiece(image, scheme, 54, 40, 0));
  black(44, 29, 20, 1);
  EXPECT_TRUE(MatchPiece(image, scheme, 54, 40, 0));
}

// Schemes made in memory are not checked as loaded ones are: reading stays in range with any
// template word and any cell centre.
TEST(OutOfRangeSchemes, ReadNothingOutsideTheImage) {
  RecognitionScheme scheme;
  scheme.dx = scheme.dy = 40;
  // This word is above 24 bits, so no pixel word can equal it and template 0 never matches.
  scheme.templates[0][0] = 0xFFFF0000;  // no pixel has this word
  CapturedImage image;
  AllocateImage(image, 100, 100);
  EXPECT_FALSE(MatchPiece(image, scheme, 50, 50, 0));
  // Template 1 is still all zeros and the image is all black, so ReadCell moves on to code 1.
  EXPECT_EQ(ReadCell(image, scheme, {50, 50}), 1);  // the next template, all black, is found
  const CellReader reader(scheme, EmptyLook());
  // A CellReader built with a default EmptyLook reports the same code as a piece.
  EXPECT_EQ(reader.Read(image, {50, 50}), (CellReading{CellLook::Piece, 1}));
  for (CellPoint far : {CellPoint{INT32_MAX, INT32_MAX}, CellPoint{INT32_MIN, 50},
                        CellPoint{50, INT32_MIN}, CellPoint{-100, 50}, CellPoint{50, 200}}) {
    EXPECT_EQ(ReadCell(image, scheme, far), kEmpty) << far.x << ", " << far.y;
    // Far centres give kEmpty and a default CellReading instead of reading outside the image.
    EXPECT_EQ(reader.Read(image, far), CellReading{}) << far.x << ", " << far.y;
  }
}

TEST(UnreadableImages, ShowNoPiece) {
  RecognitionScheme scheme;
  scheme.dx = scheme.dy = 40;
  CapturedImage image;
  AllocateImage(image, 100, 100);  // black, like the zeroed templates
  EXPECT_TRUE(MatchPiece(image, scheme, 50, 50, 0));
  // Codes -1 and 14 lie outside the templates and do not match, even on a black image.
  EXPECT_FALSE(MatchPiece(image, scheme, 50, 50, -1));
  EXPECT_FALSE(MatchPiece(image, scheme, 50, 50, 14));
  CapturedImage cut;
  AllocateImage(cut, 100, 100);
  // One pixel short: the buffer no longer covers width × height, and the image gives no match at
  // all.
  cut.pixels.pop_back();  // a buffer shorter than the image's size
  EXPECT_FALSE(MatchPiece(cut, scheme, 50, 50, 0));
  EXPECT_EQ(ReadCell(cut, scheme, {50, 50}), kEmpty);
}

TEST(PieceCodes, SidesAndTheOpening) {
  struct Case {
    std::int32_t code;
    Side side;
  };
  // Codes 0 to 6 are black and 7 to 13 are red. Any other code has no side.
  for (const Case& c :
       {Case{0, Side::Black}, Case{6, Side::Black}, Case{7, Side::Red}, Case{13, Side::Red},
        Case{14, Side::None}, Case{-1, Side::None}, Case{15, Side::None}}) {
    EXPECT_EQ(PieceSide(c.code), c.side) << c.code;
  }
  const BoardPosition opening = OpeningPosition();
  const std::int32_t top[kColumns] = {0, 1, 2, 3, 4, 3, 2, 1, 0};
  for (int column = 0; column < kColumns; ++column) {
    EXPECT_EQ(opening[CellIndex(0, column)], top[column]);
    // Red's back row repeats black's, with 7 added to each code.
    EXPECT_EQ(opening[CellIndex(9, column)], top[column] + 7);
    EXPECT_EQ(opening[CellIndex(3, column)], column % 2 == 0 ? kBlackPawn : kEmpty);
    EXPECT_EQ(opening[CellIndex(6, column)], column % 2 == 0 ? kRedPawn : kEmpty);
  }
  EXPECT_EQ(opening[CellIndex(2, 1)], kBlackCannon);
  EXPECT_EQ(opening[CellIndex(7, 7)], kRedCannon);
  // 90 cells minus 16 pieces per side.
  EXPECT_EQ(std::count(opening.begin(), opening.end(), kEmpty), 90 - 32);
}

}  // namespace
}  // namespace pellinor
