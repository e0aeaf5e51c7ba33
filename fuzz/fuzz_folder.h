#pragma once

// One data folder for a fuzzer's whole run, removed again when the run ends normally, so that
// runs leave nothing behind.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/paths.h"

namespace pellinor::fuzz {

inline const std::filesystem::path& DataFolderForRun(const char* target) {
  static const std::filesystem::path folder = [target] {
    auto path = std::filesystem::temp_directory_path() /
                ("pellinor-" + std::string(target) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    SetDataFolder(path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(DataFolderForRun(nullptr), ignored);
    });
    return path;
  }();
  return folder;
}

}  // namespace pellinor::fuzz
