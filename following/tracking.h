#pragma once

#include <cstdint>

namespace pellinor {

struct BoardWatcher;

// Starts the capture and tracking threads on an attached watcher with its scheme loaded, after
// making sure the threads of an earlier run on it have ended. Always 0.
std::int32_t StartTracking(BoardWatcher& watcher);

}  // namespace pellinor
