#pragma once

#include <memory>
#include <string>

#include "platform/window_system.h"

namespace pellinor {

// Connects to the X server named by `display` (empty: $DISPLAY). Returns null and sets `error`
// when no connection can be made.
std::unique_ptr<WindowSystem> CreateX11WindowSystem(const std::string& display = {},
                                                    std::string* error = nullptr);

}  // namespace pellinor
