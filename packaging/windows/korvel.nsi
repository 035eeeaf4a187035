; SPDX-License-Identifier: GPL-3.0-or-later
; The installer of Korvel for Windows: korvel.exe and korvel-cli.exe under
; Program Files with the user's guide and the examples beside them, two Start
; menu shortcuts (the window, and the window with the virtual board for
; whoever has no board at hand), an uninstaller in "Programs and Features". /S
; installs (and uninstalls) without a question.
;
; makensis -DVERSION=2.0 -DBIN_DIR=<folder with the two programs>
;          -DICON=<korvel.ico> -DOUT_FILE=<setup.exe> korvel.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvel"
!define SIMULATOR_SHORTCUT "$SMPROGRAMS\Korvel — виртуальный стенд.lnk"

Name "Korvel ${VERSION}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Korvel"
BrandingText "Korvel ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "Korvel"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка Korvel ${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Korvel"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "Программа установит Korvel ${VERSION}: программирование лабораторных стендов на базе ADuC842 и терминал для их программ.$\r$\n$\r$\nДля работы со стендом нужен драйвер FTDI (D2XX или VCP).$\r$\n$\r$\nНажмите «Далее», чтобы продолжить."
!define MUI_FINISHPAGE_RUN "$INSTDIR\korvel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Korvel"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section "Korvel"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}\korvel.exe"
  File "${BIN_DIR}\korvel-cli.exe"
  File /r "${BIN_DIR}\guide"
  File /r "${BIN_DIR}\examples"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Korvel.lnk" "$INSTDIR\korvel.exe" "" "$INSTDIR\korvel.exe" 0
  CreateShortcut "${SIMULATOR_SHORTCUT}" "$INSTDIR\korvel.exe" "--simulator" "$INSTDIR\korvel.exe" 0 \
    SW_SHOWNORMAL "" "Korvel с виртуальным стендом ADuC842: без платы"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Korvel ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvel.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Korvel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Korvel.lnk"
  Delete "${SIMULATOR_SHORTCUT}"
  Delete "$INSTDIR\korvel.exe"
  Delete "$INSTDIR\korvel-cli.exe"
  RMDir /r "$INSTDIR\guide"
  RMDir /r "$INSTDIR\examples"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
