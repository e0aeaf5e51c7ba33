#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engines/engine_protocol.h"

namespace pellinor {

// The analyses of a run's games as PGN comments (FormatAnalysisComment): comments()[g][k] follows
// move k of game g. The owner guards it when events come from the run's threads.
class AnalysisComments {
 public:
  // The analysis after `plies` moves of game `gameNumber`; the opening's (0 plies) has no move to
  // follow and is not kept.
  void Add(std::uint32_t gameNumber, std::size_t plies, const Analysis& analysis);
  // Game `gameNumber` went back to `plies` moves: the analyses of the moves taken back go.
  void TakeBack(std::uint32_t gameNumber, std::size_t plies);
  void Clear() { comments_.clear(); }
  const std::vector<std::vector<std::string>>& comments() const { return comments_; }
  // Those of one game; empty when it has none.
  std::vector<std::string> Of(std::size_t gameNumber) const;

 private:
  std::vector<std::vector<std::string>> comments_;
};

}  // namespace pellinor
