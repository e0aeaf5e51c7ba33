// The study dialog and the about box.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "board/recognition_scheme.h"
#include "pellinor_version.h"
#include "ui/common/dialog_ids.h"
#include "ui/common/dialog_logic.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/resource.h"
#include "ui/win32/win32_dialog_support.h"

namespace pellinor::win32 {
namespace {

// The .rc file places controls with the resource.h macros while the shared logic uses study_id and
// about_id, so a mismatch stops the build instead of wiring a control to the wrong handler. The
// standard OK and Cancel buttons serve as Learn and Close.
static_assert(IDC_STUDY_LIST == study_id::kWindowList && IDC_STUDY_REFRESH == study_id::kRefresh &&
              IDC_SCHEME_NAME == study_id::kSchemeName && IDOK == study_id::kLearn &&
              IDCANCEL == study_id::kClose && IDC_STUDY_PROGRESS == study_id::kProgress);
static_assert(IDC_VERSION_LINE == about_id::kVersionLine &&
              IDC_RELEASE_LINE == about_id::kReleaseLine &&
              IDC_MAKER_LINE == about_id::kMakerLine &&
              IDC_CONTACT_LINK == about_id::kContactLink && IDOK == about_id::kOk);

// The study dialog's state; the scheme is kept between learning attempts.
struct Study {
  // A reference, so the window system passed to RunStudyDialog must outlive the modal dialog.
  WindowSystem& system;
  // Maps the key in each list row's hidden second column to that row's window; cleared and rebuilt
  // on every refresh.
  RowWindowMap rowWindows;
  // Passed by reference to LearnAndSaveScheme on every Learn click, so whatever it is left holding
  // carries into the next attempt.
  RecognitionScheme scheme{};
  // True only while rows are rebuilt, so row changes during the rebuild raise no windows.
  bool refreshing = false;
};

// Rebuilds the rows from the current candidate windows, then empties the scheme name and progress
// lines.
void RefreshStudyWindows(HWND dialog, Study& study) {
  study.refreshing = true;
  RefreshWindowRows(study.system, GetDlgItem(dialog, IDC_STUDY_LIST), study.rowWindows);
  study.refreshing = false;
  SetControlText(dialog, IDC_SCHEME_NAME, "");
  SetControlText(dialog, IDC_STUDY_PROGRESS, "");
}

// The Study pointer arrives as WM_INITDIALOG's lParam and is kept in DWLP_USER; before
// WM_INITDIALOG stores it, this read gives null.
INT_PTR CALLBACK StudyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* study = reinterpret_cast<Study*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      // Stored before setting up the list, so any message sent during the setup below already
      // finds the Study.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      study = reinterpret_cast<Study*>(lParam);
      SetUpWindowList(GetDlgItem(dialog, IDC_STUDY_LIST));
      RefreshStudyWindows(dialog, *study);
      // Returning TRUE lets the dialog manager give focus to the first control.
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        // The window is 0 when no row is selected or its key is not in the map; the typed name and
        // the kept scheme go along with it.
        case IDOK: {
          const WindowHandle window =
              SelectedRowWindow(GetDlgItem(dialog, IDC_STUDY_LIST), study->rowWindows);
          // Learning blocks the dialog: each progress line is painted before the next attempt.
          const std::string message =
              LearnAndSaveScheme(study->system, window, ControlText(dialog, IDC_SCHEME_NAME),
                                 study->scheme, [dialog](const std::string& line) {
                                   SetControlText(dialog, IDC_STUDY_PROGRESS, line);
                                   UpdateWindow(GetDlgItem(dialog, IDC_STUDY_PROGRESS));
                                 });
          // Whatever text LearnAndSaveScheme returns is shown in a message box with an empty
          // caption.
          ShowMessageBox(message, "");
          return TRUE;
        }
        case IDCANCEL:
          // Only ends the modal loop; RunStudyDialog then frees the Study.
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        case IDC_STUDY_REFRESH:
          RefreshStudyWindows(dialog, *study);
          return TRUE;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // The key column has zero width; refusing its drag keeps the keys hidden, and TRUE in
      // DWLP_MSGRESULT is how a dialog procedure cancels the track.
      if (IsKeyColumnTrack(header)) {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      if (header->idFrom == IDC_STUDY_LIST && header->code == LVN_ITEMCHANGED &&
          !study->refreshing) {
        // Every change of a listed row raises its window.
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // The row is resolved through its hidden key, not its position.
        const WindowHandle window = RowWindow(header->hwndFrom, change->iItem, study->rowWindows);
        // A zero window means the row has no mapped window, so nothing is raised.
        if (window != 0) BringWindowForward(study->system, window, dialog);
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      break;
    }
  }
  // FALSE leaves every unhandled message to the default dialog processing.
  return FALSE;
}

// The about box's contact link: blue and underlined, purple once opened, a hand over it.
struct About {
  // Starts blue; OpenLink turns it purple after a successful open.
  COLORREF linkColour = RGB(0, 0, 255);
  // An underlined copy of the dialog font, made the first time the link is coloured and deleted by
  // RunAboutBox.
  HFONT linkFont = nullptr;
};

// Opens the link's own text with the shell's default handler; ShellExecuteW returns a value above
// 32 on success. An empty text counts as failure even if the call reports success, and any failure
// only beeps.
void OpenLink(HWND dialog, About& about) {
  HWND link = GetDlgItem(dialog, IDC_CONTACT_LINK);
  const std::wstring target = Wide(ControlText(dialog, IDC_CONTACT_LINK));
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (!target.empty() && result > 32) {
    about.linkColour = RGB(128, 0, 128);
    InvalidateRect(link, nullptr, TRUE);
  } else {
    MessageBeep(0);
  }
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages before WM_INITDIALOG stores the pointer.
  auto* about = reinterpret_cast<About*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      // The texts come from constants, not from the .rc file.
      SetControlText(dialog, IDC_VERSION_LINE, kVersionLineText);
      SetControlText(dialog, IDC_RELEASE_LINE, std::string(kReleaseLabel) + kPellinorVersion);
      SetControlText(dialog, IDC_MAKER_LINE, kMakerText);
      SetControlText(dialog, IDC_CONTACT_LINK, kContactText);
      return TRUE;
    // Static controls ask their parent for colours before painting; only the link gets the
    // underlined font and link colour, and every other static falls through to the defaults.
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_CONTACT_LINK)) {
        auto dc = reinterpret_cast<HDC>(wParam);
        // Built once from the dialog's font with only the underline added.
        if (about->linkFont == nullptr) {
          LOGFONTW font{};
          GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font,
                     &font);
          font.lfUnderline = TRUE;
          about->linkFont = CreateFontIndirectW(&font);
        }
        SelectObject(dc, about->linkFont);
        SetTextColor(dc, about->linkColour);
        SetBkMode(dc, TRANSPARENT);
        // The returned brush paints the link's background in the dialog face colour; system colour
        // brushes must not be deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    // Shows a hand over the link; TRUE in DWLP_MSGRESULT keeps the default cursor from replacing
    // it.
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == GetDlgItem(dialog, IDC_CONTACT_LINK)) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      break;
    case WM_COMMAND:
      // A static control sends STN_CLICKED only when it has the SS_NOTIFY style.
      if (LOWORD(wParam) == IDC_CONTACT_LINK && HIWORD(wParam) == STN_CLICKED) {
        OpenLink(dialog, *about);
        return TRUE;
      }
      // OK, and Cancel (also raised by Esc or the close box), both end the box with their own id.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

// The Study lives on the heap for the whole modal call and is freed by the unique_ptr when
// DialogBoxParamW returns; every run starts with an empty scheme and no rows.
void RunStudyDialog(HINSTANCE instance, HWND owner, WindowSystem& system) {
  auto study = std::make_unique<Study>(Study{system, {}, {}, false});
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_STUDY), owner, StudyProc,
                  reinterpret_cast<LPARAM>(study.get()));
}

void RunAboutBox(HINSTANCE instance, HWND owner) {
  // The About state lives on the stack through the modal loop; the dialog procedure never frees
  // the link font, so it is deleted here if it was ever created.
  About about;
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUT), owner, AboutProc,
                  reinterpret_cast<LPARAM>(&about));
  if (about.linkFont != nullptr) DeleteObject(about.linkFont);
}

}  // namespace pellinor::win32
