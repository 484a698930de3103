// Dialogs::Details on Win32 ("KVTDetails"): a resizable window with the
// text in a read-only multiline edit, scrollable both ways and selectable
// for copying, and a Close button kept at the bottom right. It fits the
// text but never the monitor's work area; Escape and Enter close it.
#ifndef KVT_GUI_WIN32_DETAILS_WINDOW_H_
#define KVT_GUI_WIN32_DETAILS_WINDOW_H_

#include <windows.h>

#include <string>

namespace kvtwin {

// Shows the window modally over owner (disabled meanwhile; may be null)
// and returns when it has closed. text's lines end in "\r\n".
void ShowDetails(HWND owner, const std::wstring& title, const std::wstring& text);

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_DETAILS_WINDOW_H_
