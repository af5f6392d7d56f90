; The setup program of 하로비: makensis -INPUTCHARSET UTF8 with
;   -DZOBRIN_EXE=<ZOBRIN.exe> -DZOBRIN_ICON=<zobrin.ico> -DZOBRIN_PNG=<zobrin.png>
;   -DZOBRIN_VERSION=1.01 -DZOBRIN_VERSION_QUAD=1.0.1.0 -DOUTFILE=<setup.exe>
; 64-bit stubs: the program is 64-bit, and so is every Windows it runs on.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; The same files give the same setup program: no file times inside it (the
; installed files get the time of their install).
SetDateSave off
RequestExecutionLevel admin
; With -DZOBRIN_SIGN=<command> (scripts/make-setup.sh --sign) makensis signs
; the uninstaller before it goes inside, and the setup program once written;
; a failed signing fails the build.
!ifdef ZOBRIN_SIGN
  !uninstfinalize '"${ZOBRIN_SIGN}" "%1"' = 0
  !finalize '"${ZOBRIN_SIGN}" "%1"' = 0
!endif
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include x64.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh

!define PRODUCT "하로비"
!define PUBLISHER "바람솔"
; The toasts' application identity, which the program also registers for
; its user at every start.
!define APP_ID "하로비"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define APP_ID_KEY "Software\Classes\AppUserModelId\${APP_ID}"
!define TRAY_CLASS "ZOBRIN.TrayWindow"
!define RUNNING_MUTEX "mtx_running_zobrin"
; Beside a mutex that another program made under that name, the program
; holds a second one: in its private namespace (bound to the Administrators
; group), or where the system has none, under a second name.
!define RUNNING_NAMESPACE "ZOBRIN"
!define RUNNING_GUARD "mtx_running_zobrin_guard"
!define STARTUP_TASK "BARAMSOL_ZOBRIN"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define /ifndef VT_LPWSTR 31
; SYNCHRONIZE | READ_CONTROL: enough to read the owner.
!define MUTEX_QUERY 0x00120000
!define SE_KERNEL_OBJECT 6
!define OWNER_SECURITY_INFORMATION 1
!define WinBuiltinAdministratorsSid 26
!define WinLocalSystemSid 22

Name "${PRODUCT}"
Caption "${PRODUCT} ${ZOBRIN_VERSION} 설치"
UninstallCaption "${PRODUCT} 제거"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER} ${PRODUCT} ${ZOBRIN_VERSION}"

VIProductVersion "${ZOBRIN_VERSION_QUAD}"
VIFileVersion "${ZOBRIN_VERSION_QUAD}"

!define MUI_ICON "${ZOBRIN_ICON}"
!define MUI_UNICON "${ZOBRIN_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "${PRODUCT} 실행"
!define MUI_FINISHPAGE_RUN_FUNCTION StartInstalled

; What the program does, in place of the stock text, and what its first start
; does: the finish page starts it.
!define MUI_WELCOMEPAGE_TEXT "${PRODUCT}는 은행, 세금, 관공서, 쇼핑 사이트가 설치하게 하는 보안 플러그인을 평소에는 정지해 두고 필요할 때만 실행합니다. 목록에 있는 사이트를 브라우저에서 열면 그 사이트의 플러그인을 실행하고, 브라우저를 닫으면 다시 정지합니다.$\r$\n$\r$\n${PRODUCT}가 시작되면 목록에 있는 사이트의 플러그인을 바로 정지합니다. 인터넷 뱅킹이나 민원 업무를 하고 있다면 먼저 마쳐 주세요.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
; Shown while the program still runs: the plug-ins it stopped can be started
; from its page now, and not once it is gone.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "제거하기 전에 먼저 ${PRODUCT}의 관리 페이지에서 전체 시작을 누르십시오. 그러지 않으면 ${PRODUCT}가 멈춘 플러그인은 컴퓨터를 다시 시작할 때까지 멈춘 채로 있습니다."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

