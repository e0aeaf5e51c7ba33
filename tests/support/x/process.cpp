#include "tests/support/x/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pellinor::test {

namespace {

using Clock = std::chrono::steady_clock;

// The program's path: as given when it names a folder, else the first match on PATH.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    candidate = (candidate.empty() ? "." : candidate) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::vector<std::string> MergedEnvironment(const Environment& changes) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::size_t equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellinor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<Process> Process::Start(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        const Options& options, std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<Process> {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  std::string path = ResolveProgram(program);
  if (path.empty()) return fail("program not found: " + program);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = MergedEnvironment(options.environment);
  std::vector<char*> argvPointers = Pointers(argv), envpPointers = Pointers(envp);

  int output[2] = {-1, -1};
  if (options.collectOutput && pipe2(output, O_CLOEXEC) != 0)
    return fail(std::string("pipe: ") + std::strerror(errno));
  int log = open(options.logFile.empty() ? "/dev/null" : options.logFile.c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) {
    if (output[0] >= 0) close(output[0]), close(output[1]);
    return fail("cannot open log file " + options.logFile.string());
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(output[1] >= 0 ? output[1] : log, 1);
    dup2(log, 2);
    if (options.passAsFd3 == 3) fcntl(3, F_SETFD, 0);
    if (options.passAsFd3 >= 0 && options.passAsFd3 != 3) dup2(options.passAsFd3, 3);
    execve(path.c_str(), argvPointers.data(), envpPointers.data());
    _exit(127);
  }
  close(log);
  if (output[1] >= 0) close(output[1]);
  if (pid < 0) {
    if (output[0] >= 0) close(output[0]);
    return fail(std::string("fork: ") + std::strerror(errno));
  }
  setpgid(pid, pid);  // also here, so that the group exists before anyone signals it
  std::unique_ptr<Process> process(new Process);
  process->pid_ = pid;
  process->outputFd_ = output[0];
  if (output[0] >= 0) process->reader_ = std::thread([p = process.get()] { p->ReadOutput(); });
  return process;
}

Process::~Process() {
  Stop();
  stopReading_ = true;
  if (reader_.joinable()) reader_.join();
  if (outputFd_ >= 0) close(outputFd_);
}

// Reads until the pipe closes or the process is gone; a grandchild may hold the pipe open.
void Process::ReadOutput() {
  std::string pending;
  char buffer[4096];
  while (!stopReading_) {
    pollfd fd{outputFd_, POLLIN, 0};
    int ready = poll(&fd, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t count = read(outputFd_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    pending.append(buffer, count);
    std::lock_guard lock(outputMutex_);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      lines_.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    outputChanged_.notify_all();
  }
  std::lock_guard lock(outputMutex_);
  if (!pending.empty()) lines_.push_back(pending);
  outputClosed_ = true;
  outputChanged_.notify_all();
}

bool Process::Reap(int options) {
  if (status_) return true;
  int status = 0;
  pid_t result = waitpid(pid_, &status, options);
  if (result == pid_ || (result < 0 && errno == ECHILD)) {
    status_ = result == pid_ ? status : -1;
    return true;
  }
  return false;
}

bool Process::Running() {
  return !Reap(WNOHANG);
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!Reap(WNOHANG)) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (reader_.joinable()) {
    std::unique_lock lock(outputMutex_);
    outputChanged_.wait_for(lock, std::chrono::seconds(2), [&] { return outputClosed_; });
  }
  if (*status_ >= 0 && WIFEXITED(*status_)) return WEXITSTATUS(*status_);
  return std::nullopt;
}

std::optional<int> Process::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return std::nullopt;
  if (!Reap(WNOHANG)) {
    kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (!Reap(WNOHANG) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!status_) {
      kill(-pid_, SIGKILL);
      Reap(0);
    }
  }
  // Whatever the leader left in its group (an engine, a helper) goes with it.
  kill(-pid_, SIGKILL);
  return status_;
}

std::vector<std::string> Process::OutputLines() const {
  std::lock_guard lock(outputMutex_);
  return lines_;
}

bool Process::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  std::unique_lock lock(outputMutex_);
  return outputChanged_.wait_for(lock, timeout, [&] {
    for (const std::string& seen : lines_)
      if (seen == line) return true;
    return false;
  });
}

std::optional<int> RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const Environment& environment, std::chrono::milliseconds timeout) {
  Process::Options options;
  options.environment = environment;
  auto process = Process::Start(program, arguments, options);
  if (!process) return std::nullopt;
  return process->Wait(timeout);
}

}  // namespace pellinor::test
