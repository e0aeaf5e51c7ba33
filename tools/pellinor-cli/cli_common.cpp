/*
 * Holds helpers shared by the command-line tool's commands: message language, error reporting with
 * exit codes, option parsing, number and window-id parsing, folder checks, stop signals, and
 * printing of moves and follow states. ChineseMessages decides once per process from the locale
 * variables, and Tr picks each English or Chinese text through it. CatchStopSignals installs a
 * handler that only sets an atomic flag, which long-running loops read through StopRequested.
 * Printed moves and follow states are flushed at once.
 */
#include "tools/pellinor-cli/cli_common.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "board/recognition_scheme.h"
#include "platform/paths.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor::cli {
namespace {

// A signal handler may only touch lock-free atomics; the static_assert stops the build where
// atomic<bool> would need a lock.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
  stopRequested = true;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

// Checks LC_ALL, LC_MESSAGES, then LANG, stopping at the first that is set and non-empty; Chinese
// is chosen when that value starts with "zh". E.g. LC_ALL unset and LANG=zh_CN.UTF-8 gives true,
// but LC_ALL=C gives false even then. The answer is cached in a static.
bool ChineseMessages() {
  static const bool chinese = [] {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      // rfind from position 0 is a prefix test.
      if (value && *value) return std::string(value).rfind("zh", 0) == 0;
    }
    return false;
  }();
  return chinese;
}

std::string Tr(const std::string& english, const std::string& chinese) {
  return ChineseMessages() ? chinese : english;
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "pellinor-cli: %s\n", reason.c_str());
  return kFailure;
}

int UsageError(const std::string& reason) {
  std::fprintf(stderr, "pellinor-cli: %s%s\n", reason.c_str(),
               Tr(" (see pellinor-cli --help)", "（见 pellinor-cli --help）").c_str());
  return kUsageError;
}

// Names the display tried: the --display value when given and non-empty, else DISPLAY, else a hint
// that neither was given. The Chinese texts show reason instead of that name.
std::string DisplayFailure(const std::optional<std::string>& display, const std::string& reason,
                           bool lost) {
  const char* environment = std::getenv("DISPLAY");
  const std::string name = display && !display->empty() ? *display
                           : environment                ? environment
                                                        : std::string();
  const std::string shown = name.empty() ? " (none given: --display or DISPLAY)" : " " + name;
  if (lost) return Tr("lost the X display" + shown, "与 X 显示器的连接断了：" + reason);
  return Tr("cannot connect to the X display" + shown, "连不上 X 显示器：" + reason);
}

std::string SchemeFailure(const std::string& name) {
  RecognitionScheme scheme;
  // Only a scheme that loads as Damaged is reported as damaged; any other load result is answered
  // as a missing scheme with the list of known ones.
  if (LoadScheme(name, scheme) == SchemeLoadError::Damaged) {
    const std::u8string file = SchemeFilePath(name).u8string();
    // The UTF-8 bytes are copied one by one into a std::string.
    const std::string path(file.begin(), file.end());
    return Tr("the scheme file " + path +
                  " is damaged: it is not a scheme Pellinor can use (learn the scheme again)",
              "方案文件 " + path + " 已损坏，不能使用（请重新学习这个方案）");
  }
  const std::u8string shown = DataFolder().u8string();
  const std::string folder(shown.begin(), shown.end());
  std::string known;
  for (const std::string& scheme : ListSchemes())
    known += (known.empty() ? "" : Tr(", ", "、")) + scheme;
  if (known.empty())
    return Tr(
        "no scheme '" + name + "' in " + folder +
            "; no scheme learned there yet (pellinor-cli learn)",
        "方案“" + name + "”不在 " + folder + " 里；那里还没有学过任何方案（pellinor-cli learn）");
  return Tr("no scheme '" + name + "' in " + folder + "; the schemes there: " + known,
            "方案“" + name + "”不在 " + folder + " 里；那里有的方案：" + known);
}