VIAddVersionKey /LANG=${LANG_KOREAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileDescription" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_KOREAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileVersion" "${ZOBRIN_VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductVersion" "${ZOBRIN_VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "LegalCopyright" "${PUBLISHER}"

; Whether the mutex named on the stack is held by an elevated 하로비: it
; exists, and its owner is the Administrators group or SYSTEM, which a
; program without those rights cannot give its objects. Leaves 1 or 0.
!macro DEFINE_MUTEX_OURS prefix
Function ${prefix}MutexOurs
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0
  System::Call 'kernel32::OpenMutexW(i ${MUTEX_QUERY}, i 0, w r0) p .r1'
  ${If} $1 P<> 0
    StrCpy $2 0
    StrCpy $3 0
    System::Call 'advapi32::GetSecurityInfo(p r1, i ${SE_KERNEL_OBJECT}, i ${OWNER_SECURITY_INFORMATION}, *p .r2, p 0, p 0, p 0, *p .r3) i .r0'
    ${If} $0 = 0
    ${AndIf} $2 P<> 0
      System::Call 'advapi32::IsWellKnownSid(p r2, i ${WinBuiltinAdministratorsSid}) i .r0'
      ${If} $0 <> 0
        StrCpy $4 1
      ${EndIf}
      System::Call 'advapi32::IsWellKnownSid(p r2, i ${WinLocalSystemSid}) i .r0'
      ${If} $0 <> 0
        StrCpy $4 1
      ${EndIf}
    ${EndIf}
    ${If} $3 P<> 0
      System::Call 'kernel32::LocalFree(p r3)'
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Whether an elevated 하로비 runs: under its mutex, or, beside a mutex that
; another program made, under its second one. Leaves 1 or 0.
Function ${prefix}RealRunning
  Push $0
  Push $1
  Push $2
  Push $3
  Push "${RUNNING_MUTEX}"
  Call ${prefix}MutexOurs
  Pop $0
  ${If} $0 = 0
    Push "${RUNNING_GUARD}"
    Call ${prefix}MutexOurs
    Pop $0
  ${EndIf}
  ${If} $0 = 0
    System::Call 'kernel32::CreateBoundaryDescriptorW(w "${RUNNING_NAMESPACE}", i 0) p .r1'
    ${If} $1 P<> 0
      System::Alloc 68
      Pop $2
      System::Call 'advapi32::CreateWellKnownSid(i ${WinBuiltinAdministratorsSid}, p 0, p r2, *i 68) i .r3'
      System::Call 'kernel32::AddSIDToBoundaryDescriptor(*p r1 r1, p r2) i .r3'
      System::Call 'kernel32::OpenPrivateNamespaceW(p r1, w "${RUNNING_NAMESPACE}") p .r3'
      ${If} $3 P<> 0
        Push "${RUNNING_NAMESPACE}\${RUNNING_MUTEX}"
        Call ${prefix}MutexOurs
        Pop $0
        System::Call 'kernel32::ClosePrivateNamespace(p r3, i 0)'
      ${EndIf}
      System::Free $2
      System::Call 'kernel32::DeleteBoundaryDescriptor(p r1)'
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro DEFINE_MUTEX_OURS ""
!insertmacro DEFINE_MUTEX_OURS "un."

; Ends a running program, which holds its files: a close request to its tray
; window (it then ends as its exit routine does, without opening a page), up
; to 5 s for its single-instance mutex to go, and only then taskkill /F. A
; mutex of that name that another program made is not waited for. One
; that outlives even that (another user's, or hung in the system) is left to
; the user to end, with a retry; a silent run gives up there, as Cancel does.
!macro DEFINE_END_RUNNING prefix action
Function ${prefix}EndRunning
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 0
  FindWindow $0 "${TRAY_CLASS}"
  ${If} $0 <> 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i 0 r3)'
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  ${EndIf}
  StrCpy $1 0
  ${Do}
    Call ${prefix}RealRunning
    Pop $2
    ${If} $2 = 0
      ${Break}
    ${EndIf}
    ${If} $1 >= 50
      DetailPrint "${PRODUCT}가 닫히지 않아 강제로 종료합니다."
      ${If} $3 <> 0
        nsExec::Exec '"$SYSDIR\taskkill.exe" /F /PID $3'
      ${Else}
        nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ZOBRIN.exe'
      ${EndIf}
      Pop $2
      Sleep 500
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
  ; An ended process lets its mutex go a moment later: 2 s before asking.
  StrCpy $1 0
  ${Do}
    Call ${prefix}RealRunning
    Pop $2
    ${If} $2 = 0
      ${Break}
    ${EndIf}
    ${If} $1 < 20
      Sleep 100
      IntOp $1 $1 + 1
      ${Continue}
    ${EndIf}
    StrCpy $1 0
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT}가 아직 실행 중이어서 ${action}를 계속할 수 없습니다.$\r$\n$\r$\n작업 표시줄 알림 영역의 ${PRODUCT} 아이콘을 누르고 '종료'를 고른 다음 '다시 시도'를 눌러 주세요. '취소'를 누르면 ${action}를 그만둡니다." /SD IDCANCEL IDRETRY`
      DetailPrint "${PRODUCT}가 실행 중이어서 ${action}를 그만두었습니다."
      Abort
    ${EndIf}
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_END_RUNNING "" "설치"
!insertmacro DEFINE_END_RUNNING "un." "제거"

