/*
 * Shows a text in a modal, resizable wide-character window and returns when the window closes.
 * ShowDetails builds a DetailsWindow on the stack. Its constructor registers the class and creates
 * the window, whose Proc binds it to the object on WM_NCCREATE; it then creates the read-only edit
 * and the Close button, sizes the window to the text and lays out the children. Run disables the
 * owner and pumps messages until open_ goes false. Close is reached from the button, WM_CLOSE,
 * Escape and Enter; it clears open_ and posts a message so that GetMessageW returns. The
 * destructor destroys the window and the font.
 */
#include "details_window.h"

#include <algorithm>

#include "control_ids.h"
#include "controls.h"

namespace kvtwin {

namespace {

// The same name as kDetailsClass, registered as a wide class so that the edit holds the text as
// Unicode.
constexpr wchar_t kClassName[] = L"KVTDetails";
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kMinClientWidth = 320, kMinClientHeight = 160;
// Used both to create the window and in AdjustWindowRectEx, which must get the same style for the
// client size to come out right.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

class DetailsWindow {
 public:
  DetailsWindow(HWND owner, const std::wstring& title, const std::wstring& text);
  ~DetailsWindow();
  DetailsWindow(const DetailsWindow&) = delete;
  DetailsWindow& operator=(const DetailsWindow&) = delete;
  void Run();

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  SIZE TextSize(const std::wstring& text) const;
  void PlaceInWorkArea(SIZE client);
  void Layout();
  bool KeyClosesOrSelects(const MSG& msg);
  void Close();

  HWND owner_;
  HWND hwnd_ = nullptr;
  HWND edit_ = nullptr;
  HWND close_ = nullptr;
  HFONT font_ = nullptr;
  // True only while Run's loop should go on.
  bool open_ = false;
};

DetailsWindow::DetailsWindow(HWND owner, const std::wstring& title, const std::wstring& text)
    : owner_(owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // fails harmlessly when it is there already
  font_ = CreateMessageFont();
  // Passing this reaches Proc through lpCreateParams, and Proc sets hwnd_ before CreateWindowExW
  // returns. On failure hwnd_ stays null and Run returns at once.
  if (!CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, title.c_str(), kStyle, CW_USEDEFAULT,
                       CW_USEDEFAULT, 400, 300, owner, nullptr, instance, this))
    return;
  const DWORD edit_style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL |
                           ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                           ES_NOHIDESEL;
  // The children start at size zero; Layout places them once the window has its final size.
  edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", edit_style, 0, 0, 0, 0, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdDetailsText)), instance,
                          nullptr);
  close_ = CreateWindowExW(0, L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                           BS_DEFPUSHBUTTON, 0, 0, 0, 0, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdDetailsClose)), instance,
                           nullptr);
  for (HWND child : {edit_, close_})
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // Beyond the edit's default limit: thousands of lines.
  SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
  SetWindowTextW(edit_, text.c_str());
  // TextSize measures in the edit's device context, so it must run after the edit exists. Layout
  // follows the move to the final size.
  PlaceInWorkArea(TextSize(text));
  Layout();
}

// DestroyWindow sends WM_NCDESTROY, and Proc clears hwnd_ there while the object is still alive.
DetailsWindow::~DetailsWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (font_) DeleteObject(font_);
}

// The client area that shows the whole text, with the button under it.
SIZE DetailsWindow::TextSize(const std::wstring& text) const {
  // The text is measured with the font the edit was given, so the widths match what the edit
  // draws.
  HDC dc = GetDC(edit_);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  LONG widest = 0;
  int lines = 0;
  // The test start <= size counts one line after a final newline. So "a\r\nb\r\n" counts 3 lines,
  // and an empty text counts 1.
  for (size_t start = 0; start <= text.size(); ++lines) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    size_t length = end - start;
    // The \r of a \r\n ending is not drawn, so it is left out of the width.
    if (length > 0 && text[start + length - 1] == L'\r') --length;
    SIZE size{};
    if (length > 0 &&
        GetTextExtentPoint32W(dc, text.data() + start, static_cast<int>(length), &size))
      widest = std::max(widest, size.cx);
    start = end + 1;
  }
  SelectObject(dc, old);
  ReleaseDC(edit_, dc);
  // The edit's frame, its margins and scroll bars around the text.
  const int frame = 2 * GetSystemMetrics(SM_CXEDGE) + 8;
  SIZE client;
  client.cx = widest + frame + GetSystemMetrics(SM_CXVSCROLL) + 2 * kMargin;
  // Three margins are counted: above the edit, between the edit and the button, and below the
  // button, as Layout places them.
  client.cy = lines * metrics.tmHeight + frame + GetSystemMetrics(SM_CYHSCROLL) + 3 * kMargin +
              kButtonHeight;
  // A short text still gets a client area of at least 320 by 160.
  client.cx = std::max<LONG>(client.cx, kMinClientWidth);
  client.cy = std::max<LONG>(client.cy, kMinClientHeight);
  return client;
}

