#pragma once

// What the commands of pellinor-cli share: exit statuses, error lines, numbers on the command
// line, the data and record folders, and SIGINT/SIGTERM as a request to stop.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window_system.h"

namespace pellinor::cli {

inline constexpr int kFailure = 1;
inline constexpr int kUsageError = 2;

// Prints "pellinor-cli: REASON" on stderr; returns kFailure.
int Fail(const std::string& reason);
// Prints the reason with a pointer to --help on stderr; returns kUsageError.
int UsageError(const std::string& reason);

// A non-negative number in decimal or 0x-prefixed hexadecimal.
std::optional<std::uint64_t> ParseNumber(const std::string& text);
// A window id as `pellinor-cli windows` prints it (or in hexadecimal); never 0.
std::optional<WindowHandle> ParseWindowId(const std::string& text);

// Makes `folder` the scheme folder when given; an error message when it is no folder.
std::optional<std::string> UseDataFolder(const std::optional<std::string>& folder);
// An error message when the folder that `file` is to be written into does not exist.
std::optional<std::string> CheckOutputFolder(const std::string& file);

// From now on SIGINT and SIGTERM only set StopRequested(), so that a record is still written.
void CatchStopSignals();
bool StopRequested();

}  // namespace pellinor::cli
