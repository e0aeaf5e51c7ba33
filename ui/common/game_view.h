#pragma once

// What the main dialog shows of a run besides its controls: the followed game as numbered lines
// in Chinese or ICCS notation, and one status line per watched window. Plain C++, so that every
// dialog set shows the same words.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "following/followed_game.h"
#include "following/game_follower.h"

namespace pellinor {

enum class MoveNotation { Chinese, Iccs };

// The notation choices in the order the dialog offers them.
inline constexpr char kChineseNotationText[] = "中文记谱";
inline constexpr char kIccsNotationText[] = "ICCS 坐标";

// One text per move of the game, each in the position it was played in. A move the rules cannot
// name in Chinese (it never is in a followed game) falls back to ICCS.
std::vector<std::string> MoveTexts(const FollowedGame& game, MoveNotation notation);

// The game as numbered rounds, red's move then black's: "1. 炮二平五　马８进７"; a game that black
// begins opens with "1. ……　马８进７". Chinese moves are parted by a full-width space, ICCS moves
// by two spaces.
std::vector<std::string> GameLines(const FollowedGame& game, MoveNotation notation);

// The lines joined for the clipboard, each ended by a newline.
std::string GameText(const FollowedGame& game, MoveNotation notation);

// Where following one window stands, as the dialog sees it from the GUI thread.
enum class WatchPhase {
  Idle,        // no run has watched the window yet
  Waiting,     // a run is active but does not follow this window (ignored, or not started yet)
  Tracking,    // the window is followed; see the follow status
  WindowGone,  // the window closed while it was watched
  Ended,       // the run that followed the window has ended
};

struct WatchView {
  WatchPhase phase = WatchPhase::Idle;
  FollowStatus status;
  std::size_t moveCount = 0;
  // Time since the last move was first seen; none before the first move.
  std::optional<std::chrono::seconds> sinceLastMove;
};

// The follow state alone: "正在寻找棋盘", "跟踪中（红方在下）", "跟丢了：……".
std::string FollowStateText(const FollowStatus& status);

// "3 秒前", "2 分 5 秒前", "1 小时 4 分前".
std::string AgoText(std::chrono::seconds elapsed);

// The whole status line of one window, after its name: "对局窗口：跟踪中（红方在下），已记 12 着，
// 最后一着在 3 秒前".
std::string WatchStatusLine(const std::string& windowName, const WatchView& view);

// The names of the two watched windows in a run mode (0 record, 1 battle, 2 play).
std::string WatchedWindowName(int runMode, int window);

// Where the shown game stands, after the heading: "红方走", "黑方走", or its result when the side
// to move has no legal move: "红胜（将死）", "黑胜（困毙）". Empty for a game not yet started.
std::string GameStateText(const FollowedGame& game);

// The heading over the move list: whose game it shows.
std::string GameListHeading(int runMode);

// Shown in the main dialog while the data folder holds no scheme at all.
inline constexpr char kNoSchemeHint[] =
    "还没有识别方案：请先打开“文件 → 学习...”，选中摆着开局的棋盘窗口，学一个方案。";

}  // namespace pellinor
