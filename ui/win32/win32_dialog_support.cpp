/*
 * Helpers shared by the native dialogs: UTF-8 and UTF-16 conversion for control texts, message
 * boxes whose buttons are renamed by a CBT hook, and a list view of candidate windows.
 * SetUpWindowList must run once first to create the list's two columns. RefreshWindowRows then
 * fills the rows with each window's icon and title and writes the row's index as a key into a
 * zero-width second column, recording the key in a RowWindowMap. RowWindow and SelectedRowWindow
 * read that key back to find the window, and IsKeyColumnTrack lets a dialog keep the key column
 * from being widened. FillSchemeCombo refills a combo box with the saved schemes, keeping the
 * current choice when it is still listed.
 */
#include "ui/win32/win32_dialog_support.h"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include <cstring>
#include <vector>

#include "board/recognition_scheme.h"
#include "modes/candidate_windows.h"
#include "platform/win32/win32_text.h"
#include "ui/common/dialog_ids.h"
#include "ui/common/dialog_logic.h"

namespace pellinor::win32 {
namespace {

// Width and height of the small icons in the list's image list.
constexpr int kIconSize = 16;
// Width of the title column at 96 DPI, scaled in SetUpWindowList.
constexpr int kTitleColumnWidth = 210;

// An icon made from the window's ARGB picture; null when it has none.
HICON IconFromImage(const IconImage& image) {
  // A null result makes RefreshWindowRows fall back to the stock application icon.
  if (image.width <= 0 || image.height <= 0) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = image.width;
  // A negative height makes the DIB top-down, so the first pixels of argb form the top row.
  header.bV5Height = -image.height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  // With these masks, each 32-bit pixel is read as 0xAARRGGBB.
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  // Copies the pixels unchanged; with a 32-bit colour bitmap that has alpha, the alpha channel
  // decides transparency and the monochrome mask only fills ICONINFO.
  std::memcpy(bits, image.argb.data(), image.argb.size() * 4);
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are deleted here and the caller owns only the
  // icon.
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
  return WideFromUtf8(utf8);
}

std::string Utf8(const std::wstring& wide) {
  return Utf8FromWide(wide);
}

std::string ControlText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // An id with no control gives an empty string.
  if (control == nullptr) return {};
  // One extra unit for the terminator; the resize then keeps only the units actually copied, so no
  // trailing nulls reach the conversion.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(GetWindowTextW(control, text.data(), static_cast<int>(text.size())));
  return Utf8(text);
}

void SetControlText(HWND dialog, int id, const std::string& utf8) {
  SetDlgItemTextW(dialog, id, Wide(utf8).c_str());
}

void EnableControl(HWND dialog, int id, bool enable) {
  // A missing control is silently ignored.
  if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable);
}

namespace {

// The message box about to open on this thread, whose buttons get Chinese texts when it is
// activated; the hook is set only while MessageBoxW runs.
thread_local HHOOK boxHook = nullptr;

// Runs for window activations on this thread; only the standard dialog class #32770 has its
// buttons renamed, by id, and ids the box lacks are skipped. Every event is still passed to the
// next hook.
LRESULT CALLBACK ChineseButtonsHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    GetClassNameW(box, className, 16);
    if (std::wstring(className) == L"#32770") {
      for (const MessageBoxButton& button : kMessageBoxButtons)
        if (HWND control = GetDlgItem(box, button.id))
          SetWindowTextW(control, Wide(button.text).c_str());
    }
  }
  return CallNextHookEx(boxHook, code, wParam, lParam);
}

}  // namespace

int ChineseMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // The system's buttons speak the system's language; a hook renames them as the box opens.
  HHOOK outer = boxHook;
  // The previous handle is saved so that a box opened from inside another box's run restores the
  // outer handle afterwards; if hooking fails, the box simply keeps the system's texts.
  boxHook = SetWindowsHookExW(WH_CBT, ChineseButtonsHook, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type);
  if (boxHook != nullptr) UnhookWindowsHookEx(boxHook);
  boxHook = outer;
  return answer;
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
  // Has no owner and only an OK button, so the answer is ignored.
  ChineseMessageBox(nullptr, text, caption, MB_OK);
}

