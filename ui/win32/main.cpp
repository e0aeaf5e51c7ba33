// Pellinor for Windows: the control window as native dialogs from resource templates.

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "platform/log.h"
#include "platform/win32/win32_window_system.h"
#include "ui/win32/dialogs.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // The main and study dialogs carry the class "Pellinor_WndCls", which the window lists leave
  // out: the system dialog class under that name.
  WNDCLASSW dialogClass{};
  if (GetClassInfoW(nullptr, WC_DIALOG, &dialogClass)) {
    dialogClass.hInstance = instance;
    dialogClass.lpszClassName = L"Pellinor_WndCls";
    RegisterClassW(&dialogClass);
  }
  // A small rotated log beside the schemes, so that a failure can be looked into afterwards.
  pellinor::LogToDataFolder(pellinor::LogLevel::Info);
  PELLINOR_LOG(Info) << "Pellinor started";
  INITCOMMONCONTROLSEX controls{sizeof controls, 0xFF};
  InitCommonControlsEx(&controls);
  CoInitialize(nullptr);
  auto system = pellinor::CreateWin32WindowSystem();
  pellinor::win32::RunMainDialog(instance, *system);
  CoUninitialize();
  return 0;
}
