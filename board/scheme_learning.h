#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "board/recognition_scheme.h"
#include "platform/window_system.h"

namespace pellinor {

struct CapturedImage;

// Learns the spacings, the 14 templates and the cell table (in image coordinates) from a readable
// image of the opening position, black at the top or (a flipped view) red at the top; each piece
// is stored under its own code either way. Learning checks itself: the spacings must be sane, the
// 14 templates must differ from each other, and the image must read back with the new scheme as
// exactly the opening. False, with the record unchanged and the reason (a sentence for the user)
// in `reason` when given, when any of this fails or no grid is found.
bool LearnSchemeFromImage(const CapturedImage& image, RecognitionScheme& scheme,
                          std::string* reason = nullptr);

// Why no scheme was learned.
enum class LearnFailure : std::uint8_t {
  None,
  BadName,     // the name cannot become a file name in the data folder
  WindowGone,  // the window is closed
  NotLearned,  // the window showed no learnable board (the reason says what was wrong)
  SaveFailed,  // learned, but the scheme file could not be written
};

// How learning ended.
struct LearnOutcome {
  LearnFailure failure = LearnFailure::None;
  int attempts = 0;    // how many attempts ran
  std::string reason;  // why it failed, a sentence for the user; empty when learned

  bool Learned() const { return failure == LearnFailure::None; }
};

// One attempt: learns a scheme from a window showing the opening position and saves it under
// `name`. On any failure the record stays unchanged and no file is written.
LearnOutcome LearnScheme(WindowSystem& system, WindowHandle window, RecognitionScheme& scheme,
                         const std::string& name);

// Learning attempts per request, and the pause before each after the first.
constexpr int kLearnAttempts = 10;
constexpr std::chrono::milliseconds kLearnAttemptPause{200};

// The one way a scheme is learned, for the dialogs and pellinor-cli: LearnScheme up to
// kLearnAttempts times until it succeeds, calling `beforeAttempt` (when given) with the attempt's
// number (from 1) before each one. A closed window, a bad name or a failed save end the attempts
// at once; otherwise the last attempt's reason is told.
LearnOutcome LearnSchemeWithRetries(WindowSystem& system, WindowHandle window,
                                    RecognitionScheme& scheme, const std::string& name,
                                    const std::function<void(int attempt)>& beforeAttempt = {});

// What the study dialog and pellinor-cli tell of learning.
inline constexpr char kLearnedText[] = "学好了！";
// What to do for learning to work: the study dialog's instruction, and the advice after a board
// that is not in the opening.
inline constexpr char kOpenANewGameText[] = "请在对方程序里开新局，让棋盘摆着开局，再点学习。";
inline constexpr char kNotLearnedText[] = "没学会！";
inline constexpr char kSchemeSaveFailedText[] = "方案文件保存失败，请检查 data 文件夹能否写入。";

// The message for an outcome: kLearnedText; kSchemeSaveFailedText; or kNotLearnedText, a line
// break and the reason.
std::string LearnOutcomeText(const LearnOutcome& outcome);
// The progress line: "正在学习：第 3 次尝试（共 10 次）……".
std::string LearnProgressText(int attempt);
// The progress line once learned: "学好了：第 2 次尝试成功。"; the reason once failed.
std::string LearnEndedText(const LearnOutcome& outcome);

}  // namespace pellinor
