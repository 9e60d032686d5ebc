; Tolvane's Windows installer (makensis; see resources/windows/installer.cmake).
; Installs into Program Files, with the uninstaller beside tolvane.exe and a
; Start-menu shortcut for all users; both installer and uninstaller take /S.
; In Chinese, or in English where the system's UI language is English.
; Defined by the build: VERSION, COMPANY, ICON, FILES and REMOVE (generated
; lists of install and uninstall lines), CLOSER (closeprogram.exe, carried
; along, never installed) and OUTFILE.
;
; Exit codes: 0 done; 1 cancelled by the user; 2 a file or entry could not
; be written or removed (the uninstaller and its entry then stay); 3 Tolvane
; runs and was not closed, nothing was written or removed.

Unicode true
; 64-bit throughout: the program and its DLLs are x86-64.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
; A file that cannot be written stops the installation: never "Ignore" it
; and report success with the old file in place.
AllowSkipFiles off

!include "MUI2.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"

Name "Tolvane"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tolvane"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tolvane ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunTolvane
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the one for every UI language other than these two, as in
; the program itself.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}"
!macro VERSION_RECORD LANG
    VIAddVersionKey /LANG=${LANG} "ProductName" "Tolvane"
    VIAddVersionKey /LANG=${LANG} "CompanyName" "${COMPANY}"
    VIAddVersionKey /LANG=${LANG} "FileVersion" "${VERSION}"
    VIAddVersionKey /LANG=${LANG} "ProductVersion" "${VERSION}"
    VIAddVersionKey /LANG=${LANG} "FileDescription" "Tolvane Setup"
    VIAddVersionKey /LANG=${LANG} "LegalCopyright" "Copyright (C) ${COMPANY}"
!macroend
!insertmacro VERSION_RECORD ${LANG_SIMPCHINESE}
!insertmacro VERSION_RECORD ${LANG_ENGLISH}

LangString Needs64Bit ${LANG_SIMPCHINESE} "Tolvane 需要 64 位 Windows。"
LangString Needs64Bit ${LANG_ENGLISH} "Tolvane needs 64-bit Windows."
LangString Running ${LANG_SIMPCHINESE} "Tolvane 正在运行，需要先关闭它。正在进行的复制会被取消，已经复制好的文件不受影响。$\r$\n$\r$\n点“确定”关闭 Tolvane 并继续，点“取消”退出。"
LangString Running ${LANG_ENGLISH} "Tolvane is running and must be closed first. A copy in progress is cancelled; files already copied are not touched.$\r$\n$\r$\nClick OK to close Tolvane and go on, or Cancel to quit."
LangString NotClosed ${LANG_SIMPCHINESE} "Tolvane 没有关闭，也许它还开着一个对话框。请关闭 Tolvane，然后点“重试”；点“取消”退出。"
LangString NotClosed ${LANG_ENGLISH} "Tolvane did not close; a dialog of it may still be open. Close Tolvane, then click Retry; Cancel quits."
LangString RunsElsewhere ${LANG_SIMPCHINESE} "Tolvane 正在另一个用户的会话中运行，从这里无法关闭。请在那里关闭它，然后点“重试”；点“取消”退出。"
LangString RunsElsewhere ${LANG_ENGLISH} "Tolvane is running in another user's session and cannot be closed from here. Close it there, then click Retry; Cancel quits."
LangString WriteFailed ${LANG_SIMPCHINESE} "无法写入卸载程序、快捷方式或卸载信息，安装没有完成。"
LangString WriteFailed ${LANG_ENGLISH} "The uninstaller, the shortcut or the uninstall entry could not be written; setup did not complete."
LangString FilesLeft ${LANG_SIMPCHINESE} "以下文件无法删除，Tolvane 没有卸载完：$1$\r$\n$\r$\n卸载程序和卸载信息都保留着。请关闭正在使用这些文件的程序，然后再卸载一次。"
LangString FilesLeft ${LANG_ENGLISH} "These files could not be removed, so Tolvane is not fully uninstalled:$1$\r$\n$\r$\nThe uninstaller and its entry are kept. Close the program using these files, then uninstall again."

; Leaves "0" on the stack when no Tolvane runs from $INSTDIR any more, else
; "stop". Silently it closes Tolvane itself; otherwise it asks first. Its
; window is closed as the user would close it, so a copy in flight is
; cancelled and its temporary file removed; and the always-on-top window no
; longer covers the installer's texts.
!macro CLOSE_TOLVANE UN
Function ${UN}CloseTolvane
    Push $0
    InitPluginsDir
    File "/oname=$PLUGINSDIR\closeprogram.exe" "${CLOSER}"
