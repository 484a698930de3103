// Small helpers over the Win32 controls shared by kvt's two windows.
#ifndef KVT_GUI_WIN32_CONTROLS_H_
#define KVT_GUI_WIN32_CONTROLS_H_

#include <windows.h>

#include <string>

namespace kvtwin {

// The font of message boxes, as the user has set it; the caller deletes it.
HFONT CreateMessageFont();

// A child control at a place in its parent's client area, in the font.
HWND CreateChild(HWND parent, const char* window_class, const char* text, DWORD style, int id,
                 int left, int top, int width, int height, HFONT font, DWORD ex_style = 0);

// The same as a Unicode window, placed later: for the controls that show
// the UTF-8 texts (wide_text.h).
HWND CreateChildW(HWND parent, const wchar_t* window_class, DWORD style, int id, HFONT font);

// Registers the class of one of kvt's top-level windows: kvt's icon, the
// arrow cursor, the dialog colour behind the controls, and procedure.
void RegisterTopWindowClass(HINSTANCE instance, const char* class_name, WNDPROC procedure);

// A window's text, whole, as the 8-bit string that the engine takes.
std::string WindowText(HWND hwnd);

// Sets the window's text unless it holds it already (saves a repaint).
void SetWindowTextIfChanged(HWND hwnd, const std::string& text);

// The window procedure of a C++ object: the object's pointer is kept in the
// window and set from CREATESTRUCT's lpCreateParams on WM_NCCREATE.
template <class T>
LRESULT CALLBACK ObjectWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* object = static_cast<T*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    object->hwnd_ = hwnd;
  }
  auto* object = reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!object) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    object->hwnd_ = nullptr;
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  return object->Handle(message, wparam, lparam);
}

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_CONTROLS_H_
