#pragma once

// What the dialogs say about a run: why it cannot start, how it ended and why moves wait. Plain
// C++, so that the Qt and the native Windows dialogs say the same.

#include <string>

#include "modes/run_config.h"
#include "modes/run_session.h"

namespace pellinor {

inline constexpr char kChooseWindowText[] = "请选择窗口！";
inline constexpr char kChooseSchemeText[] = "请选择窗口内棋盘的识别执行方案！";
// Shown, followed by the file's path, when the chosen scheme's file is damaged.
inline constexpr char kSchemeDamagedText[] = "识别执行方案文件已损坏，无法使用，请重新学习该方案：";
inline constexpr char kRecordEndedText[] = "记谱结束！";
inline constexpr char kBattleEndedText[] = "对战结束！";
inline constexpr char kErrorCaption[] = "错误";
inline constexpr char kNoticeCaption[] = "消息";

// The folder under the data folder that keeps every followed game.
inline constexpr char kArchiveFolderName[] = "棋谱";
inline constexpr char kQuitCaption[] = "退出 Pellinor";
// Asked when the program is to quit during a run or with a game not saved.
inline constexpr char kQuitDuringRunText[] = "正在跟踪对局，退出将停止跟踪。要先保存棋谱吗？";
inline constexpr char kQuitUnsavedText[] = "棋谱还没有保存。要先保存吗？";
inline constexpr char kAutoSavedAtText[] = "\n\n每盘棋都已自动保存，最近一盘在：\n";

// Save with no game followed, and Help without a browser (followed by the guide's path).
inline constexpr char kNothingToSaveText[] = "还没有跟踪到棋局，没有可保存的棋谱。";
inline constexpr char kHelpFailedText[] = "无法打开使用说明，请用浏览器打开：";

// The names of the two windows of a run in its mode: "对局窗口" / "直播窗口", "甲窗口" / "乙窗口".
std::string RunWindowName(RunMode mode, int window);

// The message for a run that cannot start: the first line as the dialogs always said it (for the
// problems they knew), then which window, scheme or side is wrong.
std::string RunProblemText(const RunCheck& check, RunMode mode);

// The message at the end of a run.
std::string RunEndedText(RunMode mode);

// Why moves for a window wait, for its status line; empty when they do not.
std::string RelayWaitText(RelayWait why);

}  // namespace pellinor
