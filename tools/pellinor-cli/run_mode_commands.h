#pragma once

// The runs on the command line: `follow` follows one window, `record` copies a game window's moves
// into a live window, `battle` relays the chosen sides' moves between two windows. All three run
// the dialogs' run session.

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
    "                           [--movetime MS] [--depth N] [--option Name=Value] [--xqf FILE]\n"
    "                           [--pgn FILE] [--seconds N] [--notation N]\n"
    "play: the engine (UCI or UCCI) plays --side in the window; its moves are clicked there\n"
    "a new game in the window ends the game and starts the next: --xqf FILE holds the first,\n"
    "FILE-2.xqf, FILE-3.xqf ... the next ones; --pgn FILE holds every game of the run\n";

// Runs `follow`, `record` or `battle` until its run ends by itself, after --seconds or on
// SIGINT/SIGTERM, printing each move, then writes window 0's games to --xqf and --pgn when given.
// The exit status: 0, 1 for a failed run or write, 2 for a malformed command line.
int RunModeCommand(const cli::CommandLine& line);

}  // namespace pellinor
