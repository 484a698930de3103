// The texts that the windows' logic gives only to be shown are UTF-8; the
// Win32 controls show them through their wide-character calls.
#ifndef KVT_GUI_WIN32_WIDE_TEXT_H_
#define KVT_GUI_WIN32_WIDE_TEXT_H_

#include <windows.h>

#include <string>

namespace kvtwin {

// UTF-8 as UTF-16; a byte that is not UTF-8 comes out as U+FFFD.
std::wstring Widen(const std::string& utf8);

// The same, each "\n" made "\r\n" as a multiline EDIT needs it (a "\r\n"
// already there stays as it is).
std::wstring WidenLines(const std::string& utf8);

// Sets a wide window's text from UTF-8 unless it holds it already.
void SetWindowTextUtf8(HWND hwnd, const std::string& utf8);

// A window's text, whole, as UTF-16.
std::wstring WindowTextW(HWND hwnd);

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_WIDE_TEXT_H_
