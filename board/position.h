#pragma once

#include <array>
#include <cstdint>

#include "board/cell_table.h"

namespace pellinor {

struct CapturedImage;

// Piece codes: 0..6 black rook, horse, elephant, advisor, king, cannon, pawn; 7..13 the same for
// red; 14 an empty cell.
enum PieceCode : std::int32_t {
  kBlackRook = 0,
  kBlackHorse = 1,
  kBlackElephant = 2,
  kBlackAdvisor = 3,
  kBlackKing = 4,
  kBlackCannon = 5,
  kBlackPawn = 6,
  kRedRook = 7,
  kRedHorse = 8,
  kRedElephant = 9,
  kRedAdvisor = 10,
  kRedKing = 11,
  kRedCannon = 12,
  kRedPawn = 13,
  kEmpty = 14,
};

constexpr int kPieceKinds = 14;

// Side numbers: 0 red, 1 black, 2 none.
constexpr std::int32_t kRed = 0;
constexpr std::int32_t kBlack = 1;
constexpr std::int32_t kNoSide = 2;

// 90 piece codes, index row × 9 + column as in the CellTable.
using BoardPosition = std::array<std::int32_t, kCells>;

std::int32_t PieceSide(std::int32_t code);

// The standard opening position with black at the top.
BoardPosition OpeningPosition();

// True when the template of `code` in the image's scheme is found within 20 pixels of (x, y).
bool MatchPiece(const CapturedImage& image, std::int32_t x, std::int32_t y, std::int32_t code);

// The code read on one cell: the lowest matching code, or 14.
std::int32_t ReadCell(const CapturedImage& image, CellPoint centre);

void ReadPosition(const CellTable& table, const CapturedImage& image, BoardPosition& position);

}  // namespace pellinor