check:
    StrCpy $0 error
    ExecWait '"$PLUGINSDIR\closeprogram.exe" find "$INSTDIR\tolvane.exe"' $0
    StrCmp $0 0 done
    IfSilent close
    StrCmp $0 10 0 elsewhere
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION|MB_TOPMOST|MB_SETFOREGROUND "$(Running)" /SD IDOK IDOK close
    Goto stop
close:
    StrCpy $0 error
    ExecWait '"$PLUGINSDIR\closeprogram.exe" close "$INSTDIR\tolvane.exe" 15000' $0
    StrCmp $0 0 done
    IfSilent stop
    StrCmp $0 10 0 elsewhere
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_TOPMOST|MB_SETFOREGROUND "$(NotClosed)" /SD IDCANCEL IDRETRY check
    Goto stop
elsewhere:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_TOPMOST|MB_SETFOREGROUND "$(RunsElsewhere)" /SD IDCANCEL IDRETRY check
stop:
    StrCpy $0 stop
done:
    Exch $0
FunctionEnd
!macroend
!insertmacro CLOSE_TOLVANE ""
!insertmacro CLOSE_TOLVANE "un."

; Stops with exit code 3 unless Tolvane is closed.
!macro REQUIRE_CLOSED UN WHERE
    Call ${UN}CloseTolvane
    Pop $0
    StrCmp $0 0 +4
    SetErrorLevel 3
    DetailPrint "Tolvane is running"
    ${WHERE}
!macroend

Function .onInit
    SetRegView 64
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "$(Needs64Bit)" /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    ; Before any page: the always-on-top window would cover them.
    !insertmacro REQUIRE_CLOSED "" Quit
FunctionEnd

Function un.onInit
    SetRegView 64
    !insertmacro REQUIRE_CLOSED "un." Quit
FunctionEnd

Section "Tolvane"
    SetShellVarContext all
    ; The folder may have been changed on the way, or Tolvane started again.
    !insertmacro REQUIRE_CLOSED "" Abort
    !include "${FILES}"
    ClearErrors
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; The shortcut's working folder: the profile of whoever starts it, as the
    ; shell expands it then, never Program Files (a drive-relative name would
    ; land there). CreateShortcut takes it from $OUTDIR, set here as text only.
    StrCpy $OUTDIR "%USERPROFILE%"
    CreateShortcut "$SMPROGRAMS\Tolvane.lnk" "$INSTDIR\tolvane.exe"
    StrCpy $OUTDIR "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tolvane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolvane.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    IfErrors 0 written
    SetErrorLevel 2
    MessageBox MB_ICONSTOP "$(WriteFailed)" /SD IDOK
    Abort
written:
SectionEnd

; The finish page's "Run Tolvane": through the desktop's shell and the
; shortcut, so it runs with the user's own rights (started by the elevated
; installer, Explorer's drops would be refused) and in the user's profile.
Function RunTolvane
    Exec '"$WINDIR\explorer.exe" "$SMPROGRAMS\Tolvane.lnk"'
FunctionEnd

; Only what the installer put there: a folder the user chose may hold other
; files. The uninstaller, its entry and the shortcut go last, and only when
; every file of the program is gone: otherwise nothing would be left to
; remove the rest.
Section "Uninstall"
    SetShellVarContext all
    !insertmacro REQUIRE_CLOSED "un." Abort
    StrCpy $1 ""
    !include "${REMOVE}"
    StrCmp $1 "" removed
    SetErrorLevel 2
    DetailPrint "not removed:$1"
    MessageBox MB_ICONSTOP "$(FilesLeft)" /SD IDOK
    Abort
removed:
    Delete "$SMPROGRAMS\Tolvane.lnk"
    ; Run in place (_?=, so that its caller gets its exit code), it cannot
    ; remove itself: the caller does, as with any NSIS uninstaller.
    StrCmp "$EXEFILE" "uninstall.exe" gone
    Delete "$INSTDIR\uninstall.exe"
    IfFileExists "$INSTDIR\uninstall.exe" 0 gone
    StrCpy $1 "$\r$\n$INSTDIR\uninstall.exe"
    SetErrorLevel 2
    MessageBox MB_ICONSTOP "$(FilesLeft)" /SD IDOK
    Abort
gone:
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
