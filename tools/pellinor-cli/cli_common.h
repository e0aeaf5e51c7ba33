#pragma once

// What the commands of pellinor-cli share: exit statuses, error lines, numbers on the command
// line, the data and record folders, and SIGINT/SIGTERM as a request to stop.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/types.h"
#include "following/followed_game.h"
#include "following/game_follower.h"
#include "platform/window_system.h"

namespace pellinor::cli {

inline constexpr int kFailure = 1;
inline constexpr int kUsageError = 2;

// True when the messages are to be Chinese: the first of LC_ALL, LC_MESSAGES and LANG that is set
// (and not empty) starts with "zh". Read once.
bool ChineseMessages();
// The text in the language of the messages: every line the tool prints is in one language.
std::string Tr(const std::string& english, const std::string& chinese);

// Prints "pellinor-cli: REASON" on stderr; returns kFailure.
int Fail(const std::string& reason);
// Prints the reason with a pointer to --help on stderr; returns kUsageError.
int UsageError(const std::string& reason);

// The display could not be reached: in English the display's name (the backend's own reason is
// Chinese), in Chinese the backend's reason. `lost` when it was reachable before.
std::string DisplayFailure(const std::optional<std::string>& display, const std::string& reason,
                           bool lost = false);

// Why the scheme `name` cannot be used: its file is damaged (naming the file) or it cannot be
// loaded. For a name LoadScheme refused.
std::string SchemeFailure(const std::string& name);

// The options of one command; --display and --data are taken by every command.
struct CommandOptions {
  std::vector<std::string> required;
  std::vector<std::string> optional;
  // Optional options that may be given more than once (each value kept, in order).
  std::vector<std::string> repeatable;
};

// "COMMAND --option VALUE ...".
struct CommandLine {
  std::string command;
  std::map<std::string, std::string> values;  // the first value of a repeatable option
  std::map<std::string, std::vector<std::string>> repeated;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::optional<std::string> Get(const std::string& name) const;
  // The value of an option that the command requires (or that Has() found).
  const std::string& Value(const std::string& name) const { return values.at(name); }
};

// Reads argv[1] as the command and the rest as its options into `line`; an error message when
// an option is unknown, lacks its value, is given twice (unless repeatable) or a required one is
// missing.
std::optional<std::string> ParseCommandLine(int argc, char** argv, const CommandOptions& options,
                                            CommandLine& line);

// A non-negative number in decimal or 0x-prefixed hexadecimal.
std::optional<std::uint64_t> ParseNumber(const std::string& text);
// A window id as `pellinor-cli windows` prints it (or in hexadecimal); never 0.
std::optional<WindowHandle> ParseWindowId(const std::string& text);

// Makes `folder` the scheme folder when given; an error message when it is no folder.
std::optional<std::string> UseDataFolder(const std::optional<std::string>& folder);
// An error message when the folder that `file` is to be written into does not exist.
std::optional<std::string> CheckOutputFolder(const std::string& file);

// How moves are printed (--notation): as cells "piece fromRow fromCol toRow toCol" (board
// coordinates, red at the bottom), as ICCS ("h2e2") or in Chinese notation ("炮二平五").
enum class Notation { Cells, Iccs, Chinese };
// The value of --notation: cells, iccs or chinese; none for any other text.
std::optional<Notation> ParseNotation(const std::string& text);
// The --notation option of a command line: cells when it is not given, none when it is bad.
std::optional<Notation> NotationOption(const CommandLine& line);

// The move at `index` of the game, in the position it was played in, as `notation` asks.
std::string MoveText(const FollowedGame& game, std::size_t index, Notation notation);

// One move of the game on stdout as "LABEL" and its MoveText, flushed at once.
void PrintMove(const std::string& label, const FollowedGame& game, std::size_t index,
               Notation notation);

// The follow state of a window as one line on stderr: "LABELfollowing (red at the bottom)",
// "LABELlost the game: REASON", "LABELsearching for the board".
void PrintFollowState(const std::string& label, const FollowStatus& status);

// From now on SIGINT and SIGTERM only set StopRequested(), so that a record is still written.
void CatchStopSignals();
bool StopRequested();

}  // namespace pellinor::cli
