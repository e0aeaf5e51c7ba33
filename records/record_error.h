#pragma once

#include <cstdint>

namespace pellinor {

// Why a record could not be made, written or read; None when it was.
enum class RecordError : std::uint8_t {
  None,
  BadGame,     // the game cannot be recorded (writers) or the text holds no valid game (reader)
  FileFailed,  // the file could not be opened, written, closed or read
};

}  // namespace pellinor
