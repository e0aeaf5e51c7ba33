#pragma once

#include <cstdint>

#include "board/types.h"

namespace pellinor {

struct CapturedImage;
struct RecognitionScheme;

// The exact matcher: a piece is read where its template of `scheme` is found pixel for pixel.

// True when the template of `code` is found within 20 pixels of (x, y).
bool MatchPiece(const CapturedImage& image, const RecognitionScheme& scheme, std::int32_t x,
                std::int32_t y, std::int32_t code);

// The code read on one cell: the lowest matching code, or 14.
std::int32_t ReadCell(const CapturedImage& image, const RecognitionScheme& scheme,
                      CellPoint centre);

// The code read on each of the 90 cells of the table.
void ReadPosition(const CellTable& table, const CapturedImage& image,
                  const RecognitionScheme& scheme, BoardPosition& position);

}  // namespace pellinor
