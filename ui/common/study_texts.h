#pragma once

// What the study dialog says besides learning's own messages: what to do, where a learned scheme
// went, and the question before a scheme of the same name is replaced. Plain C++, so that the Qt
// and the native Windows dialogs say the same.

#include <string>

#include "board/scheme_learning.h"

namespace pellinor {

namespace study_id {
// The instruction line above the name box.
constexpr int kInstruction = 1051;
}  // namespace study_id

// Shown in the dialog at all times.
inline constexpr char kStudyInstructionText[] =
    "请在对方程序里开新局，让棋盘摆着开局，再点学习：在左边选中它的窗口，填上方案名称，"
    "点“学习并保存方案”。";

// The message after learning: for a learned scheme, kLearnedText and the file it was saved in;
// otherwise `learnMessage` as learning gave it.
std::string StudyResultText(const std::string& learnMessage, const std::string& name);

// Asked before learning under the name of an existing scheme.
std::string StudyOverwriteQuestion(const std::string& name);
inline constexpr char kStudyOverwriteCaption[] = "方案已存在";

}  // namespace pellinor
