; The Windows installer: Project1.exe, faxsend.exe and faxaccount.exe under
; Program Files, a Start-menu shortcut, and an entry in Apps & features.
; The uninstaller removes exactly what was installed; the user's settings in
; %APPDATA%\faxclient and the password in the Credential Manager are theirs
; and stay, unless the user ticks the box on the uninstaller's page that
; removes them too (off by default; /S keeps them).
;
; makensis -DVERSION=1.0.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> [-DARCH=x86] faxclient.nsi
; ARCH x86 makes the installer of the 32-bit build, which runs on every
; Windows and installs under the 32-bit Program Files.

Unicode true
!ifndef ARCH
  !define ARCH x64
!endif
!if "${ARCH}" == "x86"
  Target x86-unicode
  !define PROGRAM_FILES "$PROGRAMFILES32"
  !define REG_VIEW 32
!else
  Target amd64-unicode
  !define PROGRAM_FILES "$PROGRAMFILES64"
  !define REG_VIEW 64
!endif
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined"
!endif

!define PRODUCT "传真客户端"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\faxclient"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "${PROGRAM_FILES}\faxclient"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS all

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "faxclient"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT License"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Project1.exe"
!insertmacro MUI_PAGE_FINISH
!define MUI_COMPONENTSPAGE_TEXT_TOP "勾选下面一项，会同时删除您的设置和保存的密码；不勾选则保留，重新安装后可以直接使用。"
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; The files installed, for the install and the uninstall alike.
!macro FILES DO
  !insertmacro ${DO} "Project1.exe"
  !insertmacro ${DO} "faxsend.exe"
  !insertmacro ${DO} "faxaccount.exe"
  !insertmacro ${DO} "faxjournal.exe"
  !insertmacro ${DO} "faxbook.exe"
  !insertmacro ${DO} "faxsend.txt"
  !insertmacro ${DO} "faxaccount.txt"
  !insertmacro ${DO} "faxjournal.txt"
  !insertmacro ${DO} "faxbook.txt"
  !insertmacro ${DO} "LICENSE.txt"
!macroend
!macro INSTALL_FILE NAME
  File "${STAGE}\${NAME}"
!macroend
!macro REMOVE_FILE NAME
  Delete "$INSTDIR\${NAME}"
!macroend

Function .onInit
  SetRegView ${REG_VIEW}
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView ${REG_VIEW}
  SetShellVarContext all
FunctionEnd

; The uninstaller runs from a copy of itself in Temp\~nsu*.tmp, whose folder
; would stay: a hidden cmd.exe waits two seconds (ping's wait), by when this
; copy has ended, deletes the copy and the folder, and tries once more two
; seconds later. It starts in Temp, as its own folder could not be removed
; while it is the current one; no redirection, as Wine's cmd.exe makes a
; file "nul" there; no loop, as Wine's cmd.exe ended one after one pass.
Function un.onUninstSuccess
  ${If} "$EXEDIR" != "$INSTDIR"
    SetOutPath "$TEMP"
    ExecShell "" "$SYSDIR\cmd.exe" '/c ping -n 3 127.0.0.1 & del /f /q "$EXEPATH" & rd "$EXEDIR" & ping -n 3 127.0.0.1 & rd "$EXEDIR"' SW_HIDE
  ${EndIf}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  !insertmacro FILES INSTALL_FILE
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Project1.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Project1.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "faxclient"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "-un.Uninstall"
  !insertmacro FILES REMOVE_FILE
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: anything the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; Off unless ticked. The settings file names the account whose password the
; Credential Manager keeps, as "faxclient:SERIAL@HOST"; every such entry of
; this user goes, also those of accounts used before.
Section /o "un.删除设置和保存的密码" RemoveUserData
  SetShellVarContext current
  Delete "$APPDATA\faxclient\settings.ini"
  RMDir "$APPDATA\faxclient"
  System::Call 'advapi32::CredEnumerateW(w "faxclient:*", i 0, *i .r1, *p .r2) i .r0'
  ${If} $0 <> 0
    StrCpy $3 0
    ${DoWhile} $3 < $1
      IntPtrOp $4 $3 * ${NSIS_PTR_SIZE}
      IntPtrOp $4 $2 + $4
      System::Call '*$4(p .r5)'
      ; CREDENTIALW begins with Flags, Type and TargetName.
      System::Call '*$5(i .r6, i .r7, w .r8)'
      ${If} $7 = 1 ; CRED_TYPE_GENERIC
        System::Call 'advapi32::CredDeleteW(w r8, i 1, i 0)'
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
    System::Call 'advapi32::CredFree(p r2)'
  ${EndIf}
  SetShellVarContext all
SectionEnd

