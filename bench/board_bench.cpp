// Board reading on a 1920 × 1080 capture holding a 57-pixel board and a 3840 × 2160 capture holding
// a 200-pixel board (a maximised window on a 4K screen), both in the opening position.

#include <benchmark/benchmark.h>

#include "bench/copy_baseline.h"
#include "board/board_locator.h"
#include "board/cell_table.h"
#include "board/piece_recognition.h"
#include "board/recognition_scheme.h"
#include "board/scheme_learning.h"
#include "tests/support/board_renderer.h"
#include "tests/support/oracle.h"

namespace {

using namespace pellinor;

const CapturedImage& Capture1080p() {
  static const CapturedImage image = [] {
    test::BoardDrawing drawing;
    drawing.imageWidth = 1920;
    drawing.imageHeight = 1080;
    drawing.left = 610;
    drawing.top = 250;
    drawing.spacingX = drawing.spacingY = 57;
    drawing.lineWidth = 2;
    drawing.noise = 3;  // a faint texture, so that no area of the window is flat
    return test::RenderBoard(drawing);
  }();
  return image;
}

const CapturedImage& Capture2160p() {
  static const CapturedImage image = [] {
    test::BoardDrawing drawing;
    drawing.imageWidth = 3840;
    drawing.imageHeight = 2160;
    drawing.left = 1120;
    drawing.top = 180;
    drawing.spacingX = drawing.spacingY = 200;
    drawing.lineWidth = 3;
    drawing.pieceHalfSize = 80;
    drawing.noise = 3;
    return test::RenderBoard(drawing);
  }();
  return image;
}

void BM_Memcpy_1080p(benchmark::State& state) {
  CopyPixels(state, Capture1080p());
}
BENCHMARK(BM_Memcpy_1080p);

void BM_LocateBoard_1080p(benchmark::State& state) {
  const CapturedImage& image = Capture1080p();
  CellTable table;
  for (auto _ : state) {
    LocateBoard(image, table);
    benchmark::DoNotOptimize(table);
  }
  if (!IsValidCellTable(table)) state.SkipWithError("no board located");
}
BENCHMARK(BM_LocateBoard_1080p);

void BM_Memcpy_2160p(benchmark::State& state) {
  CopyPixels(state, Capture2160p());
}
BENCHMARK(BM_Memcpy_2160p)->Unit(benchmark::kMicrosecond);

void BM_LocateBoard_2160p(benchmark::State& state) {
  const CapturedImage& image = Capture2160p();
  CellTable table;
  for (auto _ : state) {
    LocateBoard(image, table);
    benchmark::DoNotOptimize(table);
  }
  if (!IsValidCellTable(table)) state.SkipWithError("no board located");
}
BENCHMARK(BM_LocateBoard_2160p)->Unit(benchmark::kMicrosecond);

void BM_LocateBoard_Oracle_1080p(benchmark::State& state) {
  const CapturedImage& image = Capture1080p();
  CellTable table;
  for (auto _ : state) {
    oracle::LocateBoard(image, table);
    benchmark::DoNotOptimize(table);
  }
  if (!IsValidCellTable(table)) state.SkipWithError("no board located");
}
BENCHMARK(BM_LocateBoard_Oracle_1080p)->Unit(benchmark::kMillisecond);

void ReadOpening(benchmark::State& state, const CapturedImage& capture) {
  CapturedImage image;
  CopyImage(image, capture);
  RecognitionScheme scheme;
  if (!LearnSchemeFromImage(image, scheme)) {
    state.SkipWithError("no scheme learned");
    return;
  }
  CellTable table;
  LocateBoard(image, table);
  BoardPosition position;
  for (auto _ : state) {
    ReadPosition(table, image, scheme, position);
    benchmark::DoNotOptimize(position);
  }
  if (position != OpeningPosition()) state.SkipWithError("opening not read back");
}

void BM_ReadPosition_Opening(benchmark::State& state) {
  ReadOpening(state, Capture1080p());
}
BENCHMARK(BM_ReadPosition_Opening)->Unit(benchmark::kMicrosecond);

void BM_ReadPosition_Opening_200px(benchmark::State& state) {
  ReadOpening(state, Capture2160p());
}
BENCHMARK(BM_ReadPosition_Opening_200px)->Unit(benchmark::kMicrosecond);

}  // namespace
