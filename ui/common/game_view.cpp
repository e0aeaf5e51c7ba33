/*
 * Renders a followed game for the game panel. It replays the moves from the start position to
 * format each one in Chinese notation or ICCS, then groups them into numbered rounds. It also
 * gives the text for the follow state, a watcher's status line with its move count and time since
 * the last move, the window names for each run mode, and whether the game is over and how.
 */
#include "ui/common/game_view.h"

#include <algorithm>

#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor {

namespace {

constexpr char kFullWidthSpace[] = "\u3000";
constexpr char kMissingMove[] = "……";

}  // namespace

std::vector<std::string> MoveTexts(const FollowedGame& game, MoveNotation notation) {
  std::vector<std::string> texts;
  texts.reserve(game.moves.size());
  GamePosition position{game.startPosition, game.firstMover};
  for (const MoveRecord& move : game.moves) {
    std::string text;
    // Chinese notation depends on the position before the move, so formatting happens before
    // ApplyMove. An empty result falls back to ICCS.
    if (notation == MoveNotation::Chinese) text = FormatChineseMove(position, move);
    if (text.empty()) text = FormatIccs(move);
    texts.push_back(std::move(text));
    position = ApplyMove(position, move);
  }
  return texts;
}

std::vector<std::string> GameLines(const FollowedGame& game, MoveNotation notation) {
  const std::vector<std::string> texts = MoveTexts(game, notation);
  // Chinese moves are joined with a full-width space; ICCS moves are joined with two ASCII spaces.
  const std::string gap = notation == MoveNotation::Chinese ? kFullWidthSpace : "  ";
  std::vector<std::string> lines;
  // A game that black begins leaves red's half of the first round empty.
  std::size_t ply = game.firstMover == Side::Black ? 1 : 0;
  for (std::size_t i = 0; i < texts.size(); ++i, ++ply) {
    const bool red = ply % 2 == 0;
    if (red || lines.empty()) {
      std::string line = std::to_string(ply / 2 + 1) + ". ";
      line += red ? texts[i] : std::string(kMissingMove) + gap + texts[i];
      lines.push_back(std::move(line));
    } else {
      lines.back() += gap + texts[i];
    }
  }
  return lines;
}

std::string GameText(const FollowedGame& game, MoveNotation notation) {
  std::string text;
  for (const std::string& line : GameLines(game, notation)) text += line + "\n";
  return text;
}

std::string FollowStateText(const FollowStatus& status) {
  switch (status.state) {
    case FollowState::Searching:
      return "正在寻找棋盘";
    case FollowState::Following:
      if (!status.orientation) return "跟踪中";
      return *status.orientation == Orientation::RedAtTop ? "跟踪中（红方在上）"
                                                          : "跟踪中（红方在下）";
    case FollowState::Lost:
      if (status.reason == LostReason::Ambiguous)
        return "跟丢了：有几种走法都能走成棋盘上的局面，无法断定";
      return "跟丢了：没有合法的走法能走成棋盘上的局面";
  }
  return {};
}

std::string AgoText(std::chrono::seconds elapsed) {
  // A negative elapsed time counts as 0. Seconds are dropped once hours appear: 3725 s gives "1 小时
  // 2 分前".
  const long long total = std::max<long long>(0, elapsed.count());
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long seconds = total % 60;
  if (hours > 0) return std::to_string(hours) + " 小时 " + std::to_string(minutes) + " 分前";
  if (minutes > 0) return std::to_string(minutes) + " 分 " + std::to_string(seconds) + " 秒前";
  return std::to_string(seconds) + " 秒前";
}

std::string WatchStatusLine(const std::string& windowName, const WatchView& view) {
  std::string line = windowName + "：";
  switch (view.phase) {
    // Idle and Waiting return at once, without a move count.
    case WatchPhase::Idle:
      return line + "未开始";
    case WatchPhase::Waiting:
      return line + "未跟踪";
    case WatchPhase::Tracking:
      line += FollowStateText(view.status);
      break;
    case WatchPhase::WindowGone:
      line += "窗口已关闭";
      break;
    case WatchPhase::Ended:
      line += "跟踪已结束";
      break;
  }
  // While the watcher is still searching and no move has been recorded yet, the move count would
  // add nothing and is left off.
  if (view.phase == WatchPhase::Tracking && view.status.state == FollowState::Searching &&
      view.moveCount == 0)
    return line;
  line += "，已记 " + std::to_string(view.moveCount) + " 着";
  if (view.sinceLastMove) line += "，最后一着在 " + AgoText(*view.sinceLastMove);
  return line;
}

std::string WatchedWindowName(int runMode, int window) {
  // Mode 0 is record and mode 2 is play, where watcher 1 is the engine; any other mode uses the
  // battle names.
  if (runMode == 0) return window == 0 ? "对局窗口" : "直播窗口";
  if (runMode == 2) return window == 0 ? "对局窗口" : "引擎";
  return window == 0 ? "甲窗口" : "乙窗口";
}

std::string GameStateText(const FollowedGame& game) {
  // A game still on the empty board has no position to judge, so there is no state text.
  if (game.startPosition == FollowedGame::EmptyBoard()) return {};
  GamePosition position{game.startPosition, game.firstMover};
  for (const MoveRecord& move : game.moves) position = ApplyMove(position, move);
  const bool redToMove = position.sideToMove == Side::Red;
  if (!LegalMoves(position).empty()) return redToMove ? "红方走" : "黑方走";
  // In xiangqi a side without a legal move has lost, in check or not.
  return std::string(redToMove ? "黑胜" : "红胜") + (IsInCheck(position) ? "（将死）" : "（困毙）");
}

std::string GameListHeading(int runMode) {
  // Only mode 1 (battle) is headed by window A; every other mode uses the game window's heading.
  return runMode == 1 ? "甲窗口的棋谱" : "对局窗口的棋谱";
}

}  // namespace pellinor
