#pragma once

#include <filesystem>

namespace pellinor::test {

// Points the scheme folder at a fresh temporary folder for the life of the object, then restores
// the default and removes the folder with everything in it.
class ScopedDataFolder {
 public:
  ScopedDataFolder();
  ~ScopedDataFolder();
  ScopedDataFolder(const ScopedDataFolder&) = delete;
  ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pellinor::test
