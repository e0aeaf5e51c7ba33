#include "following/move_list.h"

#include <mutex>

#include "board/board_watcher.h"

namespace pellinor {

std::int32_t TakeNextMove(BoardWatcher& watcher, MoveRecord& move) {
  MoveRecord next;
  {
    std::lock_guard lock(watcher.movesMutex);
    if (watcher.outputCursor >= watcher.moves.size()) return -1;
    next = watcher.moves[watcher.outputCursor];
  }
  ++watcher.outputCursor;
  const std::int32_t filter = watcher.sideFilter;
  const std::int32_t colour = next.piece <= kBlackPawn ? kBlack : kRed;
  if (filter != kNoSide && filter != colour) return -1;
  move = next;
  return 0;
}

std::uint32_t PackPointParam(std::int32_t x, std::int32_t y) {
  return (static_cast<std::uint32_t>(y) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(x) & 0xFFFF);
}

std::int32_t ReplayMove(BoardWatcher& watcher, MoveRecord move) {
  auto onBoard = [](std::int32_t row, std::int32_t col) {
    return row >= 0 && row < kRows && col >= 0 && col < kColumns;
  };
  if (!onBoard(move.fromRow, move.fromCol) || !onBoard(move.toRow, move.toCol)) return -1;
  const WindowHandle target = watcher.boardWindow;
  const CellPoint from = watcher.scheme.cells[CellIndex(move.fromRow, move.fromCol)];
  const CellPoint to = watcher.scheme.cells[CellIndex(move.toRow, move.toCol)];
  for (const CellPoint point : {from, to}) {
    const std::uint32_t lParam = PackPointParam(point.x, point.y);
    watcher.system.SendMouseMessage(target, MouseMessage::LeftButtonDown, 1, lParam);
    watcher.system.SendMouseMessage(target, MouseMessage::LeftButtonUp, 0, lParam);
  }
  return 0;
}

}  // namespace pellinor
