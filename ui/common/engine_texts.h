#pragma once

// What the dialogs take and say about engines: the engine side's choices as the user wrote them,
// turned into an EngineConfig; the protocol once the engine answered; an analysis as the game
// panel shows it. Plain C++, so that the Qt and the native Windows dialogs say the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engines/engine_side.h"
#include "modes/analysis_comments.h"
#include "modes/run_config.h"

namespace pellinor {

inline constexpr char kEngineSideText[] = "引擎";

// The limit an engine plays under, in the order of the play panel's limit box.
enum class EngineLimitKind : std::uint8_t { MoveTime, Depth, Clock };

// An engine as the dialog's boxes hold it.
struct EngineChoice {
  std::string path;
  // Time per move in milliseconds and depth; 0 means no limit of that kind (with neither, the
  // engine side's default of a second per move applies).
  int moveTimeMs = 0;
  int depth = 0;
  // Options, one "Name=Value" per line; blank lines are skipped.
  std::string options;
  // Which of the limits applies; the others' boxes keep their values but are not used.
  EngineLimitKind limit = EngineLimitKind::MoveTime;
  // The clock as written: "minutes+seconds per move" (ParseClockSettings).
  std::string clock = "5+3";
};

// The options of `text`, one "Name=Value" per line. On a line that is no option, nothing and the
// line's number (from 1) in `badLine`.
std::optional<std::vector<EngineOption>> ParseEngineOptionLines(const std::string& text,
                                                                int* badLine = nullptr);

// The engine configuration of a choice, with the clock when the choice is one; an error message
// for the user instead when the options or the clock do not read.
struct EngineConfigResult {
  EngineConfig config;
  std::optional<ClockSettings> clock;
  std::string error;
};
EngineConfigResult MakeEngineConfig(const EngineChoice& choice);

// After the handshake: "引擎：名字（UCCI 协议）".
std::string EngineStartedText(const std::string& name, EngineProtocol protocol);
// Before a run: where the protocol will show.
inline constexpr char kEngineNotStartedText[] = "协议：开始后显示";

// The end of a play run whose engine failed: what failed, and that the game is kept.
std::string EngineFailedText(const std::string& message);

// The end of a play run whose side ran out of time on the clock (`message` says which), and that
// the game is kept.
std::string TimeUpText(const std::string& message);

// A score from red's side: "+0.35" pawns, "红方 3 步杀" / "黑方 3 步杀" for a mate found, "杀"
// when the side to move is mated; empty for none.
std::string ScoreText(const EngineScore& score);

// The game panel's analysis line: "评分 +0.35，深度 12：炮二平五 马８进７ ……".
std::string AnalysisText(const Analysis& analysis);
// The analysis engine failed; no more analyses follow in this run.
std::string AnalysisFailedText(const std::string& message);
inline constexpr char kAnalysisBoxText[] = "分析引擎";
inline constexpr char kNoAnalysisPathText[] = "请选择分析引擎程序，或者不勾“分析引擎”。";
inline constexpr char kAnalysisWaitingText[] = "分析：等待局面……";

// The game panel's analysis of game `gameNumber` after `plies` moves: "第 3 着后：" (or "开局：")
// and the analysis text.
std::string ShownAnalysisText(std::size_t plies, const std::string& text);

}  // namespace pellinor
