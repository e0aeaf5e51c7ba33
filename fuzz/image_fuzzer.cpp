// Window images of any size and content: located, learned from and read. Half the inputs draw a
// board with fuzzed geometry and pieces and then paint fuzzed patches over it, so that locating
// and learning get far; the others are raw pixels of a fuzzed size.

#include <algorithm>
#include <cstring>

#include "board/board_locator.h"
#include "board/captured_image.h"
#include "board/cell_reading.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  CapturedImage image = in.Byte() & 1 ? DrawnImage(in) : RawImage(in);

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
