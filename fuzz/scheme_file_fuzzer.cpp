// Scheme files as they come from other machines: any bytes, and well-formed schemes of fuzzed
// values (a record that IsUsableScheme accepts, in the file's little-endian layout) are loaded as a
// scheme file; a scheme that loads is used to read and follow a board, as `pellinor-cli read` and
// every follow do.
// - A file of any other size or with values reading cannot use is refused and the record is left
//   as it was; a well-formed file loads, holding exactly its values.
// - The run's one data folder is removed when it ends.

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "board/captured_image.h"
#include "board/cell_reading.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "following/game_follower.h"
#include "fuzz/fuzz_folder.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/board_renderer.h"

namespace {

using namespace pellinor;

const CapturedImage& Board() {
  static const CapturedImage image = [] {
    test::BoardDrawing drawing;
    drawing.imageWidth = 200;
    drawing.imageHeight = 220;
    drawing.left = drawing.top = 20;
    drawing.spacingX = drawing.spacingY = 20;
    return test::RenderBoard(drawing);
  }();
  return image;
}

// A record reading can use, its values drawn from the input: spacings and cells near a real
// board's or anywhere in range, template words of 24 bits.
RecognitionScheme WellFormed(fuzz::Input& in) {
  RecognitionScheme scheme;
  const bool near = in.Byte() & 1;
  scheme.dx = near ? in.Range(0, 60) : in.Range(0, kMaxSchemeSpacing);
  scheme.dy = near ? in.Range(0, 60) : in.Range(0, kMaxSchemeSpacing);
  for (int k = 0; k < kCells; ++k) {
    const CellPoint cell{20 + k % kColumns * scheme.dx, 20 + k / kColumns * scheme.dy};
    scheme.cells[k] =
        near ? CellPoint{std::min(cell.x + in.Range(0, 2), kMaxSchemeCoordinate),
                         std::min(cell.y + in.Range(0, 2), kMaxSchemeCoordinate)}
             : CellPoint{in.Range(0, kMaxSchemeCoordinate), in.Range(0, kMaxSchemeCoordinate)};
  }
  for (auto& slot : scheme.templates)
    for (std::uint32_t& word : slot) word = in.Left() > 0 ? in.Dword() & 0xFFFFFF : word;
  return scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& folder = fuzz::DataFolderForRun("scheme-file-fuzz");
  const bool wellFormed = size > 0 && data[0] == 0;
  RecognitionScheme written;
  if (wellFormed) {
    fuzz::Input in(data + 1, size - 1);
    written = WellFormed(in);
    // The file's layout: the record's fields as little-endian 32-bit words.
    static_assert(std::endian::native == std::endian::little);
    std::ofstream(folder / "scheme", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(&written), sizeof written);
  } else {
    std::ofstream(folder / "scheme", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  RecognitionScheme scheme;
  scheme.dx = 7;
  const RecognitionScheme before = scheme;
  if (LoadScheme("scheme", scheme) != SchemeLoadError::None) {
    if (wellFormed) __builtin_trap();  // a well-formed file must load
    if (std::memcmp(&scheme, &before, sizeof scheme) != 0) __builtin_trap();  // record changed
    return 0;
  }
  if (wellFormed ? std::memcmp(&scheme, &written, sizeof scheme) != 0
                 : size != kSchemeFileBytes || std::memcmp(&scheme, data, size) != 0)
    __builtin_trap();
  if (!IsUsableScheme(scheme)) __builtin_trap();

  CapturedImage image = Board();
  image.scheme = &scheme;
  BoardPosition position;
  ReadPosition(scheme.cells, image, position);
  const EmptyLook look = EmptyLook::LoadFrom(scheme);
  const CellReader reader(scheme, look);
  for (int k = 0; k < kCells; k += 7) reader.Read(image, scheme.cells[k]);

  GameFollower follower(scheme);
  auto frame = std::make_unique<CapturedImage>(Board());
  frame->scheme = &scheme;
  follower.Feed(std::move(frame));
  return 0;
}