; Gives the shortcut the program's application identity, so that Windows
; shows its toasts under 하로비 and groups its windows with the shortcut.
Function SetShortcutIdentity
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Load} $1 '("${SHORTCUT}",${STGM_READWRITE}).r4'
      ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r2)'
      ${If} $4 = 0
      ${AndIf} $2 P<> 0
        System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r3'
        System::Call '*(&w64 "${APP_ID}")p.r5'
        System::Call '*(&i2 ${VT_LPWSTR}, &i6 0, p r5, p 0)p.r6'
        ${IPropertyStore::SetValue} $2 '(r3,r6).r4'
        ${If} $4 = 0
          ${IPropertyStore::Commit} $2 '().r4'
        ${EndIf}
        ${If} $4 = 0
          ${IPersistFile::Save} $1 '("${SHORTCUT}",1).r4'
        ${EndIf}
        ${If} $4 <> 0
          DetailPrint "바로 가기에 앱 ID를 넣지 못했습니다: $4"
        ${EndIf}
        System::Free $3
        System::Free $5
        System::Free $6
      ${EndIf}
      ${If} $2 P<> 0
        ${IUnknown::Release} $2 ""
      ${EndIf}
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Only under the 64-bit Program Files, whose rules keep programs without
; administrator rights from making or changing anything in it: from a folder
; they could change, the elevated program would run what they put there.
; Leaves 1 on the stack for a folder there, 0 for any other.
Function IsProtectedPlace
  Push $0
  Push $1
  Push $2
  ; The path with its . and .. resolved, whether or not it exists yet.
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
  ${If} $1 = 0
    StrCpy $0 ""
  ${EndIf}
  StrCpy $1 "$PROGRAMFILES64\"
  StrLen $2 $1
  StrCpy $2 $0 $2
  ; NSIS compares strings without letter case, as Windows compares paths.
  ${If} $2 == $1
  ${AndIf} $0 != $1
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The folder's page lets the install go on only into such a folder.
Function .onVerifyInstDir
  Call IsProtectedPlace
  Pop $0
  ${If} $0 <> 1
    Abort
  ${EndIf}
FunctionEnd

Function StartInstalled
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\ZOBRIN.exe"'
FunctionEnd

