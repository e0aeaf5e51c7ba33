#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pellinor::test {

// A fresh folder under the system's temporary folder, removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Variables set for a child on top of this process's environment; an empty value removes one.
using Environment = std::map<std::string, std::string>;

// A child process in a process group of its own. It is ended by its PID (SIGTERM to its group,
// SIGKILL after a grace period) when the object dies, and it dies with this process if that ends
// first. Its standard output can be collected line by line; everything else it writes goes to
// `logFile` (or nowhere).
class Process {
 public:
  struct Options {
    Environment environment;
    bool collectOutput = false;
    std::filesystem::path logFile;
    // A descriptor of this process that the child gets as its descriptor 3 (-1: none).
    int passAsFd3 = -1;
  };

  // Null, with `error` set, when the program cannot be started.
  static std::unique_ptr<Process> Start(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        const Options& options, std::string* error = nullptr);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Ends the process group and reaps the process; returns its wait status, if it was reaped.
  std::optional<int> Stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
  // Waits until the process ends by itself (and, when collecting, until its output has been read:
  // the pipe closed, or a moment for a grandchild holding it); its exit code, or nothing on
  // timeout or a signal.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

  std::vector<std::string> OutputLines() const;
  // Waits until a collected output line equals `line`.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);

 private:
  Process() = default;
  void ReadOutput();
  bool Reap(int options);

  pid_t pid_ = -1;
  std::optional<int> status_;
  int outputFd_ = -1;
  std::thread reader_;
  std::atomic<bool> stopReading_{false};
  mutable std::mutex outputMutex_;
  std::condition_variable outputChanged_;
  std::vector<std::string> lines_;
  bool outputClosed_ = false;
};

// Runs a program to its end: its exit code, or nothing when it could not start, was killed or
// outlived the timeout (it is then ended).
std::optional<int> RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const Environment& environment,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace pellinor::test
