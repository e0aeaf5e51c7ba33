#pragma once

#include <cstdint>

namespace pellinor {

struct BoardWatcher;

// Starts the capture and tracking threads on an attached watcher with its scheme loaded, after
// making sure the threads of an earlier run on it have ended. 0, or -1 (both flags cleared) when
// the system refused a thread.
std::int32_t StartTracking(BoardWatcher& watcher);

}  // namespace pellinor
