#pragma once

#include <cstdint>

namespace pellinor {

// One deduced move, 20 bytes: the moving piece's code and its departure and destination cells
// (row 0 at the top of the watched window, column 0 at the left).
struct MoveRecord {
  std::int32_t piece = 0;
  std::int32_t fromRow = 0;
  std::int32_t fromCol = 0;
  std::int32_t toRow = 0;
  std::int32_t toCol = 0;
  bool operator==(const MoveRecord&) const = default;
};
static_assert(sizeof(MoveRecord) == 20);

}  // namespace pellinor
