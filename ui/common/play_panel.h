#pragma once

// The play-mode panel (a window against an engine) and the game panel's engine controls: their
// ids and pick message, shared by the Qt and the native Windows dialogs.

#include "ui/common/dialog_logic.h"

namespace pellinor {

// The run modes as the mode box lists them.
constexpr int kRecordModeIndex = 0;
constexpr int kBattleModeIndex = 1;
constexpr int kPlayModeIndex = 2;

namespace play_id {
constexpr int kPickPlayWindow = 1060;
constexpr int kPlayWindowTitle = 1061;
constexpr int kPlayWindowScheme = 1062;
// The side the engine plays: "红方" then "黑方".
constexpr int kEngineSide = 1063;
constexpr int kEnginePath = 1064;
constexpr int kChooseEngine = 1065;
// Time per move in seconds, and depth (0: no limit).
constexpr int kMoveTime = 1066;
constexpr int kDepth = 1067;
// Which limit the engine plays under: "每步时间", "深度" or "棋钟" (EngineLimitKind's order); the
// box of that limit shows in the place of the others.
constexpr int kLimitKind = 1075;
// The clock as "minutes+seconds per move", e.g. "5+3".
constexpr int kClock = 1076;
// "Name=Value" lines.
constexpr int kEngineOptions = 1068;
// The engine's name and protocol once it answered.
constexpr int kEngineProtocol = 1069;
}  // namespace play_id

// The game panel's analysis controls and lines, and its board diagram.
namespace analysis_id {
constexpr int kUseAnalysis = 1070;
constexpr int kAnalysisPath = 1071;
constexpr int kChooseAnalysis = 1072;
constexpr int kAnalysisLine = 1073;
constexpr int kBoardDiagram = 1074;
}  // namespace analysis_id

// The play panel's controls that a run disables and its end enables again.
inline constexpr int kPlayPanelControls[] = {play_id::kPickPlayWindow, play_id::kPlayWindowScheme,
                                             play_id::kEngineSide,     play_id::kEnginePath,
                                             play_id::kChooseEngine,   play_id::kMoveTime,
                                             play_id::kDepth,          play_id::kEngineOptions,
                                             play_id::kLimitKind,      play_id::kClock};

// The game panel's analysis controls, which a run disables and its end enables again.
inline constexpr int kAnalysisControls[] = {analysis_id::kUseAnalysis, analysis_id::kAnalysisPath,
                                            analysis_id::kChooseAnalysis};

// Where the play panel's pick goes: the game window (watcher 0) of mode 2.
constexpr PickTarget kPlayPickTarget{0, kPlayModeIndex, play_id::kPlayWindowTitle};

}  // namespace pellinor
