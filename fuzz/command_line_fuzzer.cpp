// pellinor-cli's command lines: argument vectors of option names (known, unknown, repeated, without
// a value) and fuzzed values, checked against the rules of its usage; numbers and window ids in
// decimal and hexadecimal of any length; notation names.

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/pellinor-cli/cli_common.h"

namespace {

using namespace pellinor;
using namespace pellinor::cli;

// An argument as a program receives it: any bytes but NUL.
std::string Text(fuzz::Input& in, int maxLength) {
  std::string text;
  for (int n = in.Range(0, maxLength); n > 0; --n)
    text.push_back(static_cast<char>(std::max<std::uint8_t>(in.Byte(), 1)));
  return text;
}

// The number as the usage describes it, or nothing: digits only (after 0x, hexadecimal ones), at
// least one, and a value that fits 64 bits.
std::optional<std::uint64_t> Number(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return std::nullopt;
  unsigned __int128 value = 0;
  for (char c : digits) {
    const std::string_view set = hex ? "0123456789abcdef" : "0123456789";
    const std::size_t digit = set.find(static_cast<char>(hex ? std::tolower(c) : c));
    if (digit == std::string_view::npos) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    if (value > UINT64_MAX) return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}

void CheckCommandLine(fuzz::Input& in) {
  const CommandOptions options{{"--window", "--scheme"}, {"--seconds", "--notation"}, {}};
  const char* names[] = {"--window", "--scheme", "--seconds", "--notation", "--display",
                         "--data",   "--xqf",    "--",        "-window",    ""};
  std::vector<std::string> arguments = {"pellinor-cli", Text(in, 8)};
  for (int n = in.Range(0, 12); n > 0; --n)
    arguments.push_back(in.Byte() & 1 ? names[in.Byte() % 10] : Text(in, 6));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  CommandLine line;
  const auto error =
      ParseCommandLine(static_cast<int>(arguments.size()), argv.data(), options, line);
  // What the usage allows: pairs of a known option and its value, each option once, the required
  // ones present.
  std::map<std::string, std::string> expected;
  bool allowed = (arguments.size() - 2) % 2 == 0;
  for (std::size_t i = 2; allowed && i + 1 < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    const bool known = name == "--display" || name == "--data" || name == "--window" ||
                       name == "--scheme" || name == "--seconds" || name == "--notation";
    allowed = known && expected.emplace(name, arguments[i + 1]).second;
  }
  allowed = allowed && expected.count("--window") && expected.count("--scheme");
  if (error.has_value() == allowed) __builtin_trap();
  if (error && error->empty()) __builtin_trap();
  if (allowed && (line.command != arguments[1] || line.values != expected)) __builtin_trap();
  if (allowed) {
    const auto notation = NotationOption(line);
    const auto given = line.Get("--notation");
    const bool good = !given || *given == "cells" || *given == "iccs" || *given == "chinese";
    if (notation.has_value() != good) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  if (in.Byte() & 1) {
    CheckCommandLine(in);
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(in.Rest()), in.Left());
  const auto number = ParseNumber(text);
  if (number != Number(text)) __builtin_trap();
  const auto window = ParseWindowId(text);
  if (window != (number && *number != 0 ? number : std::nullopt)) __builtin_trap();
  const auto notation = ParseNotation(text);
  if (notation.has_value() != (text == "cells" || text == "iccs" || text == "chinese"))
    __builtin_trap();
  return 0;
}
