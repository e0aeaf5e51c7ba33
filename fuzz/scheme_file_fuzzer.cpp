// Scheme files as they come from other machines: any bytes, and well-formed schemes of fuzzed
// values (a record that IsUsableScheme accepts, in the file's little-endian layout; some of them a
// scheme learned from the board read, with a few values changed) are loaded as a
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
#include "board/scheme_learning.h"
#include "following/game_follower.h"
#include "fuzz/fuzz_folder.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/board_renderer.h"

namespace {

using namespace pellinor;

test::BoardDrawing Drawing() {
  test::BoardDrawing drawing;
  drawing.imageWidth = 340;
  drawing.imageHeight = 375;
  drawing.left = drawing.top = 26;
  drawing.spacingX = drawing.spacingY = 36;
  return drawing;
}

const CapturedImage& Board() {
  static const CapturedImage image = test::RenderBoard(Drawing());
  return image;
}

// The scheme learned from Board(): edited, it still reads and follows that board far.
const RecognitionScheme& Learned() {
  static const RecognitionScheme scheme = [] {
    RecognitionScheme learned;
    if (!LearnSchemeFromImage(Board(), learned)) __builtin_trap();
    return learned;
  }();
  return scheme;
}

// A record reading can use, its values drawn from the input: the learned scheme with a few values
// changed, or spacings and cells near a real board's or anywhere in range, template words of 24
// bits.
RecognitionScheme WellFormed(fuzz::Input& in) {
  const std::uint8_t kind = in.Byte() % 3;
  if (kind == 0) {
    RecognitionScheme scheme = Learned();
    static_assert(sizeof scheme % 4 == 0);
    std::int32_t words[sizeof scheme / 4];
    std::memcpy(words, &scheme, sizeof scheme);
    constexpr int kCellWords = 2 + 2 * kCells;  // the spacings and the cells come first
    for (int edits = in.Range(1, 8); edits > 0; --edits) {
      const int at = in.Range(0, sizeof scheme / 4 - 1);
      const std::int32_t limit = at < 2            ? kMaxSchemeSpacing
                                 : at < kCellWords ? kMaxSchemeCoordinate
                                                   : 0xFFFFFF;
      words[at] =
          in.Byte() & 1 ? in.Range(0, limit) : std::clamp(words[at] + in.Range(-3, 3), 0, limit);
    }
    std::memcpy(&scheme, words, sizeof scheme);
    return scheme;
  }
  RecognitionScheme scheme;
  const bool near = kind == 1;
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
  BoardPosition position;
  ReadPosition(scheme.cells, image, scheme, position);
  const EmptyLook look = EmptyLook::LoadFrom(scheme);
  const CellReader reader(scheme, look);
  for (int k = 0; k < kCells; k += 7) reader.Read(image, scheme.cells[k]);

  GameFollower follower(scheme);
  auto frame = std::make_unique<CapturedImage>(Board());
  const auto start = GameFollower::Clock::time_point{} + std::chrono::hours(1);
  follower.Feed(std::move(frame), Frame::Settled, start);
  // Then the cannon to the centre (h2e2), as the next image shows it.
  static const CapturedImage moved = [] {
    test::BoardDrawing drawing = Drawing();
    drawing.position[CellIndex(7, 7)] = kEmpty;
    drawing.position[CellIndex(7, 4)] = kRedCannon;
    return test::RenderBoard(drawing);
  }();
  follower.Feed(std::make_unique<CapturedImage>(moved), Frame::Settled,
                start + std::chrono::seconds(1));
  return 0;
}
