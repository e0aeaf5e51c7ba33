#pragma once

// What the native dialogs share: UTF-8 texts on controls, message boxes, the window list view
// (rows, icons and their keys) and bringing a window forward.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/window_system.h"

namespace pellinor::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// A control's text in UTF-8, and setting it.
std::string ControlText(HWND dialog, int id);
void SetControlText(HWND dialog, int id, const std::string& utf8);
void EnableControl(HWND dialog, int id, bool enable);

// The texts message boxes show on their buttons, whatever the system's language.
struct MessageBoxButton {
  int id;
  const char* text;
};
inline constexpr MessageBoxButton kMessageBoxButtons[] = {
    {IDOK, "确定"},    {IDCANCEL, "取消"}, {IDYES, "是(&Y)"},  {IDNO, "否(&N)"},
    {IDABORT, "中止"}, {IDRETRY, "重试"},  {IDIGNORE, "忽略"}, {IDCLOSE, "关闭"}};

// MessageBoxW with the buttons in Chinese; the answer as MessageBoxW gives it.
int ChineseMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// A message box with no owner, the caption and text, and a 确定 button; returns when it was
// closed.
void ShowMessageBox(const std::string& text, const std::string& caption);

// List-row key to target window, as the last refresh listed them.
using RowWindowMap = std::map<std::int32_t, WindowHandle>;

// Makes the list view a window list: grid lines, full-row selection, the icon and title column
// "选择窗口" (210 pixels) and the hidden key column.
void SetUpWindowList(HWND list);
// Empties the list, its image list and the map, then adds a row for every candidate top-level
// window in the system's order, with its icon (or the system's application icon) and title.
void RefreshWindowRows(WindowSystem& system, HWND list, RowWindowMap& rowWindows);
// The window of the row that holds the selection mark, or 0.
WindowHandle SelectedRowWindow(HWND list, const RowWindowMap& rowWindows);
// The window of a row, or 0.
WindowHandle RowWindow(HWND list, int row, const RowWindowMap& rowWindows);
// Refuses to widen the hidden key column: true for a begin-track notification of column 1.
bool IsKeyColumnTrack(const NMHDR* header);

// Shows the picked window (maximised or restored) and raises it, then raises `dialog` again.
void BringWindowForward(WindowSystem& system, WindowHandle window, HWND dialog);

// The scheme names of the data folder in the combo box; the name shown before stays selected
// when it is still there, otherwise the first is.
void FillSchemeCombo(HWND dialog, int id);

}  // namespace pellinor::win32
