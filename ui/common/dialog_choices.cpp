#include "ui/common/dialog_choices.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace pellinor {
namespace {

constexpr char kSection[] = "[Pellinor]";

// Values keep to one line: backslash, newline and carriage return are escaped.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Keys may hold "=" (the padding of the scheme keys): written as "%3D", and "%" as "%25".
std::string EncodeKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '%')
      out += "%25";
    else if (c == '=')
      out += "%3D";
    else
      out += c;
  }
  return out;
}

std::string DecodeKey(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "%3D") == 0) {
      out += '=';
      i += 2;
    } else if (text.compare(i, 3, "%25") == 0) {
      out += '%';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<int> IntOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const int value = std::stoi(*text, &used);
    if (used != text->size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string WindowKey(int runMode, int window) {
  return "window" + std::to_string(runMode) + "/" + std::to_string(window);
}

}  // namespace

IniChoiceStore::IniChoiceStore(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_, std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inSection = line == kSection;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos || equals == 0) continue;
    values_[DecodeKey(line.substr(0, equals))] = Unescape(line.substr(equals + 1));
  }
}

std::optional<std::string> IniChoiceStore::Value(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void IniChoiceStore::SetValue(const std::string& key, const std::string& value) {
  // Keys are the program's own; a key that would break the file's lines is refused.
  if (key.empty() || key.front() == '[' || key.find_first_of("\r\n") != std::string::npos) return;
  values_[key] = value;
  std::ostringstream text;
  text << kSection << "\r\n";
  for (const auto& [name, stored] : values_)
    text << EncodeKey(name) << '=' << Escape(stored) << "\r\n";
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  std::filesystem::path temporary = file_;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    ok_ = !out.fail();
  }
  if (ok_) std::filesystem::rename(temporary, file_, error);
  if (!ok_ || error) {
    ok_ = false;
    std::filesystem::remove(temporary, error);
  }
}

std::filesystem::path ChoiceFileBeside(const std::filesystem::path& dataFolder) {
  std::filesystem::path folder = dataFolder;
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.parent_path() / "Pellinor.ini";
}

std::string SchemeKeyOf(const std::string& windowTitle) {
  // Base64 with the URL-safe alphabet, padded, as QByteArray::toBase64(Base64UrlEncoding) writes.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out = "schemeForWindow/";
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(windowTitle[at]));
  };
  for (; i + 3 <= windowTitle.size(); i += 3) {
    const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  const std::size_t rest = windowTitle.size() - i;
  if (rest > 0) {
    const unsigned v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

RememberedChoices LoadChoices(const ChoiceStore& store) {
  RememberedChoices choices;
  const int mode = IntOf(store.Value("runMode")).value_or(0);
  choices.runMode = mode == 1 || mode == 2 ? mode : 0;
  for (int i = 0; i < kRunWindows; ++i)
    choices.windowTitles[i] = store.Value(WindowKey(choices.runMode, i)).value_or("");
  const char* sideKeys[kRunWindows] = {"sideA", "sideB"};
  for (int i = 0; i < kRunWindows; ++i) {
    if (const std::optional<int> side = IntOf(store.Value(sideKeys[i])))
      choices.sides[i] = *side == 0 ? Side::Red : Side::Black;
  }
  choices.ignoreLive = store.Value("ignoreLive").value_or("") == "true";
  choices.notation = IntOf(store.Value("notation")).value_or(0) == 1 ? 1 : 0;
  if (const std::optional<std::string> position = store.Value("position")) {
    const std::size_t comma = position->find(',');
    const std::optional<int> x = IntOf(position->substr(0, comma));
    const std::optional<int> y =
        comma == std::string::npos ? std::nullopt : IntOf(position->substr(comma + 1));
    if (x && y) choices.position = std::array<int, 2>{*x, *y};
  }
  choices.saveFolder = store.Value("saveFolder").value_or("");
  choices.enginePath = store.Value("enginePath").value_or("");
  if (const std::optional<int> side = IntOf(store.Value("engineSide")))
    choices.engineSide = *side == 0 ? Side::Red : Side::Black;
  if (const std::optional<int> time = IntOf(store.Value("engineMoveTime")); time && *time > 0)
    choices.engineMoveTimeMs = *time;
  choices.engineDepth = std::max(0, IntOf(store.Value("engine/depth")).value_or(0));
  choices.engineOptions = store.Value("engine/options").value_or("");
  const std::string limit = store.Value("engine/limit").value_or("");
  choices.engineLimit = limit == "clock"                           ? EngineLimitKind::Clock
                        : limit == "depth"                         ? EngineLimitKind::Depth
                        : limit.empty() && choices.engineDepth > 0 ? EngineLimitKind::Depth
                                                                   : EngineLimitKind::MoveTime;
  choices.engineClock = store.Value("engine/clock").value_or("");
  choices.useAnalysis = store.Value("analysis/use").value_or("") == "true";
  choices.analysisPath = store.Value("analysis/path").value_or("");
  return choices;
}

void RememberRun(ChoiceStore& store, int runMode, const RunConfig& config,
                 const std::array<std::string, kRunWindows>& titles) {
  store.SetValue("runMode", std::to_string(runMode));
  for (int i = 0; i < kRunWindows; ++i) {
    if (!config.Uses(i)) continue;
    store.SetValue(WindowKey(runMode, i), titles[i]);
    store.SetValue(SchemeKeyOf(titles[i]), config.windows[i].scheme);
  }
  if (config.mode == RunMode::Battle) {
    store.SetValue("sideA", config.windows[0].side == Side::Red ? "0" : "1");
    store.SetValue("sideB", config.windows[1].side == Side::Red ? "0" : "1");
  } else if (config.mode == RunMode::Record) {
    store.SetValue("ignoreLive", config.ignoreLive ? "true" : "false");
  } else if (config.mode == RunMode::Play) {
    store.SetValue("enginePath", config.engine.path);
    store.SetValue("engineSide", config.engineSide == Side::Red ? "0" : "1");
    if (config.engine.limits.moveTime.count() > 0)
      store.SetValue("engineMoveTime", std::to_string(config.engine.limits.moveTime.count()));
  }
}

void RememberEngineDetails(ChoiceStore& store, const EngineChoice& engine) {
  store.SetValue("engine/depth", std::to_string(std::max(0, engine.depth)));
  store.SetValue("engine/options", engine.options);
  // The time per move of the box, also when another limit applied.
  if (engine.moveTimeMs > 0) store.SetValue("engineMoveTime", std::to_string(engine.moveTimeMs));
  store.SetValue("engine/limit", engine.limit == EngineLimitKind::Clock   ? "clock"
                                 : engine.limit == EngineLimitKind::Depth ? "depth"
                                                                          : "time");
  store.SetValue("engine/clock", engine.clock);
}

void RememberAnalysis(ChoiceStore& store, bool use, const std::string& path) {
  store.SetValue("analysis/use", use ? "true" : "false");
  store.SetValue("analysis/path", path);
}

std::string RememberedScheme(const ChoiceStore& store, const std::string& windowTitle) {
  return store.Value(SchemeKeyOf(windowTitle)).value_or("");
}

void RememberDialog(ChoiceStore& store, int x, int y, int notation) {
  store.SetValue("position", std::to_string(x) + "," + std::to_string(y));
  store.SetValue("notation", std::to_string(notation));
}

void RememberSaveFolder(ChoiceStore& store, const std::string& folder) {
  if (!folder.empty()) store.SetValue("saveFolder", folder);
}

}  // namespace pellinor
