#pragma once

// A program started by Pellinor and spoken to through pipes: lines to its standard input, lines
// from its standard output. The program is started directly from an argument vector (no shell),
// inherits none of our other descriptors or handles, and is always waited for when it ends.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellinor {

enum class ReadStatus {
  Line,     // a whole line was read (without its line end)
  Timeout,  // no whole line came within the time
  Closed,   // the program closed its output (usually: it ended) and no line is left
};

class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();  // Ends the program (End with a short grace time) if it still runs.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path; without a directory part it is looked for on PATH) with
  // `arguments` (not including the program itself). False with the reason in `error` when it
  // cannot be started; a running program must be ended first.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             std::string* error = nullptr);

  // Writes `line` and a line end. False when the program no longer reads its input.
  bool WriteLine(std::string_view line);

  // The next line of output, waiting at most `timeout` for it. A '\r' before the line end is
  // dropped; a last line without a line end is returned when the output closes.
  ReadStatus ReadLine(std::string& line, std::chrono::milliseconds timeout);

  // True while the program runs. Once it ended its exit code is kept (see ExitCode).
  bool Running();
  // The exit code once the program ended; on POSIX a program ended by a signal reports
  // 128 + the signal number.
  std::optional<int> ExitCode();

  // Closes the program's input: a program reading lines sees the end of its input.
  void CloseInput();

  // Ends the program: closes its input, waits up to `grace` for it to exit, then kills it and
  // waits for it. Returns at once when it was not running.
  void End(std::chrono::milliseconds grace);

  // The operating system's process id, 0 when none was started.
  std::int64_t ProcessId() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pellinor
