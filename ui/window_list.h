#pragma once

#include <QString>
#include <cstdint>
#include <map>

#include "platform/window_system.h"

class QIcon;
class QTableWidget;
class QWidget;

namespace pellinor {

// List-row key to target window, as the last refresh listed them.
using RowWindowMap = std::map<std::int32_t, WindowHandle>;

// Makes `list` a window list: single-row selection, grid lines, the icon and title column
// "选择窗口" (210 pixels) and the hidden key column.
void SetUpWindowList(QTableWidget* list);

// Empties the list and the map, then adds a row for every candidate top-level window in the
// system's order.
void RefreshWindowRows(WindowSystem& system, QTableWidget* list, RowWindowMap& rowWindows);

// Adds the window's row: its icon (or the generic application icon) and title, and the row's key
// in the hidden column and the map.
void AddWindowRow(WindowSystem& system, QTableWidget* list, RowWindowMap& rowWindows,
                  WindowHandle window);

// The window of the row that was selected last, or 0 when no listed row is selected.
WindowHandle SelectedRowWindow(const QTableWidget* list, const RowWindowMap& rowWindows);

// The row's key as the hidden column holds it; -1 for a row that does not exist.
std::int32_t RowKey(const QTableWidget* list, int row);

// Restores the window (maximised when it has a maximise box) and raises it, then raises `dialog`
// again so that the window ends up right behind it.
void BringWindowForward(WindowSystem& system, WindowHandle window, QWidget* dialog);

// A window's title as the dialogs show it: at most 255 characters.
QString WindowTitleText(WindowSystem& system, WindowHandle window);

// The icon shown for a window that has none of its own.
QIcon GenericWindowIcon();

}  // namespace pellinor
