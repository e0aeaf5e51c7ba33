#pragma once

// The game panel's small board drawn with GDI: lines, river and palaces, the pieces as
// characters in discs, the last move's two cells boxed.

#include <windows.h>

#include "ui/common/board_diagram.h"

namespace pellinor::win32 {

void DrawBoardDiagram(HDC context, const RECT& area, const BoardDiagram& diagram);

}  // namespace pellinor::win32
