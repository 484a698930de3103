/*
 * Helpers that build kvt's Win32 windows and move their texts. They provide the user's message-box
 * font, one class registration shared by the top-level windows, and child controls in ANSI or wide
 * form with their control id and font. They also read a window's 8-bit text whole and set it only
 * when it differs.
 */
#include "controls.h"

#include <vector>

#include "resource_ids.h"

namespace kvtwin {

HFONT CreateMessageFont() {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    if (HFONT font = CreateFontIndirectA(&metrics.lfMessageFont)) return font;
  // When the metrics or the font cannot be had, the stock GUI font's description is copied, so the
  // caller still gets a font of its own to delete.
  LOGFONTA fallback{};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(fallback), &fallback);
  return CreateFontIndirectA(&fallback);
}

void RegisterTopWindowClass(HINSTANCE instance, const char* class_name, WNDPROC procedure) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(KVT_ICON_APP));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  // Windows takes a system colour index plus one as a class background brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = class_name;
  RegisterClassExA(&wc);
}

HWND CreateChild(HWND parent, const char* window_class, const char* text, DWORD style, int id,
                 int left, int top, int width, int height, HFONT font, DWORD ex_style) {
  // A child window's control id travels in the HMENU parameter. The instance is taken from the
  // parent.
  HWND child = CreateWindowExA(
      ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE)), nullptr);
  if (child && font) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

HWND CreateChildW(HWND parent, const wchar_t* window_class, DWORD style, int id, HFONT font) {
  HWND child = CreateWindowExW(
      0, window_class, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  if (child && font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

std::string WindowText(HWND hwnd) {
  if (!hwnd) return {};
  const int length = GetWindowTextLengthA(hwnd);
  if (length <= 0) return {};
  // One more char is allocated for the null that GetWindowTextA writes. The string is cut at the
  // count it returns, which may be shorter than the length first reported.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd, buffer.data(), length + 1);
  return std::string(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}

void SetWindowTextIfChanged(HWND hwnd, const std::string& text) {
  if (hwnd && WindowText(hwnd) != text) SetWindowTextA(hwnd, text.c_str());
}

}  // namespace kvtwin
