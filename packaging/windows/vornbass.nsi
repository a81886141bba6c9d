; Vorn Bass 1.0 setup for 64-bit Windows: the VST 3 bundle into the common VST3 folder, the
; factory presets into the shared VST 3 preset folder, and an uninstaller registered under
; "Add or remove programs". scripts/package-windows.sh builds it and defines:
;   VERSION   the product version (scripts/version.sh)
;   FILES     the generated include with the lists of installed files
;   SIZE_KB   the installed size in KiB
;   OUTFILE   the setup file to write
; Silent use: /S, and /D=<folder> for a VST3 folder other than the common one (it must be the
; last argument). Exit codes besides 0: 2 cancelled, 5 a folder cannot be written, 32 the
; installed module is held open by a running host, 740 no administrator rights.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all
AllowSkipFiles off

!include LogicLib.nsh
!include x64.nsh
!include MUI2.nsh

!define PRODUCT "Vorn Bass 1.0"
!define PUBLISHER "Vorn Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define BUNDLE "VornBass_1_0.vst3"
!define MODULE "${BUNDLE}\Contents\x86_64-win\VornBass_1_0.vst3"
!define PRESET_SUBDIR "VST3 Presets\${PUBLISHER}\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; The common VST3 folder of 64-bit hosts; an earlier installation's folder when there is one.
InstallDir "$COMMONFILES64\VST3"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PUBLISHER}"
ShowInstDetails show
ShowUninstDetails show

Var PresetDir    ; the shared factory preset folder
Var ProgramDir   ; where the uninstaller lives
Var Vst3Dir      ; the uninstaller's VST3 folder, read back from the registry

!define MUI_ABORTWARNING
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup installs the ${PRODUCT} VST 3 plug-in into this folder, where 64-bit hosts look for plug-ins. Its factory presets go to the shared VST 3 preset folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST3 folder"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed. Rescan plug-ins in your host if it does not list the instrument."
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The setup file's own Details page.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "© ${PUBLISHER}"

!include "${FILES}"

; Refuses to go on without administrator rights: the folders are shared by all users.
!macro REQUIRE_ADMIN
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} setup needs administrator rights, since it writes into folders shared by all users. Run it again as an administrator. Nothing was changed." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
!macroend

; A host that has the module loaded keeps the file locked: replacing or removing the bundle
; then would leave it half done, so stop before touching anything. $R0: the VST3 folder.
!macro DEFINE_CHECK_MODULE_FREE PREFIX
Function ${PREFIX}CheckModuleFree
  ${If} ${FileExists} "$R0\${MODULE}"
    retry:
    ClearErrors
    FileOpen $R1 "$R0\${MODULE}" a
    ${If} ${Errors}
      MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "${PRODUCT} is in use: a host has it loaded from $R0.$\r$\n$\r$\nClose your host and retry." /SD IDCANCEL IDRETRY retry
      SetErrorLevel 32
      Quit
    ${EndIf}
    FileClose $R1
  ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_CHECK_MODULE_FREE ""
!insertmacro DEFINE_CHECK_MODULE_FREE "un."

; Stops with a message naming the folder when a file cannot be created in it. $R0: the folder.
Function CheckWritable
  ClearErrors
  CreateDirectory "$R0"
  FileOpen $R1 "$R0\vornbass-setup.tmp" w
  ${If} ${Errors}
    MessageBox MB_ICONSTOP|MB_OK "Setup cannot write to $R0. Check the folder's permissions and run setup again. Nothing was installed." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
  FileClose $R1
  Delete "$R0\vornbass-setup.tmp"
FunctionEnd

; An earlier installation (of any version) is removed by its own uninstaller, run in place, so
; that no file of it stays behind; it keeps the user's presets as every version does.
Function RemovePrevious
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${If} $R0 == ""
    Return
  ${EndIf}
  StrCpy $R0 $R0 -1 1 ; drop the quotes
  ${IfNot} ${FileExists} "$R0"
    Return
  ${EndIf}
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "UninstallDirectory"
  DetailPrint "Removing the installed version first"
  ClearErrors
  ExecWait '"$R0" /S _?=$R1' $R2
  ${If} ${Errors}
  ${OrIf} $R2 != 0
    MessageBox MB_ICONSTOP|MB_OK "The installed ${PRODUCT} could not be removed (code $R2). Close your host and retry." /SD IDOK
    SetErrorLevel $R2
    Quit
  ${EndIf}
  ; Run in place, the uninstaller cannot delete itself.
  Delete "$R0"
FunctionEnd

Function .onInit
  !insertmacro REQUIRE_ADMIN
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext all
  SetRegView 64
  StrCpy $PresetDir "$APPDATA\${PRESET_SUBDIR}"
  StrCpy $ProgramDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"

  StrCpy $R0 "$INSTDIR"
  Call CheckModuleFree
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
    Call CheckModuleFree
  ${EndIf}
  StrCpy $R0 "$INSTDIR"
  Call CheckWritable
  StrCpy $R0 "$PresetDir"
  Call CheckWritable
  StrCpy $R0 "$ProgramDir"
  Call CheckWritable

  Call RemovePrevious

  SetOverwrite on
  ClearErrors
  !insertmacro VORNBASS_INSTALL_FILES
  SetOutPath "$ProgramDir"
  WriteUninstaller "$ProgramDir\${UNINSTALLER}"
  ${If} ${Errors}
    MessageBox MB_ICONSTOP|MB_OK "Setup could not write every file. Close your host, check the folders' permissions and run setup again." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$ProgramDir\${UNINSTALLER},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallDirectory" "$ProgramDir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$ProgramDir\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$ProgramDir\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro REQUIRE_ADMIN
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Removes exactly the files setup wrote, then the folders it made when they are empty:
; the user's own presets (the editor's folder, Documents\VST3 Presets) are never touched.
Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  StrCpy $PresetDir "$APPDATA\${PRESET_SUBDIR}"
  ReadRegStr $Vst3Dir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $Vst3Dir == ""
    StrCpy $Vst3Dir "$COMMONFILES64\VST3"
  ${EndIf}
  StrCpy $R0 "$Vst3Dir"
  Call un.CheckModuleFree

  ClearErrors
  !insertmacro VORNBASS_UNINSTALL_FILES
  ${If} ${Errors}
    MessageBox MB_ICONSTOP|MB_OK "Some files of ${PRODUCT} could not be removed. Close your host and run the uninstaller again." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
  ; Fails only when a new setup runs this uninstaller in place; that setup then deletes it.
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Folders still holding files of the user's stay.
  !insertmacro VORNBASS_UNINSTALL_FOLDERS
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${PUBLISHER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
