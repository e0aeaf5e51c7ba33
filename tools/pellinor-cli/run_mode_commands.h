#pragma once

// The runs on the command line: `follow` follows one window, `record` copies a game window's moves
// into a live window, `battle` relays the chosen sides' moves between two windows, `play` has an
// engine play one side of a window's game. All run the dialogs' run session.

#include "tools/pellinor-cli/cli_common.h"

namespace pellinor {

inline constexpr char kRunModeUsage[] =
    "runs, printing each move as it enters the game and saving window 0's games:\n"
    "       pellinor-cli follow --window ID --scheme NAME --xqf FILE [--pgn FILE] [--seconds N]\n"
    "                           [--notation cells|iccs|chinese]\n"
    "       pellinor-cli record --game ID --game-scheme NAME [--live ID --live-scheme NAME]\n"
    "                           [--xqf FILE] [--pgn FILE] [--seconds N] [--notation N]\n"
    "       pellinor-cli battle --a ID --a-scheme NAME --a-side red|black\n"
    "                           --b ID --b-scheme NAME --b-side red|black [--xqf FILE]\n"
    "                           [--pgn FILE] [--seconds N] [--notation N]\n"
    "       pellinor-cli play   --window ID --scheme NAME --side red|black --engine PATH\n"
    "                           [--movetime MS | --depth N | --clock MIN+SEC]\n"
    "                           [--option Name=Value ...] [--xqf FILE] [--pgn FILE] [--seconds N]\n"
    "                           [--notation N]\n"
    "play: the engine (UCI or UCCI) plays --side in the window; its moves are clicked there\n"
    "--clock MIN+SEC: both sides play on a clock of MIN minutes (e.g. 5 or 0.5) plus SEC seconds\n"
    "per move; the run ends, status 1, when a side's time runs out\n"
    "--analyse PATH (every run): an engine evaluates the game after each move; the lines go to\n"
    "stderr and into --pgn as comments\n"
    "a new game in the window ends the game and starts the next: --xqf FILE holds the first,\n"
    "FILE-2.xqf, FILE-3.xqf ... the next ones; --pgn FILE holds every game of the run\n";

inline constexpr char kChineseRunModeUsage[] =
    "运行（每步进入对局时打印，保存第一个窗口的对局）：\n"
    "      pellinor-cli follow --window 窗口号 --scheme 方案名 --xqf 文件 [--pgn 文件] [--seconds "
    "秒数]\n"
    "                          [--notation cells|iccs|chinese]\n"
    "      pellinor-cli record --game 窗口号 --game-scheme 方案名 [--live 窗口号 --live-scheme "
    "方案名]\n"
    "                          [--xqf 文件] [--pgn 文件] [--seconds 秒数] [--notation 记法]\n"
    "      pellinor-cli battle --a 窗口号 --a-scheme 方案名 --a-side red|black\n"
    "                          --b 窗口号 --b-scheme 方案名 --b-side red|black [--xqf 文件]\n"
    "                          [--pgn 文件] [--seconds 秒数] [--notation 记法]\n"
    "      pellinor-cli play   --window 窗口号 --scheme 方案名 --side red|black --engine 路径\n"
    "                          [--movetime 毫秒 | --depth 层数 | --clock 分钟+秒]\n"
    "                          [--option 名=值 ...] [--xqf 文件] [--pgn 文件] [--seconds 秒数]\n"
    "                          [--notation 记法]\n"
    "play：引擎（UCI 或 UCCI）在窗口里走 --side 一方，它的着法点到窗口里\n"
    "--clock 分钟+秒：双方用棋钟，各有若干分钟（如 5 或 0.5），每走一步加若干秒；\n"
    "一方时间用完时运行结束，退出状态 1\n"
    "--analyse 路径（每种运行都可用）：每步之后引擎评估局面，结果写到标准错误，\n"
    "并作为注释写进 --pgn\n"
    "窗口里开新局就结束当前对局、开始下一局：--xqf 文件保存第一局，\n"
    "文件-2.xqf、文件-3.xqf……保存后面的；--pgn 文件保存这次运行的每一局\n";

// Runs `follow`, `record` or `battle` until its run ends by itself, after --seconds or on
// SIGINT/SIGTERM, printing each move, then writes window 0's games to --xqf and --pgn when given.
// The exit status: 0, 1 for a failed run or write, 2 for a malformed command line.
int RunModeCommand(const cli::CommandLine& line);

}  // namespace pellinor
