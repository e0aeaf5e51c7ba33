// pellinor-cli's exit statuses: 2 for every malformed command line, 1 for a failure, 0 for
// success; and every message in one language, English or (under a Chinese locale) Chinese.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class CliExitTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("pellinor-cli-exit-" + std::to_string(std::random_device()()));
    fs::create_directories(folder_ / "data");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs pellinor-cli under `locale` (LANG; LC_ALL and LC_MESSAGES unset unless `lcAll` is given)
  // with a display that does not exist.
  Result Run(const std::vector<std::string>& arguments, const std::string& locale = "C",
             const std::string& lcAll = "") {
    std::string command = "env -u LC_ALL -u LC_MESSAGES LANG=" + Quoted(locale) +
                          (lcAll.empty() ? "" : " LC_ALL=" + Quoted(lcAll)) + " DISPLAY=:9999 " +
                          Quoted(PELLINOR_BIN_DIR "/pellinor-cli");
    for (const std::string& argument : arguments) command.append(" ").append(Quoted(argument));
    const fs::path out = folder_ / "out", err = folder_ / "err";
    command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
    Result result;
    const int status = std::system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Read(out);
    result.err = Read(err);
    return result;
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string Data() const { return (folder_ / "data").string(); }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

bool HasNonAscii(const std::string& line) {
  for (unsigned char c : line)
    if (c >= 0x80) return true;
  return false;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(CliExitTest, MalformedCommandLinesExitTwoFailuresOneAndEachMessageHasOneLanguage) {
  const std::string xqf = File("game.xqf");
  const std::vector<std::string> play = {"play",   "--window", "12",       "--scheme", "x",
                                         "--side", "red",      "--engine", "e"};
  auto with = [](std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const std::vector<Case> cases = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"read", "--window", "abc", "--scheme", "x"}, 2},
      {{"read", "--window", "0", "--scheme", "x"}, 2},
      {{"learn", "--window", "abc", "--name", "x"}, 2},
      {{"learn", "--window", "12", "--name", "a/b"}, 2},
      {{"learn", "--window", "12", "--name", ".."}, 2},
      {{"read", "--window", "12"}, 2},
      {{"read", "--window"}, 2},
      {{"read", "--window", "12", "--scheme", "x", "--scheme", "y"}, 2},
      {{"read", "--window", "12", "--scheme", "x", "--bogus", "1"}, 2},
      {{"follow", "--window", "x1", "--scheme", "x", "--xqf", xqf}, 2},
      {{"follow", "--window", "12", "--scheme", "x", "--xqf", xqf, "--seconds", "0"}, 2},
      {{"follow", "--window", "12", "--scheme", "x", "--xqf", xqf, "--notation", "fancy"}, 2},
      {{"follow", "--window", "12", "--scheme", std::string(63, 'x'), "--xqf", xqf}, 2},
      {{"record", "--game", "12", "--game-scheme", "x", "--seconds", "-1"}, 2},
      {{"record", "--game", "12", "--game-scheme", "x", "--live", "13"}, 2},
      {{"battle", "--a", "12", "--a-scheme", "x", "--a-side", "red", "--b", "13", "--b-scheme", "x",
        "--b-side", "red"},
       2},
      {{"battle", "--a", "12", "--a-scheme", "x", "--a-side", "up", "--b", "13", "--b-scheme", "x",
        "--b-side", "red"},
       2},
      {with(play, {"--side", "green"}), 2},
      {{"play", "--window", "12", "--scheme", "x", "--side", "green", "--engine", "e"}, 2},
      {with(play, {"--option", "NoEquals"}), 2},
      {with(play, {"--option", "Hash=16", "--option", "=1"}), 2},
      {with(play, {"--movetime", "0"}), 2},
      {with(play, {"--depth", "deep"}), 2},
      {with(play, {"--clock", "5"}), 2},
      {with(play, {"--clock", "0+3"}), 2},
      {with(play, {"--clock", "5+3s"}), 2},
      {with(play, {"--clock", "5+3", "--movetime", "100"}), 2},
      {with(play, {"--depth", "8", "--clock", "5+3"}), 2},
      // Well formed, but what they name is missing or unreachable.
      {{"schemes", "--data", File("missing")}, 1},
      {{"read", "--window", "12", "--scheme", "x"}, 1},
      {{"learn", "--window", "12", "--name", "x", "--data", Data()}, 1},
      {{"follow", "--window", "12", "--scheme", "nosuch", "--xqf", xqf, "--data", Data()}, 1},
      {{"follow", "--window", "12", "--scheme", "x", "--xqf", File("missing/game.xqf"), "--data",
        Data()},
       1},
      // --option may be given several times: this line is well formed, its scheme is missing.
      {with(play,
            {"--option", "Hash=16", "--option", "Threads=1", "--seconds", "5", "--data", Data()}),
       1},
      {with(play, {"--clock", "0.5+2", "--data", Data()}), 1},
      {{"schemes", "--data", Data()}, 0},
      {{"help"}, 0},
      {{"--help"}, 0},
      {{"--version"}, 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE("pellinor-cli" + shown);
    const Result english = Run(c.arguments);
    EXPECT_EQ(english.status, c.status) << english.err;
    if (c.status != 0) {
      EXPECT_EQ(english.err.rfind("pellinor-cli: ", 0), 0u) << english.err;
      EXPECT_EQ(Lines(english.err).size(), 1u) << english.err;
    }
    for (const std::string& line : Lines(english.err + english.out))
      EXPECT_FALSE(HasNonAscii(line)) << line;

    const Result chinese = Run(c.arguments, "zh_CN.UTF-8");
    EXPECT_EQ(chinese.status, c.status) << chinese.err;
    for (const std::string& line : Lines(chinese.err)) EXPECT_TRUE(HasNonAscii(line)) << line;
    if (c.arguments.size() == 1 && (c.arguments[0] == "help" || c.arguments[0] == "--help")) {
      EXPECT_EQ(chinese.out.rfind("用法", 0), 0u) << chinese.out;
    }
  }
}

TEST_F(CliExitTest, TheLocaleVariablesChooseTheLanguageInTheirOrder) {
  const std::vector<std::string> bad = {"frobnicate"};
  EXPECT_TRUE(HasNonAscii(Run(bad, "zh_TW.UTF-8").err));
  EXPECT_FALSE(HasNonAscii(Run(bad, "zh_CN.UTF-8", "C.UTF-8").err));  // LC_ALL first
  EXPECT_TRUE(HasNonAscii(Run(bad, "C", "zh_CN.UTF-8").err));
  EXPECT_FALSE(HasNonAscii(Run(bad, "en_US.UTF-8").err));
}

TEST_F(CliExitTest, AnUnknownSchemeNamesTheDataFolderAndTheKnownSchemes) {
  // Any file of a scheme's size is listed as a scheme.
  for (const char* name : {"demo", "xboard"}) {
    std::ofstream scheme(folder_ / "data" / name, std::ios::binary);
    scheme << std::string(29400, '\0');
  }
  const Result result = Run(
      {"follow", "--window", "12", "--scheme", "nosuch", "--xqf", File("g.xqf"), "--data", Data()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find(Data()), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("demo, xboard"), std::string::npos) << result.err;
}

}  // namespace
