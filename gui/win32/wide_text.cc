/*
 * Converts UTF-8 text to UTF-16 for the wide Win32 calls, with a variant that also gives each line
 * a "\r\n" ending for multiline controls. SetWindowTextUtf8 reads the window's current text
 * through WindowTextW and sets it only when it differs.
 */
#include "wide_text.h"

#include <vector>

namespace kvtwin {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // A first call with no output buffer only measures: n is the count of UTF-16 units needed, and 0
  // means the conversion failed.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::wstring WidenLines(const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  std::wstring out;
  out.reserve(wide.size() + wide.size() / 16);
  for (size_t i = 0; i < wide.size(); ++i) {
    // A "\r" goes in only before a "\n" that lacks one, so "a\nb" becomes "a\r\nb" and "a\r\nb" is
    // copied unchanged.
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) out.push_back(L'\r');
    out.push_back(wide[i]);
  }
  return out;
}

std::wstring WindowTextW(HWND hwnd) {
  if (!hwnd) return {};
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  // got may be shorter than length, so the string is cut at what was actually copied.
  return std::wstring(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}

void SetWindowTextUtf8(HWND hwnd, const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  if (hwnd && WindowTextW(hwnd) != wide) SetWindowTextW(hwnd, wide.c_str());
}

}  // namespace kvtwin
