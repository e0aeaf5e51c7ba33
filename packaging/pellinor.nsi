; The Windows setup program: Pellinor in Program Files, Start-menu entries, an uninstaller.
;   makensis -INPUTCHARSET UTF8 -DVERSION=X.Y.Z -DFILES=files.nsh -DOUTFILE=FILE
;            -DICON=pellinor.ico pellinor.nsi
; FILES (made by cmake/windows-packages.cmake) lists the files: the macros InstallFiles and
; RemoveFiles.
; The user's schemes and games live in %APPDATA%\Pellinor (platform/paths.cpp: an installed copy,
; recognised by its uninstall.exe, writes nothing beside itself); the uninstaller leaves them.
; A 64-bit setup for the 64-bit programs (and for Wine prefixes without 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include ${FILES}

!define REGKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pellinor"
!define MENU "$SMPROGRAMS\Pellinor"

Name "Pellinor ${VERSION}"
Caption "Pellinor ${VERSION} 安装"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Pellinor"
InstallDirRegKey HKLM "${REGKEY}" "InstallLocation"
BrandingText "Pellinor ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "Pellinor"
VIAddVersionKey /LANG=2052 "FileDescription" "Pellinor 象棋助手 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Pellinor 开发组"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Pellinor.exe"
!define MUI_FINISHPAGE_RUN_TEXT "运行 Pellinor"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Pellinor"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU}"
  CreateShortcut "${MENU}\Pellinor 象棋助手.lnk" "$INSTDIR\Pellinor.exe"
  CreateShortcut "${MENU}\演示棋盘.lnk" "$INSTDIR\win32-test-board.exe"
  CreateShortcut "${MENU}\使用说明.lnk" "$INSTDIR\ReadMe.html"
  CreateShortcut "${MENU}\卸载 Pellinor.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${REGKEY}" "DisplayName" "Pellinor 象棋助手"
  WriteRegStr HKLM "${REGKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${REGKEY}" "Publisher" "Pellinor 开发组"
  WriteRegStr HKLM "${REGKEY}" "DisplayIcon" "$INSTDIR\Pellinor.exe"
  WriteRegStr HKLM "${REGKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${REGKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${REGKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${REGKEY}" "NoModify" 1
  WriteRegDWORD HKLM "${REGKEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else lies there is not ours to remove.
  RMDir "$INSTDIR"

  Delete "${MENU}\Pellinor 象棋助手.lnk"
  Delete "${MENU}\演示棋盘.lnk"
  Delete "${MENU}\使用说明.lnk"
  Delete "${MENU}\卸载 Pellinor.lnk"
  RMDir "${MENU}"

  DeleteRegKey HKLM "${REGKEY}"
SectionEnd
