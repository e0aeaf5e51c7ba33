#include "platform/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/paths.h"

namespace pellinor {

namespace fs = std::filesystem;

namespace log_detail {
std::atomic<std::uint8_t> threshold{static_cast<std::uint8_t>(LogLevel::Off)};
}

namespace {

enum class Sink { None, Stderr, File };

// The sink and everything it writes are guarded by one mutex, so that lines never interleave.
struct LogState {
  std::mutex mutex;
  Sink sink = Sink::None;
  fs::path path;
  std::ofstream file;
  std::uintmax_t size = 0;
  std::uintmax_t limit = kLogFileLimit;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Off:
      break;
  }
  return "?";
}

// "2026-12-13 11:05:12.345" in local time.
std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
  return text;
}

void SetThreshold(LogLevel level) {
  log_detail::threshold.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
}

bool OpenLogFile(LogState& state) {
  state.file.open(state.path, std::ios::binary | std::ios::app);
  if (!state.file) return false;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(state.path, error);
  state.size = error ? 0 : size;
  return true;
}

// The file becomes the old copy and a new one starts; with the state's mutex held.
void RotateLogFile(LogState& state) {
  state.file.close();
  fs::path old = state.path;
  old += ".1";
  std::error_code error;
  fs::rename(state.path, old, error);
  if (error) fs::remove(state.path, error);
  if (!OpenLogFile(state)) {
    state.sink = Sink::None;
    SetThreshold(LogLevel::Off);
  }
}

}  // namespace

void LogToStderr(LogLevel level) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.file.close();
  state.sink = Sink::Stderr;
  SetThreshold(level);
}

bool LogToFile(const fs::path& file, LogLevel level, std::uintmax_t limit) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.file.close();
  state.path = file;
  state.limit = limit;
  if (!OpenLogFile(state)) {
    state.sink = Sink::None;
    SetThreshold(LogLevel::Off);
    return false;
  }
  state.sink = Sink::File;
  SetThreshold(level);
  return true;
}

bool LogToDataFolder(LogLevel level) {
  const fs::path folder = DataFolder();
  std::error_code error;
  fs::create_directories(folder, error);
  return LogToFile(folder / kLogFileName, level);
}

void StopLogging() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  SetThreshold(LogLevel::Off);
  state.file.close();
  state.sink = Sink::None;
}

void WriteLogLine(LogLevel level, std::string_view message) {
  if (!LogEnabled(level) || level == LogLevel::Off) return;
  std::string line = Timestamp();
  line += ' ';
  line += LevelName(level);
  line += ": ";
  const std::size_t start = line.size();
  line += message;
  for (std::size_t i = start; i < line.size(); ++i)
    if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
  line += '\n';

  LogState& state = State();
  std::lock_guard lock(state.mutex);
  switch (state.sink) {
    case Sink::None:
      return;
    case Sink::Stderr:
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
      return;
    case Sink::File:
      if (state.size > 0 && state.size + line.size() > state.limit) {
        RotateLogFile(state);
        if (state.sink != Sink::File) return;
      }
      state.file.write(line.data(), static_cast<std::streamsize>(line.size()));
      state.file.flush();
      state.size += line.size();
      return;
  }
}

}  // namespace pellinor
