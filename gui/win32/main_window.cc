/*
 * Builds the main window with a menu bar and a row of owner-drawn tool buttons, and forwards their
 * commands, dropped files and close requests to the MainForm given to Create. Tool buttons and
 * menu items share command ids, so a single WM_COMMAND path serves both. Each button's
 * GWLP_USERDATA holds its index into kvtgui::kToolButtons. DrawToolButton uses that index to pick
 * the button's two glyphs. ToolButtonProc sits before each button's own procedure and records the
 * hot button, which DrawToolButton draws raised. Handle sends every message to DefWindowProcA
 * while form_ is null.
 */
#include "main_window.h"

#include <algorithm>
#include <cstring>

#include "control_ids.h"
#include "layout.h"

namespace kvtwin {

namespace {

// Glyph width and height in pixels; each glyph bitmap holds two of them side by side, 32 by 16.
constexpr int kGlyphSize = 16;

// The tool bar's buttons and the commands they share with the menu.
struct ToolCommand {
  const char* name;
  int command;
};
// Looked up by the names in kvtgui::kToolButtons; a button whose name is not listed gets command
// 0.
constexpr ToolCommand kToolCommands[] = {{"NewButton", kCmdNew},
                                         {"OpenButton", kCmdOpen},
                                         {"ExtractButton", kCmdExtract},
                                         {"ExitButton", kCmdExit}};

// A linear search by string; 0 for an unknown name, and 0 matches no case in Command, so such a
// button does nothing.
int CommandOf(const char* name) {
  for (const ToolCommand& c : kToolCommands)
    if (std::strcmp(c.name, name) == 0) return c.command;
  return 0;
}

}  // namespace

std::vector<std::string> DroppedFiles(HDROP drop) {
  std::vector<std::string> files;
  // Index 0xFFFFFFFF asks for the number of files rather than a path.
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length excludes the terminator, hence the buffer of length + 1.
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    std::vector<char> name(length + 1, '\0');
    const UINT got = DragQueryFileA(drop, i, name.data(), length + 1);
    // Taking the smaller of got and length keeps the string to what was copied; a failed copy (got
    // 0) adds an empty path.
    files.emplace_back(name.data(), std::min(got, length));
  }
  return files;
}

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

MainWindow::~MainWindow() {
  form_ = nullptr;  // the form may be gone: the window's last messages go nowhere
  // With form_ already null, Handle passes WM_DESTROY to DefWindowProcA, so this destruction posts
  // no quit message.
  if (hwnd_) DestroyWindow(hwnd_);
  if (glyphs_) ImageList_Destroy(glyphs_);
  if (font_) DeleteObject(font_);
}

bool MainWindow::Create(kvtgui::MainForm& form) {
  form_ = &form;
  RegisterTopWindowClass(instance_, kMainClass, ObjectWindowProc<MainWindow>);
  font_ = CreateMessageFont();
  if (!CreateWindowExA(0, kMainClass, "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                       CW_USEDEFAULT, kvtgui::kMainWidth, kvtgui::kMainHeight, nullptr, nullptr,
                       instance_, this))
    return false;
  // Both use hwnd_, so they run only once the window exists.
  CreateMenuBar();
  CreateToolBar();
  DragAcceptFiles(hwnd_, TRUE);
  return true;
}

void MainWindow::CreateMenuBar() {
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kCmdNew, kvtgui::kNewItem);
  AppendMenuA(file, MF_STRING, kCmdOpen, kvtgui::kOpenItem);
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, kCmdExtract, kvtgui::kExtractItem);
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, kCmdExit, kvtgui::kExitItem);
  HMENU help = CreatePopupMenu();
  AppendMenuA(help, MF_STRING, kCmdAbout, kvtgui::kAboutItem);
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), kvtgui::kFileMenu);
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), kvtgui::kHelpMenu);
  SetMenu(hwnd_, bar);
}

void MainWindow::CreateToolBar() {
  // 16 by 16 images with a mask, room for 8 at first.
  glyphs_ = ImageList_Create(kGlyphSize, kGlyphSize, ILC_COLOR24 | ILC_MASK, 8, 0);
  for (const kvtgui::ToolButtonPlace& b : kvtgui::kToolButtons) {
    // The bitmap resource named after the glyph adds two images: the
    // normal one and the disabled one.
    HBITMAP bitmap =
        static_cast<HBITMAP>(LoadImageA(instance_, b.glyph, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    // Magenta is the transparent colour; on any failure a blank two-glyph bitmap is added instead,
    // so button i's images stay at 2*i and 2*i+1 (if button 1's bitmap is missing, button 2's
    // normal glyph is still image 4).
    if (!bitmap || ImageList_AddMasked(glyphs_, bitmap, RGB(255, 0, 255)) < 0) {
      // Keeps the indices: two empty images.
      HBITMAP blank = CreateBitmap(2 * kGlyphSize, kGlyphSize, 1, 32, nullptr);
      ImageList_AddMasked(glyphs_, blank, RGB(0, 0, 0));
      DeleteObject(blank);
    }
    if (bitmap) DeleteObject(bitmap);
    HWND button = CreateChild(hwnd_, "BUTTON", b.caption, BS_OWNERDRAW, CommandOf(b.name),
                              b.place.left, b.place.top, b.place.width, b.place.height, font_);
    // The button's position in kToolButtons, read back by DrawToolButton.
    SetWindowLongPtrA(button, GWLP_USERDATA, static_cast<LONG_PTR>(&b - kvtgui::kToolButtons));
    // button_proc_ keeps the procedure returned by the last replacement, and ToolButtonProc calls
    // it for every button.
    button_proc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ToolButtonProc)));
  }
}

