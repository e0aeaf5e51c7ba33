#pragma once

// One data folder for a fuzzer's whole run, removed again when the run ends normally, so that
// runs leave nothing behind.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/paths.h"

namespace pellinor::fuzz {

class RunFolder {
 public:
  explicit RunFolder(const char* target)
      : path_(std::filesystem::temp_directory_path() /
              ("pellinor-" + std::string(target) + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
    SetDataFolder(path_);
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The run's data folder, made the data folder on the first call.
inline const std::filesystem::path& DataFolderForRun(const char* target) {
  static const RunFolder folder(target);
  return folder.path();
}

}  // namespace pellinor::fuzz
