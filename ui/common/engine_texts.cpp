/*
 * Turns the play panel's engine choices into an EngineConfig, with an optional clock or a
 * user-facing error message. It also builds the texts shown for engine start, failure, time-up,
 * scores and analyses. Option lines are parsed one per line through ParseEngineOption, and the
 * first bad line stops the parse.
 */
#include "ui/common/engine_texts.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "modes/game_clock.h"

namespace pellinor {

std::optional<std::vector<EngineOption>> ParseEngineOptionLines(const std::string& text,
                                                                int* badLine) {
  std::vector<EngineOption> options;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Blank lines are skipped but still counted, so badLine matches the line number the user sees in
  // the box.
  while (std::getline(lines, line)) {
    ++number;
    // Text pasted from Windows ends its lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::optional<EngineOption> option = ParseEngineOption(line);
    if (!option) {
      if (badLine) *badLine = number;
      return std::nullopt;
    }
    options.push_back(*option);
  }
  return options;
}

EngineConfigResult MakeEngineConfig(const EngineChoice& choice) {
  EngineConfigResult result;
  result.config.path = choice.path;
  // Only the selected limit kind is written; the other boxes' values are ignored. Negative values
  // are clamped to 0, which means no limit.
  if (choice.limit == EngineLimitKind::MoveTime)
    result.config.limits.moveTime = std::chrono::milliseconds(std::max(0, choice.moveTimeMs));
  if (choice.limit == EngineLimitKind::Depth)
    result.config.limits.depth = std::max(0, choice.depth);
  if (choice.limit == EngineLimitKind::Clock) {
    result.clock = ParseClockSettings(choice.clock);
    if (!result.clock) {
      result.error = "棋钟“" + choice.clock +
                     "”写法不对：写“分钟+每步加的秒数”，例如 5+3 或 0.5+0（最多 1440 分钟、"
                     "3600 秒）。";
      // Returning here means a bad clock is reported alone, and the options are not read at all.
      return result;
    }
  }
  int badLine = 0;
  // When an option line is bad, config.options stays empty but the path and limit are still set.
  // Callers have to check error first.
  if (auto options = ParseEngineOptionLines(choice.options, &badLine))
    result.config.options = std::move(*options);
  else
    result.error = "引擎选项第 " + std::to_string(badLine) +
                   " 行写法不对：每行写一个“名称=值”，例如 Hash=64。";
  return result;
}

std::string EngineStartedText(const std::string& name, EngineProtocol protocol) {
  return "引擎：" + name + "（" + ProtocolName(protocol) + " 协议）";
}

std::string EngineFailedText(const std::string& message) {
  return "引擎出错，对弈结束：" + message + "\n棋谱已保留，可以保存。";
}

std::string TimeUpText(const std::string& message) {
  return "对弈结束：" + message + "。\n棋谱已保留，可以保存。";
}

std::string ScoreText(const EngineScore& score) {
  switch (score.kind) {
    case EngineScore::Kind::None:
      return {};
    case EngineScore::Kind::Centipawns:
      return FormatScore(score);
    case EngineScore::Kind::Mate:
      // A mate value of 0 means the side to move is already mated.
      if (score.value == 0) return "杀";
      // The sign of the value picks the side: positive is red, negative is black. The absolute
      // value gives the move count, so −3 gives "黑方 3 步杀".
      return std::string(score.value > 0 ? "红方 " : "黑方 ") +
             std::to_string(score.value > 0 ? score.value : -score.value) + " 步杀";
  }
  return {};
}

std::string AnalysisText(const Analysis& analysis) {
  std::string text =
      "评分 " + (analysis.score.kind == EngineScore::Kind::None ? std::string("未知")
                                                                : ScoreText(analysis.score));
  text += "，深度 " + std::to_string(analysis.depth);
  if (!analysis.pvChinese.empty()) {
    text += "：";
    for (std::size_t i = 0; i < analysis.pvChinese.size(); ++i)
      text += (i ? " " : "") + analysis.pvChinese[i];
  }
  return text;
}

std::string AnalysisFailedText(const std::string& message) {
  return "分析引擎出错，不再分析：" + message;
}

std::string ShownAnalysisText(std::size_t plies, const std::string& text) {
  // Zero plies is labelled as the opening; otherwise the label gives the move count after which
  // the analysis applies.
  return (plies == 0 ? std::string("开局：") : "第 " + std::to_string(plies) + " 着后：") + text;
}

}  // namespace pellinor