void MainWindow::Show(int show_command) {
  ShowWindow(hwnd_, show_command);
  UpdateWindow(hwnd_);
}

void MainWindow::SetCaption(const std::string& caption) {
  if (hwnd_) SetWindowTextA(hwnd_, caption.c_str());
}

void MainWindow::Place(int left, int top) {
  if (hwnd_)
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::CloseWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
}

// Ids other than these five are ignored.
void MainWindow::Command(int id) {
  switch (id) {
    case kCmdNew: form_->New1Click(); break;
    case kCmdOpen: form_->Open1Click(); break;
    case kCmdExtract: form_->Extract1Click(); break;
    case kCmdExit: form_->Exit1Click(); break;
    case kCmdAbout: form_->About1Click(); break;
    default: break;
  }
}

// Only the raised frame of the tool-bar strip, kToolBarHeight high across the whole client width.
void MainWindow::PaintToolBar(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT bar{0, 0, client.right, kvtgui::kToolBarHeight};
  DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT);
}

// Flat, as tool buttons are: a raised edge under the mouse, a sunken one
// while pressed.
void MainWindow::DrawToolButton(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (pressed)
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  else if (item.hwndItem == hot_button_ && !disabled)
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  // Moving glyph and text one pixel down and right while pressed gives the pushed look.
  const int shift = pressed ? 1 : 0;
  const int index = static_cast<int>(GetWindowLongPtrA(item.hwndItem, GWLP_USERDATA));
  // Image 2*index is the normal glyph, 2*index + 1 the disabled one; it sits 3 pixels from the
  // left, centred vertically (a 24-pixel button puts it 4 pixels down).
  ImageList_Draw(glyphs_, 2 * index + (disabled ? 1 : 0), dc, r.left + 3 + shift,
                 r.top + (r.bottom - r.top - kGlyphSize) / 2 + shift, ILD_TRANSPARENT);
  // Captions longer than 63 characters are cut off.
  char caption[64] = "";
  GetWindowTextA(item.hwndItem, caption, sizeof(caption));
  // The text starts after a 3-pixel margin, the 16-pixel glyph and a 3-pixel gap.
  RECT text{r.left + 3 + kGlyphSize + 3 + shift, r.top + shift, r.right + shift, r.bottom + shift};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(dc, font_);
  DrawTextA(dc, caption, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, old);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = r;
    InflateRect(&focus, -2, -2);
    DrawFocusRect(dc, &focus);
  }
}

// The tool buttons' own procedure, before the button's: which one is under
// the mouse.
LRESULT CALLBACK MainWindow::ToolButtonProc(HWND button, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  // The parent's GWLP_USERDATA is read as the MainWindow; while it is null, messages go straight
  // to DefWindowProcA.
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(GetParent(button), GWLP_USERDATA));
  if (self) {
    if (message == WM_MOUSEMOVE && self->hot_button_ != button) {
      HWND before = self->hot_button_;
      self->hot_button_ = button;
      // Asks for WM_MOUSELEAVE so that leaving the button clears the hot state below.
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, button, 0};
      TrackMouseEvent(&track);
      // The previous hot button is repainted flat and the new one raised.
      if (before) InvalidateRect(before, nullptr, FALSE);
      InvalidateRect(button, nullptr, FALSE);
    } else if (message == WM_MOUSELEAVE && self->hot_button_ == button) {
      self->hot_button_ = nullptr;
      InvalidateRect(button, nullptr, FALSE);
    }
  }
  return CallWindowProcA(self ? self->button_proc_ : DefWindowProcA, button, message, wparam,
                         lparam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // Before Create sets the form or after the destructor clears it, nothing is forwarded.
  if (!form_) return DefWindowProcA(hwnd_, message, wparam, lparam);
  switch (message) {
    case WM_COMMAND:
      // A menu item and a tool-bar button send the same command.
      if (HIWORD(wparam) == BN_CLICKED) Command(LOWORD(wparam));
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      // Only owner-drawn buttons are painted here; other owner-drawn items fall to the default.
      if (item->CtlType != ODT_BUTTON) break;
      DrawToolButton(*item);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      PaintToolBar(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_SIZE:
      // The tool bar's frame spans the width.
      InvalidateRect(hwnd_, nullptr, TRUE);
      return 0;
    case WM_DROPFILES: {
      const HDROP drop = reinterpret_cast<HDROP>(wparam);
      const std::vector<std::string> items = DroppedFiles(drop);
      // The drop's handle is released as soon as the paths are copied, before the form acts on
      // them.
      DragFinish(drop);
      form_->Drop(items);
      return 0;
    }
    case WM_CLOSE:
      // The form decides; when it refuses, the window stays open.
      if (form_->CloseRequested()) DestroyWindow(hwnd_);
      return 0;
    // Destroying the main window ends the message loop.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
  }
  return DefWindowProcA(hwnd_, message, wparam, lparam);
}

}  // namespace kvtwin
