#include "ui/common/run_texts.h"

namespace pellinor {

std::string RunWindowName(RunMode mode, int window) {
  if (mode == RunMode::Play) return window == 0 ? "对局窗口" : "引擎";
  if (mode == RunMode::Record) return window == 0 ? "对局窗口" : "直播窗口";
  return window == 0 ? "甲窗口" : "乙窗口";
}

std::string RunProblemText(const RunCheck& check, RunMode mode) {
  const std::string name = check.window >= 0 ? RunWindowName(mode, check.window) : "";
  switch (check.problem) {
    case RunProblem::None:
      return {};
    case RunProblem::NoWindow:
      return std::string(kChooseWindowText) + "\n还没有选择" + name +
             "，或者它已经关闭：请在列表里选中窗口，再点" + name + "旁的“>>”。";
    case RunProblem::NoBoard:
      return std::string(kChooseWindowText) + "\n" + name + "里找不到棋盘。";
    case RunProblem::NoScheme:
      return std::string(kChooseSchemeText) + "\n" + name + "还没有选择识别方案。";
    case RunProblem::UnknownScheme:
      return std::string(kChooseSchemeText) + "\n" + name + "的识别方案“" + check.scheme +
             "”不存在或无法读取。";
    case RunProblem::SchemeDamaged: {
      const std::u8string path = check.schemeFile.u8string();
      return kSchemeDamagedText + std::string(path.begin(), path.end());
    }
    case RunProblem::NoSide:
      return "请为" + name + "选择红方或黑方。";
    case RunProblem::SameSides:
      return "甲窗口和乙窗口选了同一方：请让两个窗口各走一方（一个红方，一个黑方）。";
    case RunProblem::NoEngine:
      return "请选择引擎程序。";
    case RunProblem::NoClockTime:
      return "棋钟的时间不能为零：请给双方至少一些开局时间。";
    case RunProblem::NoThread:
      return "系统无法启动跟踪线程，请关闭一些程序后重试。";
    case RunProblem::Busy:
      return "上一次运行还没有结束。";
  }
  return {};
}

std::string RunEndedText(RunMode mode) {
  if (mode == RunMode::Play) return "对弈结束！";
  return mode == RunMode::Record ? kRecordEndedText : kBattleEndedText;
}

std::string RelayWaitText(RelayWait why) {
  switch (why) {
    case RelayWait::None:
      return {};
    case RelayWait::NewGame:
      return "对方开了新局：请在这个窗口里也开新局";
    case RelayWait::Position:
      return "局面和对方不同（悔棋？）：请让两个窗口摆出同一局面";
  }
  return {};
}

}  // namespace pellinor
