#pragma once

#include <filesystem>

namespace pellinor {

// The folder that holds the running executable.
std::filesystem::path ExecutableDir();

}  // namespace pellinor