void SetUpWindowList(HWND list) {
  // Full-row selection makes a click anywhere in a row select it.
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  std::wstring header = Wide(kWindowListHeader);
  LVCOLUMNW title{};
  title.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  // LVCFMT_IMAGE puts each row's icon in the title column.
  title.fmt = LVCFMT_IMAGE;
  // The width is for 96 DPI; wider where the fonts are larger.
  HDC screen = GetDC(list);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(list, screen);
  // For example, at 144 DPI MulDiv(210, 144, 96) gives 315; a missing DC or a zero DPI falls back
  // to 96, giving 210.
  title.cx = MulDiv(kTitleColumnWidth, dpi > 0 ? dpi : 96, 96);
  title.pszText = header.data();
  ListView_InsertColumn(list, 0, &title);
  LVCOLUMNW key{};
  key.mask = LVCF_FMT | LVCF_WIDTH;
  key.fmt = LVCFMT_LEFT;
  // Zero width hides the key column; IsKeyColumnTrack lets dialogs stop it from being dragged
  // open.
  key.cx = 0;
  ListView_InsertColumn(list, 1, &key);
}

void RefreshWindowRows(WindowSystem& system, HWND list, RowWindowMap& rowWindows) {
  // A fresh image list on every refresh; the one it replaces is destroyed, so icon indexes always
  // start again from zero.
  HIMAGELIST images = ImageList_Create(kIconSize, kIconSize, ILC_COLORDDB | ILC_MASK, 20, 20);
  ListView_DeleteAllItems(list);
  if (HIMAGELIST old = ListView_SetImageList(list, images, LVSIL_SMALL)) ImageList_Destroy(old);
  rowWindows.clear();
  for (WindowHandle window : CandidateWindows(system, GetCurrentProcessId())) {
    HICON own = IconFromImage(system.WindowIcon(window));
    const int image =
        ImageList_AddIcon(images, own != nullptr ? own : LoadIconW(nullptr, IDI_APPLICATION));
    if (own != nullptr) DestroyIcon(own);
    // The row's key is its index, whatever index the image got.
    const int row = ListView_GetItemCount(list);
    std::wstring title = Wide(CutToUnits(system.WindowTitle(window), 255));
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.pszText = title.data();
    item.iImage = image;
    // A row not inserted at the expected index gets no key and no map entry.
    if (ListView_InsertItem(list, &item) != row) continue;
    std::wstring key = std::to_wstring(row);
    ListView_SetItemText(list, row, 1, key.data());
    rowWindows.emplace(row, window);
  }
}

WindowHandle RowWindow(HWND list, int row, const RowWindowMap& rowWindows) {
  // Covers -1, the value for no selection, as well as indexes past the end.
  if (row < 0 || row >= ListView_GetItemCount(list)) return 0;
  wchar_t text[16] = {};
  ListView_GetItemText(list, row, 1, text, 16);
  // The hidden text is parsed as a decimal key; a key not in the map gives 0.
  auto it = rowWindows.find(static_cast<std::int32_t>(std::wcstol(text, nullptr, 10)));
  return it == rowWindows.end() ? 0 : it->second;
}

WindowHandle SelectedRowWindow(HWND list, const RowWindowMap& rowWindows) {
  // The selection mark is -1 until a row has been selected, which RowWindow turns into 0.
  return RowWindow(list, ListView_GetSelectionMark(list), rowWindows);
}

bool IsKeyColumnTrack(const NMHDR* header) {
  // Both character sets are checked; NMHEADERA and NMHEADERW differ only in their item pointer, so
  // reading iItem through NMHEADERW works for either.
  if (header->code != HDN_BEGINTRACKW && header->code != HDN_BEGINTRACKA) return false;
  return reinterpret_cast<const NMHEADERW*>(header)->iItem == 1;
}

void BringWindowForward(WindowSystem& system, WindowHandle window, HWND dialog) {
  ShowPickedWindow(system, window);
  // Takes the foreground back after the picked window is shown, so the dialog stays in front.
  SetForegroundWindow(dialog);
}

void FillSchemeCombo(HWND dialog, int id) {
  HWND box = GetDlgItem(dialog, id);
  if (box == nullptr) return;
  // Kept so the same scheme can be selected again after the list is reset.
  const std::wstring kept = Wide(ControlText(dialog, id));
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  int position = 0;
  for (const std::string& name : ListSchemes()) {
    const std::wstring text = Wide(name);
    SendMessageW(box, CB_INSERTSTRING, position++, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // CB_FINDSTRINGEXACT ignores case; an empty kept text or no match selects the first scheme, and
  // with no schemes nothing is selected.
  const LRESULT index = kept.empty() ? CB_ERR
                                     : SendMessageW(box, CB_FINDSTRINGEXACT, -1,
                                                    reinterpret_cast<LPARAM>(kept.c_str()));
  SendMessageW(box, CB_SETCURSEL, index == CB_ERR ? 0 : index, 0);
}

}  // namespace pellinor::win32
