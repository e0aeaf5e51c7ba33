#include <gtest/gtest.h>

#include <random>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "tests/support/board_renderer.h"
#include "tests/support/oracle.h"

namespace pellinor {
namespace {

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Between(1, 100) <= percent; }

  // Any spacing, offset (also partly outside the image), river, line width and noise; the
  // opening or random pieces.
  test::BoardDrawing Board() {
    test::BoardDrawing d;
    d.spacingX = Between(30, 64);
    d.spacingY = Chance(70) ? d.spacingX : Between(30, 64);
    d.imageWidth = Between(60, 560);
    d.imageHeight = Between(60, 620);
    d.left = Between(-40, 80);
    d.top = Between(-40, 80);
    d.riverHeight = Chance(70) ? 0 : Between(d.spacingY / 2, 2 * d.spacingY);
    d.lineWidth = Between(1, 3);
    d.palaceDiagonals = Chance(80);
    d.noise = Chance(50) ? 0 : Between(1, 45);
    d.noiseOnPieces = Chance(30);
    d.seed = static_cast<std::uint32_t>(random_());
    if (Chance(50))
      for (std::int32_t& code : d.position) code = Chance(70) ? kEmpty : Between(0, 13);
    d.pieceShift = {Between(-3, 3), Between(-3, 3)};
    return d;
  }

 private:
  std::mt19937 random_;
};

// The locator departs from the literal one in two ways: an edge strength or weighted sum of 256 or
// more no longer wraps (so its edge map keeps every literal edge and adds the wrapped ones), and
// the grid is fitted to all lines with crossings, found with shorter arms on small boards and
// freed of glyph strokes. The agreement therefore holds where the literal locator is right: on
// every board without a wrapped edge the edge maps and the crossings agree, and wherever the
// literal table is where the scan meets the drawn crossings, the tables agree.
TEST(OracleAgreement, LocatorOnGeneratedBoards) {
  Generator generate(20240611);
  int located = 0, unwrapped = 0, literalRight = 0;
  for (int n = 0; n < 300; ++n) {
    const test::BoardDrawing drawing = generate.Board();
    const CapturedImage image = test::RenderBoard(drawing);
    const std::vector<std::uint8_t> edges = oracle::EdgeMap(image);
    EdgeMap map;
    BuildEdgeMap(image, map);
    int added = 0;
    for (std::int32_t y = 1; y <= image.height; ++y) {
      for (std::int32_t x = 0; x < image.width; ++x) {
        const bool literal = edges[(y - 1) * image.width + x] == 255;
        ASSERT_TRUE(map.At(x, y) || !literal)
            << "board " << n << " lost the edge " << x << ", " << y;
        added += map.At(x, y) != literal;
      }
    }
    if (added == 0) {
      ++unwrapped;
      ASSERT_EQ(FindCrossings(map), oracle::Crossings(edges, image.width, image.height))
          << "board " << n;
    }
    CellTable fast, literal;
    LocateBoard(image, fast);
    oracle::LocateBoard(image, literal);
    if (literal == test::LocatedCells(drawing)) {
      ++literalRight;
      ASSERT_EQ(fast, literal) << "board " << n;
    }
    located += IsValidCellTable(fast);
  }
  EXPECT_GT(located, 60);  // enough boards were whole enough to be found
  EXPECT_GT(unwrapped, 30);
  EXPECT_GT(literalRight, 20);
}

TEST(OracleAgreement, MatcherOnGeneratedBoards) {
  Generator generate(7);
  int pieces = 0;
  for (int n = 0; n < 100; ++n) {
    test::BoardDrawing drawing = generate.Board();
    drawing.imageWidth = 2 * drawing.left + 8 * drawing.spacingX + generate.Between(0, 60);
    drawing.imageHeight = 2 * drawing.top + 9 * drawing.spacingY + generate.Between(0, 60);
    drawing.left = generate.Between(20, 60);
    drawing.top = generate.Between(20, 60);
    drawing.position = OpeningPosition();
    drawing.noise = generate.Between(0, 8);
    drawing.noiseOnPieces = false;
    RecognitionScheme scheme;
    if (!LearnSchemeFromImage(test::RenderBoard(drawing), scheme)) continue;
    if (generate.Chance(15)) {  // degenerate or foreign spacings
      scheme.dx = generate.Between(-8, 90);
      scheme.dy = generate.Between(-8, 90);
    }
    // The same program's board later: other pieces, drawn off their crossings, and cells that
    // may lie near or beyond the image's edges.
    for (std::int32_t& code : drawing.position)
      code = generate.Chance(60) ? kEmpty : generate.Between(0, 13);
    drawing.pieceShift = {generate.Between(-24, 24), generate.Between(-24, 24)};
    drawing.seed += 1;
    CapturedImage image = test::RenderBoard(drawing);
    CellTable cells = test::LocatedCells(drawing);
    for (CellPoint& p : cells) {
      if (generate.Chance(10))
        p = {generate.Between(-40, image.width + 40), generate.Between(-40, image.height + 40)};
    }
    BoardPosition fast, literal;
    ReadPosition(cells, image, scheme, fast);
    oracle::ReadPosition(cells, image, scheme, literal);
    ASSERT_EQ(fast, literal) << "board " << n;
    for (int k = 0; k < kCells; ++k) {
      const std::int32_t code = generate.Between(0, 13);
      ASSERT_EQ(MatchPiece(image, scheme, cells[k].x, cells[k].y, code),
                oracle::MatchPiece(image, scheme, cells[k].x, cells[k].y, code))
          << "board " << n << ", cell " << k << ", code " << code;
      pieces += fast[k] != kEmpty;
    }
  }
  EXPECT_GT(pieces, 700);  // the boards did show pieces that were recognised
}

}  // namespace
}  // namespace pellinor
