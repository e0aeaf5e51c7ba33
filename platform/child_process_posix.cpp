/*
 * Implements ChildProcess on POSIX. Start spawns the program between two close-on-exec pipes,
 * keeping our write end of its stdin and a non-blocking read end of its stdout. WriteLine writes
 * whole lines with SIGPIPE held back, so a program that stopped reading gives false. ReadLine
 * assembles lines in a buffer that outlives each call. Running, ExitCode and End all reap through
 * Impl::Reap, which keeps the first exit code found and never waits for the pid again after that.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/child_process.h"

// Passed to the spawn calls so the program inherits our environment.
extern char** environ;

namespace pellinor {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A program killed by SIGKILL (9) gives 128 + 9 = 137; any status neither exited nor signalled
// gives -1.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end Pellinor. The signal is
// blocked on this thread for the write and a pending one taken back before unblocking.
bool WriteWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeSet, previous;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  // Only a SIGPIPE raised by this write is consumed below; one that was already pending stays for
  // the restored mask to deliver as before.
  const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  bool ok = true;
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      // The pipe is full for now: wait up to 100 ms for room, then retry the rest.
      if (errno == EAGAIN) {
        pollfd waitFor{fd, POLLOUT, 0};
        poll(&waitFor, 1, 100);
        continue;
      }
      ok = false;
      if (errno == EPIPE && !wasPending) {
        const timespec none{0, 0};
        // The zero timeout takes the SIGPIPE this failed write left pending without waiting, so
        // restoring the mask does not deliver it.
        sigtimedwait(&pipeSet, nullptr, &none);
      }
      break;
    }
    // A partial write advances past what went out and loops for the remainder.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

}  // namespace

// State shared by every method; Start replaces it whole, so nothing from a previous program
// carries over.
struct ChildProcess::Impl {
  pid_t pid = 0;
  int input = -1;   // our end of the program's stdin
  int output = -1;  // our end of the program's stdout
  std::string buffer;
  bool outputClosed = false;
  std::optional<int> exitCode;

  // With block false, waitpid returns 0 while the program runs, leaving exitCode empty; with block
  // true it waits for the exit.
  void Reap(bool block) {
    if (pid <= 0 || exitCode) return;
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid, &status, block ? 0 : WNOHANG);
      if (done == pid) {
        exitCode = ExitCodeOf(status);
        return;
      }
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) exitCode = -1;  // not our child any more: nothing to wait for
      return;
    }
  }
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
  End(std::chrono::milliseconds(500));
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // A program that already ended is still cleaned up by End(0), which reaps it and closes both
  // descriptors before the state is reset.
  if (impl_->pid > 0 && Running()) return fail("a program is still running");
  End(std::chrono::milliseconds(0));
  *impl_ = Impl{};
  if (program.empty()) return fail("no program given");

  // Every descriptor of ours is close-on-exec; the program gets only the two pipe ends as its
  // stdin and stdout (dup2 clears the flag on the copies).
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    const int saved = errno;
    close(toChild[0]);
    close(toChild[1]);
    return fail(std::string("pipe: ") + std::strerror(saved));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors that others opened without close-on-exec do not reach the program either.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  // The program starts with default signal handling and an empty mask, whatever our threads use.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // "engine" is searched for on PATH with posix_spawnp; "./engine" or "/usr/bin/engine" is run
  // from that path with posix_spawn.
  const bool searchPath = program.find('/') == std::string::npos;
  const int spawned =
      searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child's pipe ends must be closed here too, or our read end would never see end of file
  // when the program exits.
  close(toChild[0]);
  close(fromChild[1]);
  if (spawned != 0) {
    close(toChild[1]);
    close(fromChild[0]);
    // The spawn calls return the error number instead of setting errno.
    return fail(program + ": " + std::strerror(spawned));
  }
  impl_->pid = pid;
  impl_->input = toChild[1];
  impl_->output = fromChild[0];
  // Non-blocking, so read in ReadLine returns EAGAIN instead of hanging and the timeout is kept.
  fcntl(impl_->output, F_SETFL, fcntl(impl_->output, F_GETFL) | O_NONBLOCK);
  return true;
}

bool ChildProcess::WriteLine(std::string_view line) {
  if (impl_->input < 0) return false;
  std::string text(line);
  text += '\n';
  return WriteWithoutSigpipe(impl_->input, text.data(), text.size());
}

ReadStatus ChildProcess::ReadLine(std::string& line, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // With buffer "id name X\r\nuci", line becomes "id name X" and the buffer keeps "uci" for a
    // later call.
    const std::size_t end = impl_->buffer.find('\n');
    if (end != std::string::npos) {
      line.assign(impl_->buffer, 0, end);
      impl_->buffer.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return ReadStatus::Line;
    }
    // After end of file, text left without a line end comes back once as a Line; the next call
    // returns Closed.
    if (impl_->outputClosed || impl_->output < 0) {
      if (impl_->buffer.empty()) return ReadStatus::Closed;
      line.swap(impl_->buffer);
      impl_->buffer.clear();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return ReadStatus::Line;
    }
    char chunk[4096];
    const ssize_t got = read(impl_->output, chunk, sizeof chunk);
    if (got > 0) {
      impl_->buffer.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) {
      impl_->outputClosed = true;
      continue;
    }
    if (errno == EINTR) continue;
    // Any other read error is handled like end of file.
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      impl_->outputClosed = true;
      continue;
    }
    // The remaining time is recomputed on each pass, so wakeups without a whole line still end at
    // the deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return ReadStatus::Timeout;
    pollfd waitFor{impl_->output, POLLIN, 0};
    poll(&waitFor, 1, static_cast<int>(left));
  }
}

bool ChildProcess::Running() {
  impl_->Reap(false);
  return impl_->pid > 0 && !impl_->exitCode;
}

std::optional<int> ChildProcess::ExitCode() {
  impl_->Reap(false);
  return impl_->exitCode;
}

void ChildProcess::CloseInput() {
  CloseFd(impl_->input);
}

void ChildProcess::End(std::chrono::milliseconds grace) {
  CloseInput();
  // Polls every 2 ms for the program to exit within the grace time; a zero grace checks once.
  if (impl_->pid > 0 && !impl_->exitCode) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
      impl_->Reap(false);
      if (impl_->exitCode || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!impl_->exitCode) {
      // The blocking reap after SIGKILL collects the program, so no zombie is left.
      kill(impl_->pid, SIGKILL);
      impl_->Reap(true);
    }
  }
  // Only the descriptor is closed: buffered output stays, and ReadLine still returns those lines
  // before Closed.
  CloseFd(impl_->output);
}

std::int64_t ChildProcess::ProcessId() const {
  return impl_->pid;
}

}  // namespace pellinor