// Centred over the owner, as large as the text needs, all within the work
// area of the owner's monitor.
void DetailsWindow::PlaceInWorkArea(SIZE client) {
  RECT outer{0, 0, client.cx, client.cy};
  // Converts client size to outer size with the same style and extended style the window was made
  // with, and no menu.
  AdjustWindowRectEx(&outer, kStyle, FALSE, WS_EX_DLGMODALFRAME);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // hwnd_ still sits at its default position here; it is used only when there is no owner.
  GetMonitorInfoW(MonitorFromWindow(owner_ ? owner_ : hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // The window is clamped to the work area, so a very large text gets the largest window the
  // monitor allows and the edit scrolls.
  const int width = std::min<int>(outer.right - outer.left, work.right - work.left);
  const int height = std::min<int>(outer.bottom - outer.top, work.bottom - work.top);
  RECT over = work;
  // With no owner, or a hidden one, the window is centred in the work area.
  if (owner_ && IsWindowVisible(owner_)) GetWindowRect(owner_, &over);
  int left = (over.left + over.right - width) / 2;
  int top = (over.top + over.bottom - height) / 2;
  // The window is centred first, then pushed back inside the work area. Example: work 0..1920,
  // width 800 and a centred left of 1500 gives clamp(1500, 0, 1120) = 1120. The width is no larger
  // than the work area, so the bounds stay in order.
  left = std::clamp<int>(left, work.left, work.right - width);
  top = std::clamp<int>(top, work.top, work.bottom - height);
  MoveWindow(hwnd_, left, top, width, height, FALSE);
}

// The button at the bottom right, the text above it over the whole width.
void DetailsWindow::Layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  // std::max keeps the button at the margin when the client is narrower or lower than the button
  // needs.
  const int button_left = std::max(kMargin, static_cast<int>(client.right) - kMargin - kButtonWidth);
  const int button_top =
      std::max(kMargin, static_cast<int>(client.bottom) - kMargin - kButtonHeight);
  MoveWindow(close_, button_left, button_top, kButtonWidth, kButtonHeight, TRUE);
  // The edit fills the width between the margins and ends one margin above the button.
  MoveWindow(edit_, kMargin, kMargin, std::max(0, static_cast<int>(client.right) - 2 * kMargin),
             std::max(0, button_top - 2 * kMargin), TRUE);
}

void DetailsWindow::Close() {
  open_ = false;
  PostMessageW(hwnd_, WM_NULL, 0, 0);  // wakes the loop
}

// Escape and Enter close the window wherever the focus is (the edit would
// take them); Ctrl+A selects the whole text.
bool DetailsWindow::KeyClosesOrSelects(const MSG& msg) {
  // These keys are checked before IsDialogMessageW, which would hand them to the focused edit.
  // Only keys for this window or its children are taken, so other windows' keys pass through.
  if (msg.message != WM_KEYDOWN || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  if (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN) {
    Close();
    return true;
  }
  // GetKeyState's sign bit is set while a key is down. Ctrl must be down and Alt up, so AltGr
  // combinations, which report both, are not taken as Ctrl+A.
  if (msg.wParam == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
    SendMessageW(edit_, EM_SETSEL, 0, -1);
    return true;
  }
  return false;
}

void DetailsWindow::Run() {
  if (!hwnd_) return;
  // The owner takes no input while this loop runs, as with a modal dialog.
  if (owner_) EnableWindow(owner_, FALSE);
  open_ = true;
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  SetFocus(edit_);
  // The text starts with no selection and the caret at its beginning.
  SendMessageW(edit_, EM_SETSEL, 0, 0);
  MSG msg;
  while (open_ && hwnd_) {
    // Messages of every window of the thread are dispatched here, so other windows keep painting.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT belongs to the program's own loop.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (KeyClosesOrSelects(msg)) continue;
    // Tab and Shift+Tab move between the edit and the button; other messages go the ordinary way.
    if (!IsDialogMessageW(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  open_ = false;
  // The owner is enabled before the window goes, so that it gets the
  // activation back.
  if (owner_) EnableWindow(owner_, TRUE);
  // The window is only hidden here; the destructor destroys it after Run returns.
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  if (owner_) SetActiveWindow(owner_);
}

// Follows the pattern of ObjectWindowProc, in wide form, and also clears open_ so that Run stops
// if the window is destroyed under it. Messages sent before WM_NCCREATE find no object and get the
// default handling.
LRESULT CALLBACK DetailsWindow::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<DetailsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<DetailsWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    self->open_ = false;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->Handle(message, wparam, lparam);
}

LRESULT DetailsWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      // WM_SIZE arrives during CreateWindowExW, before the children exist.
      if (edit_ && close_) Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // The minimum tracking size has the full minimum width but only half the minimum text height
      // plus the button: a client of 320 by 105. The user can shrink the window below the size it
      // opens at.
      RECT outer{0, 0, kMinClientWidth, kMinClientHeight / 2 + kButtonHeight};
      AdjustWindowRectEx(&outer, kStyle, FALSE, WS_EX_DLGMODALFRAME);
      info->ptMinTrackSize = POINT{outer.right - outer.left, outer.bottom - outer.top};
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // Read-only, but it reads as text on paper, not as a grey control.
      if (reinterpret_cast<HWND>(lparam) == edit_) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        // IDOK and IDCANCEL come from IsDialogMessageW for Enter and Escape that were not caught
        // earlier.
        case IDOK:
        case IDCANCEL:
        case kIdDetailsClose: Close(); return 0;
        default: break;
      }
      break;
    case WM_CLOSE: Close(); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace

// The window lives on the stack for this call. Run blocks until it closes, and the destructor then
// frees the window and the font.
void ShowDetails(HWND owner, const std::wstring& title, const std::wstring& text) {
  DetailsWindow window(owner, title, text);
  window.Run();
}

}  // namespace kvtwin