Section "${PRODUCT}" SecMain
  SectionIn RO
  ; A silent install (/D=) passes no folder page.
  Call IsProtectedPlace
  Pop $0
  ${If} $0 <> 1
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT}는 관리자 권한이 없는 프로그램이 바꿀 수 없는 곳에만 설치할 수 있습니다. $PROGRAMFILES64 안의 폴더를 골라 주세요.$\r$\n$\r$\n($INSTDIR)" /SD IDOK
    DetailPrint "관리자 권한이 없는 프로그램이 바꿀 수 있는 폴더여서 설치하지 않았습니다: $INSTDIR"
    Abort
  ${EndIf}
  Call EndRunning
  SetOutPath "$INSTDIR"
  ; The folder's rules set outright, not inherited: administrators and
  ; SYSTEM change it, users read and run, and what is in it takes exactly
  ; that. icacls from the system folder, by its full path, with the
  ; installer's (administrator's) rights.
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /setowner *S-1-5-32-544 /Q'
  Pop $0
  ${If} $0 == 0
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /Q'
    Pop $0
  ${EndIf}
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "설치 폴더의 권한을 설정하지 못해 설치를 그만둡니다(icacls: $0).$\r$\n$\r$\n($INSTDIR)" /SD IDOK
    DetailPrint "설치 폴더의 권한을 설정하지 못했습니다(icacls: $0)."
    Abort
  ${EndIf}
  ; The program writes these beside itself only when they are missing, so an
  ; old version's copies would stay.
  Delete "$INSTDIR\ProcessEvent64.dll"
  Delete "$INSTDIR\사용법.html"
  File "/oname=ZOBRIN.exe" "${ZOBRIN_EXE}"
  File "/oname=zobrin.png" "${ZOBRIN_PNG}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; What an earlier install or version left there (the settings, the
  ; catalogue, the log) takes the folder's rules too.
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR\*" /reset /T /Q'
  Pop $0
  ${If} $0 != 0
    DetailPrint "설치 폴더 안 파일의 권한을 폴더에 맞추지 못했습니다(icacls: $0)."
  ${EndIf}

  CreateShortcut "${SHORTCUT}" "$INSTDIR\ZOBRIN.exe" "" "$INSTDIR\ZOBRIN.exe" 0 SW_SHOWNORMAL "" "${PRODUCT}"
  Call SetShortcutIdentity

  WriteRegStr HKLM "${APP_ID_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${APP_ID_KEY}" "IconUri" "$INSTDIR\zobrin.png"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${ZOBRIN_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\ZOBRIN.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; A name the program writes beside itself, with the temporary files that an
; interrupted write of it leaves (NAME.tmpPID-N).
!macro DELETE_WRITTEN name
  Delete "$INSTDIR\${name}"
  Delete "$INSTDIR\${name}.tmp*"
!macroend

Section "Uninstall"
  Call un.EndRunning

  ; The logon task, whichever version made it (by its name), and the Run
  ; value of older versions: the machine's in both registry views, and the
  ; user's.
  nsExec::Exec '"$SYSDIR\schtasks.exe" /Delete /TN ${STARTUP_TASK} /F'
  Pop $0
  DeleteRegValue HKLM "Software\Microsoft\Windows\CurrentVersion\Run" "ZOBRIN"
  SetRegView 32
  DeleteRegValue HKLM "Software\Microsoft\Windows\CurrentVersion\Run" "ZOBRIN"
  SetRegView 64
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "ZOBRIN"

  Delete "${SHORTCUT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${APP_ID_KEY}"
  DeleteRegKey HKCU "${APP_ID_KEY}"

  Delete "$INSTDIR\ZOBRIN.exe"
  Delete "$INSTDIR\zobrin.png"
  !insertmacro DELETE_WRITTEN "ProcessEvent64.dll"
  !insertmacro DELETE_WRITTEN "사용법.html"
  Delete "$INSTDIR\zobrin.log*"
  !insertmacro DELETE_WRITTEN "zobrin.port"
  ; The user's catalogue and settings go only when the user says so: "아니요"
  ; is the default, and a silent uninstall keeps them. The question first
  ; says that what the program stopped stays stopped: the program is gone by
  ; now, so only a restart starts those plug-ins again.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "제거하기 전에 전체 시작을 누르지 않았다면, 하로비가 멈춘 플러그인은 컴퓨터를 다시 시작할 때까지 멈춘 채로 있습니다. 다시 시작하면 플러그인이 저마다의 설정대로 다시 실행됩니다.$\r$\n$\r$\n사이트 목록과 설정(zobrin.json, config.json)도 삭제하시겠습니까? 나중에 다시 설치해서 쓰려면 '아니요'를 누르세요." /SD IDNO IDNO keep
    !insertmacro DELETE_WRITTEN "zobrin.json"
    !insertmacro DELETE_WRITTEN "config.json"
    Delete "$INSTDIR\zobrin.json.invalid*"
    Goto kept
  keep:
    ; Their interrupted writes hold nothing the user keeps.
    Delete "$INSTDIR\zobrin.json.tmp*"
    Delete "$INSTDIR\config.json.tmp*"
  kept:
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
