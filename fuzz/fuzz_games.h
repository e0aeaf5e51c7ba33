#pragma once

// Structured inputs for the fuzz targets: legal games and positions drawn from the input bytes,
// so that the fuzzer reaches positions deep into a game instead of boards no rule accepts.

#include <vector>

#include "fuzz/fuzz_input.h"
#include "rules/game_position.h"
#include "rules/legal_moves.h"

namespace pellinor::fuzz {

// Up to `maxPlies` legal plies from `start`, each chosen by the input; stops at mate.
inline std::vector<MoveRecord> LegalGame(Input& in, const GamePosition& start, int maxPlies,
                                         GamePosition* end = nullptr) {
  std::vector<MoveRecord> moves;
  GamePosition position = start;
  for (int n = in.Range(0, maxPlies); n > 0; --n) {
    const std::vector<MoveRecord> next = LegalMoves(position);
    if (next.empty()) break;
    const MoveRecord move = next[in.Word() % next.size()];
    moves.push_back(move);
    position = ApplyMove(position, move);
  }
  if (end) *end = position;
  return moves;
}

// A position the rules can play from: the end of a legal game from the opening, sometimes thinned
// out by taking away pieces other than the kings (an endgame set-up) while that stays playable.
inline GamePosition LegalPosition(Input& in, int maxPlies = 80) {
  GamePosition position;
  LegalGame(in, GamePosition{}, maxPlies, &position);
  if (in.Byte() & 1) {
    for (int removals = in.Range(0, 24); removals > 0; --removals) {
      const int cell = in.Range(0, kCells - 1);
      const std::int32_t code = position.board[cell];
      if (code == kRedKing || code == kBlackKing || code == kEmpty) continue;
      GamePosition thinner = position;
      thinner.board[cell] = kEmpty;
      if (PositionProblem(thinner).empty()) position = thinner;
    }
  }
  return position;
}

}  // namespace pellinor::fuzz
