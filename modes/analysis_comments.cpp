#include "modes/analysis_comments.h"

namespace pellinor {

void AnalysisComments::Add(std::uint32_t gameNumber, std::size_t plies, const Analysis& analysis) {
  if (plies == 0) return;
  if (comments_.size() <= gameNumber) comments_.resize(gameNumber + 1);
  std::vector<std::string>& game = comments_[gameNumber];
  if (game.size() < plies) game.resize(plies);
  game[plies - 1] = FormatAnalysisComment(analysis);
}

void AnalysisComments::TakeBack(std::uint32_t gameNumber, std::size_t plies) {
  if (gameNumber < comments_.size() && comments_[gameNumber].size() > plies)
    comments_[gameNumber].resize(plies);
}

std::vector<std::string> AnalysisComments::Of(std::size_t gameNumber) const {
  return gameNumber < comments_.size() ? comments_[gameNumber] : std::vector<std::string>{};
}

}  // namespace pellinor