std::optional<std::string> CommandLine::Get(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// Expects argv[1] to be the command, then strict name and value pairs; --display and --data are
// accepted for every command. A repeatable option collects every value in repeated, while values
// keeps only the first because emplace does not overwrite; any other option given twice is an
// error. Returns an error text, or nullopt once required options are checked.
std::optional<std::string> ParseCommandLine(int argc, char** argv, const CommandOptions& options,
                                            CommandLine& line) {
  line.command = argv[1];
  for (int i = 2; i < argc; i += 2) {
    const std::string name = argv[i];
    const bool known = name == "--display" || name == "--data" ||
                       Contains(options.required, name) || Contains(options.optional, name) ||
                       Contains(options.repeatable, name);
    if (!known)
      return Tr("unknown option '" + name + "' for " + line.command,
                line.command + " 没有选项“" + name + "”");
    // A name given last has no value after it.
    if (i + 1 >= argc) return Tr("option " + name + " needs a value", "选项 " + name + " 缺少值");
    if (Contains(options.repeatable, name)) {
      line.repeated[name].push_back(argv[i + 1]);
      line.values.emplace(name, argv[i + 1]);
      continue;
    }
    if (!line.values.emplace(name, argv[i + 1]).second)
      return Tr("option " + name + " given twice", "选项 " + name + " 给了两次");
  }
  for (const std::string& name : options.required)
    if (!line.Has(name))
      return Tr(line.command + " needs " + name, line.command + " 需要选项 " + name);
  return std::nullopt;
}

// Accepts decimal or 0x-prefixed hex digits only, with no sign, spaces or suffix. Empty text gives
// nullopt, and "0x" alone is read as decimal, because its size is not above 2, and fails on the x.
std::optional<std::uint64_t> ParseNumber(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::uint64_t base = hex ? 16 : 10;
  const std::size_t start = hex ? 2 : 0;
  if (start >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // Rejects a digit when value × base + digit would pass UINT64_MAX. E.g. decimal, value
    // 1844674407370955161: digit 5 passes, as (UINT64_MAX − 5) / 10 equals the value, but digit 6
    // fails, as that limit drops to 1844674407370955160.
    if (digit < 0 || value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::optional<WindowHandle> ParseWindowId(const std::string& text) {
  const auto value = ParseNumber(text);
  // Zero is not taken as a window id.
  if (!value || *value == 0) return std::nullopt;
  return *value;
}

std::optional<std::string> UseDataFolder(const std::optional<std::string>& folder) {
  // No folder leaves the data folder as it was; a given one must be an existing directory.
  if (!folder) return std::nullopt;
  if (!IsDirectory(Utf8Path(*folder))) return Tr("no folder " + *folder, "没有文件夹 " + *folder);
  SetDataFolder(Utf8Path(*folder));
  return std::nullopt;
}

std::optional<std::string> CheckOutputFolder(const std::string& file) {
  const std::filesystem::path path = Utf8Path(file);
  // A bare file name is checked against the current folder; only the folder's existence is
  // checked, not the file.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (IsDirectory(folder)) return std::nullopt;
  const std::u8string shown = folder.u8string();
  const std::string name(shown.begin(), shown.end());
  return Tr("no folder " + name + " to write " + file + " into",
            "没有文件夹 " + name + "，无法写入 " + file);
}

void CatchStopSignals() {
#ifdef _WIN32
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#else
  // sa_flags stays zero, so SA_RESTART is not set and a blocking call interrupted by the signal
  // may return with EINTR.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

bool StopRequested() {
  return stopRequested;
}

std::optional<Notation> ParseNotation(const std::string& text) {
  if (text == "cells") return Notation::Cells;
  if (text == "iccs") return Notation::Iccs;
  if (text == "chinese") return Notation::Chinese;
  return std::nullopt;
}

std::optional<Notation> NotationOption(const CommandLine& line) {
  const auto text = line.Get("--notation");
  // A missing --notation means Cells; an unknown value gives nullopt for the caller to report.
  return text ? ParseNotation(*text) : Notation::Cells;
}

// An index past the end gives empty text. Chinese notation needs the position before the move, so
// moves 0 to index − 1 are replayed from the start position on each call; an empty Chinese result
// falls back to ICCS.
std::string MoveText(const FollowedGame& game, std::size_t index, Notation notation) {
  if (index >= game.moves.size()) return {};
  const MoveRecord& move = game.moves[index];
  switch (notation) {
    case Notation::Cells:
      return std::to_string(move.piece) + " " + std::to_string(move.fromRow) + " " +
             std::to_string(move.fromCol) + " " + std::to_string(move.toRow) + " " +
             std::to_string(move.toCol);
    case Notation::Iccs:
      return FormatIccs(move);
    case Notation::Chinese:
      break;
  }
  GamePosition position{game.startPosition, game.firstMover};
  for (std::size_t i = 0; i < index; ++i) position = ApplyMove(position, game.moves[i]);
  const std::string text = FormatChineseMove(position, move);
  return text.empty() ? FormatIccs(move) : text;
}

void PrintMove(const std::string& label, const FollowedGame& game, std::size_t index,
               Notation notation) {
  std::printf("%s%s\n", label.c_str(), MoveText(game, index, notation).c_str());
  std::fflush(stdout);
}

void PrintFollowState(const std::string& label, const FollowStatus& status) {
  std::string text;
  switch (status.state) {
    case FollowState::Searching:
      text = Tr("searching for the board", "正在寻找棋盘");
      break;
    case FollowState::Following:
      text = status.orientation == Orientation::RedAtTop
                 ? Tr("following (red at the top)", "跟踪中（红方在上）")
                 : Tr("following (red at the bottom)", "跟踪中（红方在下）");
      break;
    case FollowState::Lost:
      // Any reason other than Ambiguous is reported as no legal moves reaching the position shown.
      text = status.reason == LostReason::Ambiguous
                 ? Tr("lost the game: more than one sequence of moves leads to the position shown",
                      "跟丢了对局：不止一串着法能走到显示的局面")
                 : Tr("lost the game: no legal moves lead to the position shown",
                      "跟丢了对局：没有合法着法能走到显示的局面");
      break;
  }
  std::fprintf(stderr, "%s%s\n", label.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace pellinor::cli
