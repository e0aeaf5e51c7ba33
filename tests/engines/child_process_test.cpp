// Child processes with pipes: arguments reach the program unchanged, lines go both ways, reads
// time out, a program that will not exit is killed, and nothing is left behind.

#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/paths.h"

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pellinor {
namespace {

using namespace std::chrono_literals;

std::string TestEnginePath() {
#ifdef _WIN32
  const char* name = "test-engine.exe";
#else
  const char* name = "test-engine";
#endif
  const std::u8string path = (ExecutableDir() / name).u8string();
  return std::string(path.begin(), path.end());
}

// Reads one line with a 10 s limit and records a miss as a non-fatal failure; the returned line
// may then be empty, so the caller's comparison fails as well and the test goes on.
std::string NextLine(ChildProcess& child) {
  std::string line;
  EXPECT_EQ(child.ReadLine(line, 10s), ReadStatus::Line);
  return line;
}

// Polls up to 500 times at 10 ms, so a process gets about five seconds to end before this reports
// false.
bool WaitForExit(ChildProcess& child) {
  for (int i = 0; i < 500 && child.Running(); ++i) std::this_thread::sleep_for(10ms);
  return !child.Running();
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged) {
  // The first element is echoed too, so the test engine must print "arg --echo-args" first; the
  // rest cover spaces, embedded quotes, trailing and doubled backslashes, an empty argument and
  // shell metacharacters, each of which must arrive byte for byte.
  const std::vector<std::string> arguments = {"--echo-args",   "two words",       "quote\"inside",
                                              "back\\slash\\", "ends in two\\\\", "",
                                              "semi;colon",    "$HOME",           "*",
                                              "a'b",           "\\\"x\\\""};
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(TestEnginePath(), arguments, &error)) << error;
  for (const std::string& argument : arguments) EXPECT_EQ(NextLine(child), "arg " + argument);
}

TEST(ChildProcess, LinesGoBothWaysAndTheExitCodeIsKept) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(TestEnginePath(), {}));
  EXPECT_TRUE(child.Running());
  EXPECT_NE(child.ProcessId(), 0);
  std::string line;
  // Nothing has been sent yet, so a short read must time out rather than report a line or a closed
  // pipe.
  EXPECT_EQ(child.ReadLine(line, 100ms), ReadStatus::Timeout);
  ASSERT_TRUE(child.WriteLine("isready"));
  EXPECT_EQ(NextLine(child), "readyok");
  ASSERT_TRUE(child.WriteLine("quit"));
  EXPECT_EQ(NextLine(child), "bye");
  // After "bye" the program closes its output, so the next read reports Closed instead of waiting
  // out the 10 s.
  EXPECT_EQ(child.ReadLine(line, 10s), ReadStatus::Closed);
  ASSERT_TRUE(WaitForExit(child));
  EXPECT_EQ(child.ExitCode(), 0);
  // Writing to a program that has gone fails; it does not end us.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(child.WriteLine("isready"));
}

TEST(ChildProcess, AProgramThatIgnoresItsInputClosingIsKilledAfterTheGrace) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(TestEnginePath(), {"--hang"}));
  ASSERT_TRUE(child.WriteLine("go depth 1"));
  // With "--hang" the program does not end when its input closes, so End must wait the 300 ms
  // grace and then kill it; that is why the exit code is non-zero.
  child.End(300ms);
  EXPECT_FALSE(child.Running());
  ASSERT_TRUE(child.ExitCode());
  EXPECT_NE(*child.ExitCode(), 0);
  std::string line;
  EXPECT_EQ(child.ReadLine(line, 100ms), ReadStatus::Closed);
}

TEST(ChildProcess, AProgramThatCannotStartSaysWhy) {
  ChildProcess child;
  std::string error;
  // The error text must name the path that failed, here recognisable by its "-missing" suffix.
  EXPECT_FALSE(child.Start(TestEnginePath() + "-missing", {}, &error));
  EXPECT_NE(error.find("-missing"), std::string::npos) << error;
  EXPECT_FALSE(child.Running());
  EXPECT_FALSE(child.Start("", {}, &error));
  // The same object starts a real program afterwards.
  EXPECT_TRUE(child.Start(TestEnginePath(), {}));
}

#ifndef _WIN32

// The stray descriptor and the other child's pipes exist while this child starts; only 0, 1 and 2
// may show up in the shell's descriptor list. The listing is of /proc/$$/fd, the shell's own
// table, so the directory that ls opens is not counted.
TEST(ChildProcessPosix, OnlyStandardDescriptorsReachTheProgram) {
  // A descriptor opened without close-on-exec, and another child's pipes, exist meanwhile.
  const int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  ChildProcess other;
  ASSERT_TRUE(other.Start(TestEnginePath(), {}));
  ChildProcess child;
  // ls, a child of the shell, lists the shell's descriptors.
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "ls /proc/$$/fd; true"}));
  std::set<std::string> descriptors;
  std::string line;
  while (child.ReadLine(line, 10s) == ReadStatus::Line) descriptors.insert(line);
  // The stray descriptor is closed only after the listing, so it was open the whole time the child
  // was starting.
  close(stray);
  EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"}));
}

TEST(ChildProcessPosix, NoZombieIsLeftWhetherTheProgramExitsOrIsKilled) {
  ChildProcess exits;
  // Output without a trailing newline must still arrive as one Line before the pipe reports
  // Closed.
  ASSERT_TRUE(exits.Start("/bin/sh", {"-c", "printf 'no line end'; exit 5"}));
  std::string line;
  EXPECT_EQ(exits.ReadLine(line, 10s), ReadStatus::Line);
  EXPECT_EQ(line, "no line end");
  EXPECT_EQ(exits.ReadLine(line, 10s), ReadStatus::Closed);
  ASSERT_TRUE(WaitForExit(exits));
  EXPECT_EQ(exits.ExitCode(), 5);
  // errno is cleared so that ECHILD can only come from this waitpid, which proves that
  // ChildProcess has already reaped the child.
  errno = 0;
  EXPECT_EQ(waitpid(static_cast<pid_t>(exits.ProcessId()), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  ChildProcess killed;
  // The shell ignores SIGTERM and exec hands that ignored signal on to sleep, so only a kill can
  // end it. The expected code 128 + SIGKILL shows how ChildProcess reports a death by signal.
  ASSERT_TRUE(killed.Start("/bin/sh", {"-c", "trap '' TERM; exec sleep 30"}));
  killed.End(100ms);
  EXPECT_EQ(killed.ExitCode(), 128 + SIGKILL);
  errno = 0;
  // kill with signal 0 only checks whether the process exists; ESRCH means it is gone entirely,
  // not even a zombie.
  EXPECT_EQ(kill(static_cast<pid_t>(killed.ProcessId()), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcessPosix, ProgramsAreFoundOnThePath) {
  ChildProcess child;
  // A bare "sh" must be found by searching PATH.
  ASSERT_TRUE(child.Start("sh", {"-c", "echo found"}));
  EXPECT_EQ(NextLine(child), "found");
}

#endif

}  // namespace
}  // namespace pellinor
