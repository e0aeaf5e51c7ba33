// Scheme files as they come from other machines: any bytes are loaded as a scheme file, and a
// scheme that loads is used to read and follow a board, as `pellinor-cli read` and every follow do.

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "board/captured_image.h"
#include "board/cell_reading.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "following/game_follower.h"
#include "platform/paths.h"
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

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("pellinor-scheme-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    SetDataFolder(path);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = Folder();
  std::ofstream(folder / "scheme", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  RecognitionScheme scheme;
  scheme.dx = 7;
  const RecognitionScheme before = scheme;
  if (LoadScheme("scheme", scheme) != SchemeLoadError::None) {
    if (std::memcmp(&scheme, &before, sizeof scheme) != 0) __builtin_trap();  // record changed
    return 0;
  }
  if (size != kSchemeFileBytes || !IsUsableScheme(scheme)) __builtin_trap();

  CapturedImage image = Board();
  BoardPosition position;
  ReadPosition(scheme.cells, image, scheme, position);
  const EmptyLook look = EmptyLook::LoadFrom(scheme);
  const CellReader reader(scheme, look);
  for (int k = 0; k < kCells; k += 7) reader.Read(image, scheme.cells[k]);

  GameFollower follower(scheme);
  auto frame = std::make_unique<CapturedImage>(Board());
  follower.Feed(std::move(frame));
  return 0;
}
