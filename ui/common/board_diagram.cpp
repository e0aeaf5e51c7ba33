#include "ui/common/board_diagram.h"

#include "rules/legal_moves.h"

namespace pellinor {

namespace {

constexpr std::array<const char*, 7> kBlackGlyphs = {"车", "马", "象", "士", "将", "炮", "卒"};
constexpr std::array<const char*, 7> kRedGlyphs = {"车", "马", "相", "仕", "帅", "炮", "兵"};

}  // namespace

BoardDiagram DiagramOf(const FollowedGame& game) {
  BoardDiagram diagram;
  if (game.startPosition == FollowedGame::EmptyBoard()) return diagram;
  GamePosition position{game.startPosition, game.firstMover};
  for (const MoveRecord& move : game.moves) position = ApplyMove(position, move);
  diagram.board = position.board;
  diagram.sideToMove = position.sideToMove;
  if (!game.moves.empty()) diagram.lastMove = game.moves.back();
  diagram.known = true;
  return diagram;
}

std::string DiagramGlyph(std::int32_t piece) {
  if (piece >= kBlackRook && piece <= kBlackPawn) return kBlackGlyphs[piece - kBlackRook];
  if (piece >= kRedRook && piece <= kRedPawn) return kRedGlyphs[piece - kRedRook];
  return {};
}

}  // namespace pellinor
