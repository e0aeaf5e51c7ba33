// Window images of any size and content: located, learned from and read.
// - A third of the inputs draw a board as programs draw theirs: spacings of 22 to 64 pixels, lines
//   of 1 to 4, tinted board and line colours, noise, a frame, pieces 4/5 of the spacing across in
//   the opening or a position of a legal game. The cells must be located where they were drawn, and
//   the position read must be the one drawn (with a scheme learned from that drawing's opening).
// - A third draw a board with any geometry and paint patches over it; a third are raw pixels of a
//   fuzzed size. Nothing may crash, and a learned scheme must be usable.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_reading.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "fuzz/fuzz_games.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/board_renderer.h"

namespace {

using namespace pellinor;

CapturedImage RawImage(fuzz::Input& in) {
  CapturedImage image;
  const std::uint8_t mode = in.Byte();
  if (mode % 8 == 0) {
    // Any size at all: the image type's own contract.
    AllocateImage(image, static_cast<std::int32_t>(in.Dword()),
                  static_cast<std::int32_t>(in.Dword()));
  } else {
    AllocateImage(image, in.Range(0, 480), in.Range(0, 480));
  }
  if (in.Left() > 0) {
    for (std::size_t i = 0; i < image.pixels.size(); i += in.Left())
      std::memcpy(image.pixels.data() + i, in.Rest(), std::min(in.Left(), image.pixels.size() - i));
  }
  if (mode & 0x80 && !image.pixels.empty()) image.pixels.pop_back();  // a short buffer
  return image;
}

CapturedImage DrawnImage(fuzz::Input& in) {
  test::BoardDrawing drawing;
  drawing.spacingX = in.Range(8, 64);
  drawing.spacingY = in.Range(8, 64);
  drawing.left = in.Range(-20, 80);
  drawing.top = in.Range(-20, 80);
  drawing.imageWidth = std::clamp(drawing.left + 8 * drawing.spacingX + in.Range(-30, 60), 1, 700);
  drawing.imageHeight = std::clamp(drawing.top + 9 * drawing.spacingY + in.Range(-30, 60), 1, 700);
  drawing.lineWidth = in.Range(1, 3);
  drawing.palaceDiagonals = in.Byte() & 1;
  drawing.riverHeight = in.Byte() & 1 ? in.Range(8, 80) : 0;
  drawing.noise = in.Range(0, 12);
  drawing.pieceShift = {in.Range(-3, 3), in.Range(-3, 3)};
  if (in.Byte() & 1) {
    for (std::int32_t& cell : drawing.position) {
      const std::uint8_t b = in.Byte();
      if (b < 64) cell = b % (kPieceKinds + 1);
    }
  }
  CapturedImage image = test::RenderBoard(drawing);
  // Patches of one colour.
  for (int patches = in.Range(0, 6); patches > 0; --patches) {
    const std::int32_t x = in.Range(0, image.width), y = in.Range(1, image.height);
    const std::int32_t w = in.Range(1, 60), h = in.Range(1, 60);
    const std::uint8_t b = in.Byte(), g = in.Byte(), r = in.Byte();
    for (std::int32_t row = y; row < std::min(y + h, image.height + 1); ++row)
      for (std::int32_t col = x; col < std::min(x + w, image.width); ++col) {
        std::uint8_t* p = PixelAt(image, col, row);
        p[0] = b, p[1] = g, p[2] = r;
      }
  }
  return image;
}

test::Colour Tinted(fuzz::Input& in, test::Colour colour) {
  auto tint = [&in](std::uint8_t channel) {
    return static_cast<std::uint8_t>(std::clamp(channel + in.Range(-12, 12), 0, 255));
  };
  return {tint(colour.blue), tint(colour.green), tint(colour.red)};
}

void CheckDrawnBoard(fuzz::Input& in) {
  test::BoardDrawing drawing;
  const std::int32_t spacing = in.Range(22, 64);
  drawing.spacingX = drawing.spacingY = spacing;
  drawing.lineWidth = in.Range(1, spacing < 30 ? 3 : 4);
  if (in.Byte() & 1) {
    drawing.frameWidth = in.Range(3, std::max(3, spacing / 8));
    const std::int32_t gap = std::max(4, drawing.lineWidth + 3);
    drawing.frameGap = in.Range(gap, std::max(gap + 1, spacing / 5));
  }
  const std::int32_t frame = drawing.frameWidth + drawing.frameGap;
  drawing.left = std::max(33, spacing / 2 + 12) + frame + in.Range(0, 20);
  drawing.top = std::max(45, spacing / 2 + 12) + frame + in.Range(0, 20);
  drawing.imageWidth = (2 * drawing.left + 8 * spacing + 3) / 4 * 4;
  drawing.imageHeight = 2 * drawing.top + 9 * spacing;
  const test::Colour lines[] = {
      {0, 0, 0}, {0x10, 0x2c, 0x4a}, {0x40, 0x40, 0x40}, {0x10, 0x10, 0xc0}};
  const test::Colour boards[] = {{0x8a, 0xc4, 0xe8},
                                 {0xff, 0xff, 0xff},
                                 {0x60, 0xb0, 0x70},
                                 {0x87, 0xb8, 0xde},
                                 {0x2b, 0x5a, 0x8b}};
  drawing.line = Tinted(in, lines[in.Byte() % 4]);
  drawing.background = Tinted(in, boards[in.Byte() % 5]);
  drawing.noise = in.Range(0, 6);
  drawing.seed = in.Dword();
  // Pieces as large as programs draw them (at the smallest spacings, smaller ones are not learned:
  // the opening reads back wrong with noise on the board).
  drawing.pieceHalfSize = spacing * 2 / 5 - (in.Byte() & 1);
  const bool opening = in.Byte() & 1;
  if (!opening) drawing.position = fuzz::LegalPosition(in, 60).board;

  const CapturedImage image = test::RenderBoard(drawing);
  CellTable table;
  LocateBoard(image, table);
  if (!IsValidCellTable(table)) __builtin_trap();
  const CellTable drawn = test::DrawnCells(drawing);
  for (int k = 0; k < kCells; ++k)
    if (std::abs(table[k].x - drawn[k].x) > drawing.lineWidth + 1 ||
        std::abs(table[k].y - drawn[k].y) > drawing.lineWidth + 1)
      __builtin_trap();
  test::BoardDrawing start = drawing;
  start.position = OpeningPosition();
  RecognitionScheme scheme;
  if (!LearnSchemeFromImage(opening ? image : test::RenderBoard(start), scheme)) __builtin_trap();
  BoardPosition position;
  ReadPosition(table, image, scheme, position);
  if (position != drawing.position) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t kind = in.Byte() % 3;
  if (kind == 2) {
    CheckDrawnBoard(in);
    return 0;
  }
  CapturedImage image = kind == 1 ? DrawnImage(in) : RawImage(in);

  CellTable table;
  LocateBoard(image, table);
  RecognitionScheme scheme;
  if (!LearnSchemeFromImage(image, scheme)) return 0;
  if (!IsUsableScheme(scheme)) __builtin_trap();  // a learned scheme must load again
  BoardPosition position;
  ReadPosition(table, image, scheme, position);
  const CellReader reader(scheme, EmptyLook::LoadFrom(scheme));
  for (int k = 0; k < kCells; ++k) reader.Read(image, table[k]);
  return 0;
}
