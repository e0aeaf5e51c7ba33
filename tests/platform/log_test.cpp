#include "platform/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "tests/support/scoped_data_folder.h"

namespace pellinor {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message of a log line: what follows "LEVEL: ".
std::string Message(const std::string& line) {
  const auto colon = line.find(": ");
  return colon == std::string::npos ? "" : line.substr(colon + 2);
}

class Log : public ::testing::Test {
 protected:
  ~Log() override { StopLogging(); }

  fs::path File() const { return folder.Path() / kLogFileName; }

  test::ScopedDataFolder folder;
};

TEST_F(Log, WritesTheLinesAtAndAboveItsLevelOnly) {
  ASSERT_TRUE(LogToFile(File(), LogLevel::Warning));
  int evaluated = 0;
  auto count = [&evaluated] { return ++evaluated; };
  PELLINOR_LOG(Debug) << "debug " << count();
  PELLINOR_LOG(Info) << "info " << count();
  PELLINOR_LOG(Warning) << "warning " << count();
  PELLINOR_LOG(Error) << "error\nacross lines";
  EXPECT_EQ(evaluated, 1);  // a line below the level is not even built
  EXPECT_FALSE(LogEnabled(LogLevel::Info));
  EXPECT_TRUE(LogEnabled(LogLevel::Error));

  const auto lines = Lines(File());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" warning: "), std::string::npos) << lines[0];
  EXPECT_EQ(Message(lines[0]), "warning 1");
  EXPECT_NE(lines[1].find(" error: "), std::string::npos) << lines[1];
  EXPECT_EQ(Message(lines[1]), "error across lines");

  StopLogging();
  PELLINOR_LOG(Error) << "dropped";
  EXPECT_EQ(Lines(File()).size(), 2u);
  EXPECT_FALSE(LogEnabled(LogLevel::Error));
}

TEST_F(Log, AppendsToAnEarlierLog) {
  {
    std::ofstream earlier(File(), std::ios::binary);
    earlier << "earlier line\n";
  }
  ASSERT_TRUE(LogToFile(File(), LogLevel::Info));
  PELLINOR_LOG(Info) << "later";
  const auto lines = Lines(File());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_EQ(Message(lines[1]), "later");
}

// The file never grows past its limit; the full one becomes the one old copy, whose previous
// content is gone, so at most twice the limit is kept.
TEST_F(Log, RotatesIntoOneOldCopy) {
  constexpr std::uintmax_t kLimit = 1000;
  ASSERT_TRUE(LogToFile(File(), LogLevel::Debug, kLimit));
  const fs::path old = folder.Path() / kOldLogFileName;
  for (int i = 0; i < 100; ++i) {
    PELLINOR_LOG(Info) << "line " << i;
    EXPECT_LE(fs::file_size(File()), kLimit) << i;
  }
  ASSERT_TRUE(fs::exists(old));
  EXPECT_LE(fs::file_size(old), kLimit);
  const auto current = Lines(File());
  const auto previous = Lines(old);
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(Message(current.back()), "line 99");
  // The old copy ends where the current file starts.
  ASSERT_FALSE(previous.empty());
  const int lastOld = std::stoi(Message(previous.back()).substr(5));
  EXPECT_EQ(Message(current.front()), "line " + std::to_string(lastOld + 1));
  EXPECT_GT(lastOld + 1 - static_cast<int>(previous.size()), 0);  // older lines were dropped
}

TEST_F(Log, ADataFolderLogIsMadeWithItsFolder) {
  const fs::path data = folder.Path() / "new" / "data";
  SetDataFolder(data);
  ASSERT_TRUE(LogToDataFolder(LogLevel::Info));
  PELLINOR_LOG(Info) << "in the data folder";
  EXPECT_EQ(Lines(data / kLogFileName).size(), 1u);
  SetDataFolder(folder.Path());
}

TEST_F(Log, AFileThatCannotBeOpenedLogsNothing) {
  EXPECT_FALSE(LogToFile(folder.Path() / "missing" / "x.log", LogLevel::Debug));
  EXPECT_FALSE(LogEnabled(LogLevel::Error));
}

// Lines of many threads arrive whole and none is lost, also across rotations.
TEST_F(Log, ThreadsWriteWholeLines) {
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  ASSERT_TRUE(LogToFile(File(), LogLevel::Debug, 64 * 1024));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        PELLINOR_LOG(Debug) << "thread " << t << " line " << i << " end";
    });
  }
  for (std::thread& thread : threads) thread.join();
  StopLogging();

  std::set<std::string> seen;
  for (const fs::path& file : {folder.Path() / kOldLogFileName, File()}) {
    for (const std::string& line : Lines(file)) {
      const std::string message = Message(line);
      ASSERT_EQ(message.rfind("thread ", 0), 0u) << line;
      ASSERT_EQ(message.substr(message.size() - 4), " end") << line;
      seen.insert(message);
    }
  }
  // 4 × 500 lines of about 50 bytes need about 100 kB: the first rotation's lines are gone, the
  // rest are all there.
  EXPECT_GT(seen.size(), 1000u);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(
        seen.count("thread " + std::to_string(t) + " line " + std::to_string(kLines - 1) + " end"));
}

}  // namespace
}  // namespace pellinor
