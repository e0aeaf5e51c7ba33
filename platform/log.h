#pragma once

// A small log with levels, so that a misread or a failure can be looked into afterwards. Every
// layer may log; the front end chooses where the lines go: stderr (pellinor-cli --verbose) or a
// small rotated file in the data folder (the dialogs). Nothing is logged until a sink is chosen,
// and a line below the chosen level costs one atomic load: its operands are not even evaluated.
//
//   PELLINOR_LOG(Warning) << "capture of window " << window << " failed";

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

namespace pellinor {

enum class LogLevel : std::uint8_t { Debug, Info, Warning, Error, Off };

// The log file in the data folder and its one older copy.
inline constexpr char kLogFileName[] = "pellinor.log";
inline constexpr char kOldLogFileName[] = "pellinor.log.1";
// The size at which the log file becomes the old copy and a new one starts.
inline constexpr std::uintmax_t kLogFileLimit = 1u << 20;

namespace log_detail {
extern std::atomic<std::uint8_t> threshold;
}

// True when a line at `level` would be written somewhere.
inline bool LogEnabled(LogLevel level) {
  return static_cast<std::uint8_t>(level) >= log_detail::threshold.load(std::memory_order_relaxed);
}

// Lines at `level` and above go to stderr from now on.
void LogToStderr(LogLevel level);
// Lines at `level` and above are appended to `file` from now on; when it would grow past
// `limit` bytes it is renamed to `file` + ".1" (replacing the older copy) and a new one starts.
// False, with nothing logged, when the file cannot be opened.
bool LogToFile(const std::filesystem::path& file, LogLevel level,
               std::uintmax_t limit = kLogFileLimit);
// The dialogs' log: kLogFileName in the data folder (made when missing), lines at `level` and
// above. False, with nothing logged, when it cannot be opened.
bool LogToDataFolder(LogLevel level);
// Ends logging (closing a log file); lines are dropped again.
void StopLogging();

// Writes one line: its time, level and the message (line breaks become spaces). Safe from any
// thread; lines of different threads never interleave.
void WriteLogLine(LogLevel level, std::string_view message);

// One line under construction; written when it ends. Use through PELLINOR_LOG.
class LogLine {
 public:
  explicit LogLine(LogLevel level) : level_(level) {}
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;
  ~LogLine() { WriteLogLine(level_, text_.view()); }

  template <typename T>
  LogLine& operator<<(const T& value) {
    text_ << value;
    return *this;
  }

 private:
  LogLevel level_;
  std::ostringstream text_;
};

// Turns a streamed line into void for the two branches of PELLINOR_LOG; `&` binds after `<<`.
struct LogLineEnd {
  void operator&(const LogLine&) const {}
};

}  // namespace pellinor

// A line at LogLevel::LEVEL (Debug, Info, Warning or Error), streamed like std::ostream; nothing
// after `<<` is evaluated when that level is off. One expression, so it is safe in an unbraced if.
#define PELLINOR_LOG(LEVEL)                            \
  !::pellinor::LogEnabled(::pellinor::LogLevel::LEVEL) \
      ? (void)0                                        \
      : ::pellinor::LogLineEnd() & ::pellinor::LogLine(::pellinor::LogLevel::LEVEL)
