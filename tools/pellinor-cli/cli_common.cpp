#include "tools/pellinor-cli/cli_common.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "board/recognition_scheme.h"
#include "platform/paths.h"
#include "rules/legal_moves.h"
#include "rules/notation.h"

namespace pellinor::cli {
namespace {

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

int Fail(const std::string& reason) {
  std::fprintf(stderr, "pellinor-cli: %s\n", reason.c_str());
  return kFailure;
}

int UsageError(const std::string& reason) {
  std::fprintf(stderr, "pellinor-cli: %s (see pellinor-cli --help)\n", reason.c_str());
  return kUsageError;
}

std::string SchemeFailure(const std::string& name) {
  RecognitionScheme scheme;
  if (LoadScheme(name, scheme) == SchemeLoadError::Damaged)
    return "the scheme file " + SchemeFilePath(name).string() +
           " is damaged: it is not a scheme Pellinor can use (learn the scheme again)";
  const std::u8string folder = DataFolder().u8string();
  std::string known;
  for (const std::string& scheme : ListSchemes()) known += (known.empty() ? "" : ", ") + scheme;
  return "no scheme '" + name + "' in " + std::string(folder.begin(), folder.end()) +
         (known.empty() ? "; no scheme learned there yet (pellinor-cli learn)"
                        : "; the schemes there: " + known);
}

std::optional<std::string> CommandLine::Get(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> ParseCommandLine(int argc, char** argv, const CommandOptions& options,
                                            CommandLine& line) {
  line.command = argv[1];
  for (int i = 2; i < argc; i += 2) {
    const std::string name = argv[i];
    const bool known = name == "--display" || name == "--data" ||
                       Contains(options.required, name) || Contains(options.optional, name);
    if (!known) return "unknown option '" + name + "' for " + line.command;
    if (i + 1 >= argc) return "option " + name + " needs a value";
    if (!line.values.emplace(name, argv[i + 1]).second) return "option " + name + " given twice";
  }
  for (const std::string& name : options.required)
    if (!line.Has(name)) return line.command + " needs " + name;
  return std::nullopt;
}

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
    if (digit < 0 || value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::optional<WindowHandle> ParseWindowId(const std::string& text) {
  const auto value = ParseNumber(text);
  if (!value || *value == 0) return std::nullopt;
  return *value;
}

std::optional<std::string> UseDataFolder(const std::optional<std::string>& folder) {
  if (!folder) return std::nullopt;
  if (!IsDirectory(Utf8Path(*folder))) return "no folder " + *folder;
  SetDataFolder(Utf8Path(*folder));
  return std::nullopt;
}

std::optional<std::string> CheckOutputFolder(const std::string& file) {
  const std::filesystem::path path = Utf8Path(file);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (IsDirectory(folder)) return std::nullopt;
  const std::u8string shown = folder.u8string();
  return "no folder " + std::string(shown.begin(), shown.end()) + " to write " + file + " into";
}

void CatchStopSignals() {
#ifdef _WIN32
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#else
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
  return text ? ParseNotation(*text) : Notation::Cells;
}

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
      text = "searching for the board";
      break;
    case FollowState::Following:
      text = status.orientation == Orientation::RedAtTop ? "following (red at the top)"
                                                         : "following (red at the bottom)";
      break;
    case FollowState::Lost:
      text = status.reason == LostReason::Ambiguous
                 ? "lost the game: more than one sequence of moves leads to the position shown"
                 : "lost the game: no legal moves lead to the position shown";
      break;
  }
  std::fprintf(stderr, "%s%s\n", label.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace pellinor::cli
