; What the Windows installer adds to CPack's NSIS script
; (cmake/windows/CPackProjectConfig.cmake): kvt's shortcut in the Start menu,
; and the .kvt file type with its open command, both undone by the
; uninstaller. The installer is for all users (CPack's script asks for an
; administrator), so SHCTX is HKLM: the type is in HKLM\Software\Classes.

!define KVT_PROGID "KVT.Archive"
!define KVT_CLASSES "Software\Classes"
!define KVT_SHORTCUT "KVT archiver.lnk"
; SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, 0, 0): Explorer takes
; the new type's icon and command without a new logon.
!define KVT_NOTIFY_ASSOCIATIONS "System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, i 0, i 0)'"

; The ProgID with kvt.exe's icon and the open command, and .kvt given to it
; (also listed under OpenWithProgids, which Windows offers in "Open with").
!macro KVT_REGISTER_FILE_TYPE
  WriteRegStr SHCTX "${KVT_CLASSES}\${KVT_PROGID}" "" "KVT archive"
  WriteRegStr SHCTX "${KVT_CLASSES}\${KVT_PROGID}\DefaultIcon" "" "$INSTDIR\kvt.exe,0"
  WriteRegStr SHCTX "${KVT_CLASSES}\${KVT_PROGID}\shell" "" "open"
  WriteRegStr SHCTX "${KVT_CLASSES}\${KVT_PROGID}\shell\open\command" "" '"$INSTDIR\kvt.exe" "%1"'
  WriteRegStr SHCTX "${KVT_CLASSES}\.kvt" "" "${KVT_PROGID}"
  WriteRegStr SHCTX "${KVT_CLASSES}\.kvt" "Content Type" "application/x-kvt"
  WriteRegStr SHCTX "${KVT_CLASSES}\.kvt\OpenWithProgids" "${KVT_PROGID}" ""
  ${KVT_NOTIFY_ASSOCIATIONS}
!macroend

; Takes away the ProgID and what of .kvt is still ours: the extension's
; default and content type only while they name kvt's (another program may
; have taken .kvt since), and the key itself only when nothing else is left
; in it.
!macro KVT_UNREGISTER_FILE_TYPE
  DeleteRegKey SHCTX "${KVT_CLASSES}\${KVT_PROGID}"
  DeleteRegValue SHCTX "${KVT_CLASSES}\.kvt\OpenWithProgids" "${KVT_PROGID}"
  DeleteRegKey /ifempty SHCTX "${KVT_CLASSES}\.kvt\OpenWithProgids"
  ReadRegStr $0 SHCTX "${KVT_CLASSES}\.kvt" ""
  StrCmp $0 "${KVT_PROGID}" 0 kvt_type_taken
    DeleteRegValue SHCTX "${KVT_CLASSES}\.kvt" ""
    ReadRegStr $0 SHCTX "${KVT_CLASSES}\.kvt" "Content Type"
    StrCmp $0 "application/x-kvt" 0 kvt_type_taken
      DeleteRegValue SHCTX "${KVT_CLASSES}\.kvt" "Content Type"
  kvt_type_taken:
  DeleteRegKey /ifempty SHCTX "${KVT_CLASSES}\.kvt"
  ${KVT_NOTIFY_ASSOCIATIONS}
!macroend

; The shortcut, in the Start menu folder that the installer's page chose
; ($STARTMENU_FOLDER when installing, $MUI_TEMP when uninstalling).
!macro KVT_CREATE_SHORTCUT
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\${KVT_SHORTCUT}" "$INSTDIR\kvt.exe" "" \
    "$INSTDIR\kvt.exe" 0 SW_SHOWNORMAL "" "Create, list and extract KVT archives"
!macroend
!macro KVT_DELETE_SHORTCUT
  Delete "$SMPROGRAMS\$MUI_TEMP\${KVT_SHORTCUT}"
!macroend

; CPack's uninstaller deletes the key Software\VENDOR\KEY that keeps the
; install folder and the Start menu folder, but not the vendor's key above
; it: that goes too once empty. (Inserted where CPack's script deletes the
; shortcuts, after that key: KVT_VENDOR is CPACK_PACKAGE_VENDOR.)
!macro KVT_DELETE_VENDOR_KEY
  DeleteRegKey /ifempty SHCTX "Software\${KVT_VENDOR}"
!macroend
