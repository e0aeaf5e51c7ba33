#pragma once

// A literal, unoptimised reference of the locator and the matcher: every step as the algorithm is
// written, with no shortcut. The production code must give the same results.

#include <cstdint>
#include <vector>

#include "board/captured_image.h"
#include "board/cell_table.h"
#include "board/recognition_scheme.h"
#include "board/types.h"

namespace pellinor::oracle {

// W × H bytes, 255 for an edge and 0 for none, index (y - 1) × W + x. Only for readable images.
std::vector<std::uint8_t> EdgeMap(const CapturedImage& image);

std::vector<CellPoint> Crossings(const std::vector<std::uint8_t>& edges, std::int32_t width,
                                 std::int32_t height);

CellTable FitGrid(const std::vector<CellPoint>& crossings);

void LocateBoard(const CapturedImage& image, CellTable& table);

bool MatchPiece(const CapturedImage& image, const RecognitionScheme& scheme, std::int32_t x,
                std::int32_t y, std::int32_t code);

void ReadPosition(const CellTable& table, const CapturedImage& image,
                  const RecognitionScheme& scheme, BoardPosition& position);

}  // namespace pellinor::oracle
