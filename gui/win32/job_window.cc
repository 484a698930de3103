/*
 * The Win32 side of a kvtgui::JobForm: builds the job window and carries texts, cells, status and
 * progress into its controls. Events go back to the form. Create registers the class, makes the
 * window with this as the object for ObjectWindowProc, builds the controls and lays them out. The
 * form then drives the setters, which do nothing when the window or the control is absent.
 * ShowModal runs its own loop with the owner disabled until CloseWindow clears modal_. Commands,
 * activation and close requests reach the form through form_, which the destructor nulls before
 * destroying the window.
 */
#include "job_window.h"

#include <commctrl.h>

#include <algorithm>

#include "control_ids.h"
#include "layout.h"
#include "wide_text.h"

namespace kvtwin {

namespace {

constexpr int kGridItems = kvtgui::kRows - 1;  // rows 1 to 499 are items 0 to 498

// WS_TABSTOP on these lets IsDialogMessageA move between them with Tab.
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;

// A width or height below zero from the layout is passed as zero.
void Move(HWND control, const kvtgui::Rect& r) {
  MoveWindow(control, r.left, r.top, std::max(0, r.width), std::max(0, r.height), TRUE);
}

}  // namespace

JobWindow::JobWindow(HINSTANCE instance) : instance_(instance) {}

JobWindow::~JobWindow() {
  form_ = nullptr;  // the form may be gone: the window's last messages go nowhere
  if (hwnd_) DestroyWindow(hwnd_);
  if (font_) DeleteObject(font_);
  if (header_font_) DeleteObject(header_font_);
}

bool JobWindow::Create(HWND owner, kvtgui::JobForm& form) {
  form_ = &form;
  // Registering again when the class already exists fails and leaves the class as it is.
  RegisterTopWindowClass(instance_, kJobClass, ObjectWindowProc<JobWindow>);
  font_ = CreateMessageFont();
  // No WS_CLIPCHILDREN: the window paints the inside of the group box.
  if (!CreateWindowExA(0, kJobClass, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                       kvtgui::kJobWidth, kvtgui::kJobHeight, owner, nullptr, instance_, this))
    return false;
  // The controls come after the window, because hwnd_, set on WM_NCCREATE, is their parent. Layout
  // then places the grid and the strip, which start at size zero.
  CreateControls();
  Layout();
  return true;
}

void JobWindow::CreateControls() {
  // The inputs, placed in the group box's frame but children of the window;
  // made in tab order: the edits, then the buttons, then the grid.
  const kvtgui::Rect& g = kvtgui::kGroupBox;
  // The box is only a frame. Its inputs are children of the window, placed by adding the box's
  // origin to their offsets: an offset of 8,16 in a box at 10,5 lands at 18,21.
  group_ = CreateChild(hwnd_, "BUTTON", "", BS_GROUPBOX, kIdGroupBox, g.left, g.top, g.width,
                       g.height, font_);
  auto in_group = [&](const char* window_class, const kvtgui::ControlPlace& c, DWORD style, int id,
                      DWORD ex_style = 0) {
    return CreateChild(hwnd_, window_class, c.caption, style, id, g.left + c.place.left,
                       g.top + c.place.top, c.place.width, c.place.height, font_, ex_style);
  };
  label1_ = in_group("STATIC", kvtgui::kLabel1, kLabel, kIdLabel1);
  edit1_ = in_group("EDIT", kvtgui::kEdit1, kEdit, kIdEdit1, WS_EX_CLIENTEDGE);
  label2_ = in_group("STATIC", kvtgui::kLabel2, kLabel, kIdLabel2);
  edit2_ = in_group("EDIT", kvtgui::kEdit2, kEdit, kIdEdit2, WS_EX_CLIENTEDGE);
  // Texts of any length go to the engine whole.
  SendMessageA(edit1_, EM_LIMITTEXT, 0, 0);
  SendMessageA(edit2_, EM_LIMITTEXT, 0, 0);
  button1_ = in_group("BUTTON", kvtgui::kButton1, kButton, kIdButton1);
  button2_ = in_group("BUTTON", kvtgui::kButton2, kButton, kIdButton2);
  button3_ = in_group("BUTTON", kvtgui::kButton3, kButton, kIdButton3);
  button4_ = in_group("BUTTON", kvtgui::kButton4, kButton, kIdButton4);
  button5_ = in_group("BUTTON", kvtgui::kButton5, kButton, kIdButton5);

  // Images shared: the grid's row height comes from an image list of its
  // own (list_grid.h), which it destroys.
  grid_ = CreateChild(hwnd_, WC_LISTVIEWA, "",
                      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER |
                          LVS_SHAREIMAGELISTS | WS_TABSTOP,
                      kIdGrid, 0, 0, 0, 0, font_, WS_EX_CLIENTEDGE);
  // With full-row selection, a click anywhere in a row selects the whole row.
  SendMessageA(grid_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  // The header row in bold, as the fixed row above the members.
  LOGFONTA bold{};
  // The header font is the message font's description with only the weight changed.
  GetObjectA(font_, sizeof(bold), &bold);
  bold.lfWeight = FW_BOLD;
  header_font_ = CreateFontIndirectA(&bold);
  if (HWND header = reinterpret_cast<HWND>(SendMessageA(grid_, LVM_GETHEADER, 0, 0)))
    SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(header_font_), TRUE);
  // The count is set first so that the control makes room for all the items at once.
  SendMessageA(grid_, LVM_SETITEMCOUNT, kGridItems, 0);
  char empty[1] = "";
  // The grid's rows are made here once; the setters below change only their texts.
  for (int i = 0; i < kGridItems; ++i) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = empty;
    SendMessageA(grid_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  // The callback answers for an item with the form's RowDimmed of its row, item + 1. It answers
  // false once form_ is null.
  grid_view_.Attach(grid_, [this](int item) { return form_ && form_->RowDimmed(item + 1); });

  // The strip's texts are UTF-8: its line and bar are wide windows.
  status_ = CreateChildW(hwnd_, L"STATIC",
                         SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_NOTIFY,
                         kIdStatus, font_);
  details_ = CreateChild(hwnd_, "BUTTON", kvtgui::kDetailsCaption, kButton | WS_DISABLED,
                         kIdDetails, 0, 0, 0, 0, font_);
  // The bar shows its figures on itself: it keeps them as its window text
  // and is painted here.
  progress_ = CreateChildW(hwnd_, PROGRESS_CLASSW, PBS_SMOOTH, kIdProgress, font_);
  // A range of 0..1000 makes the positions thousandths, as SetProgress receives them.
  SendMessageW(progress_, PBM_SETRANGE32, 0, 1000);
  // ProgressProc finds this object through the bar's user data. It passes the messages it does not
  // paint itself on to the procedure kept in progress_proc_.
  SetWindowLongPtrW(progress_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  progress_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(progress_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ProgressProc)));

  // The whole status line, when the strip is too narrow for it.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_, nullptr);
  if (tooltip_) {
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND makes uId the status line's window. TTF_SUBCLASS lets the tooltip watch the
    // mouse over it by itself; SS_NOTIFY lets the static line receive the mouse at all.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A maximum width makes a long line wrap inside the tip.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
  }
}

void JobWindow::Layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int width = client.right, height = client.bottom;
  if (width <= 0 || height <= 0) return;  // minimized
  // The group box and its inputs stay where CreateControls put them; only the grid and the strip
  // follow the window's size.
  Move(grid_, kvtgui::GridPlace(width, height));
  Move(status_, kvtgui::StatusPlace(width, height));
  Move(details_, kvtgui::DetailsPlace(width, height));
  Move(progress_, kvtgui::ProgressPlace(width, height));
}

void JobWindow::SetCaption(const std::string& caption) {
  if (hwnd_) SetWindowTextA(hwnd_, caption.c_str());
}

// The place is set through the normal placement, so a maximized window takes it when restored. A
// width or height of 0 or less keeps the current one: Place(10, 20, 0, 0) moves a 600 by 400
// window to 10,20 at 600 by 400.
void JobWindow::Place(int left, int top, int width, int height) {
  if (!hwnd_) return;
  // The normal place; a maximized or hidden window stays so.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(hwnd_, &placement);
  RECT& normal = placement.rcNormalPosition;
  const int w = width > 0 ? width : normal.right - normal.left;
  const int h = height > 0 ? height : normal.bottom - normal.top;
  normal = RECT{left, top, left + w, top + h};
  placement.flags = 0;
  // showCmd repeats the present state, so that SetWindowPlacement neither shows nor restores the
  // window.
  placement.showCmd = !IsWindowVisible(hwnd_) ? SW_HIDE
                      : IsZoomed(hwnd_)       ? SW_SHOWMAXIMIZED
                      : IsIconic(hwnd_)       ? SW_SHOWMINIMIZED
                                              : SW_SHOWNORMAL;
  SetWindowPlacement(hwnd_, &placement);
}

void JobWindow::Maximize() {
  want_maximized_ = true;
  // A hidden window is shown maximized by ShowModal.
  if (hwnd_ && IsWindowVisible(hwnd_) && !IsZoomed(hwnd_)) ShowWindow(hwnd_, SW_MAXIMIZE);
}

std::string JobWindow::Edit1Text() const { return WindowText(edit1_); }
void JobWindow::SetEdit1(const std::string& text) { SetWindowTextIfChanged(edit1_, text); }
std::string JobWindow::Edit2Text() const { return WindowText(edit2_); }
void JobWindow::SetEdit2(const std::string& text) { SetWindowTextIfChanged(edit2_, text); }
void JobWindow::SetLabel1(const std::string& text) { SetWindowTextIfChanged(label1_, text); }
void JobWindow::SetLabel2(const std::string& text) { SetWindowTextIfChanged(label2_, text); }

void JobWindow::SetSecondRowVisible(bool visible) {
  for (HWND control : {label2_, edit2_, button2_})
    if (control) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

void JobWindow::SetHeader(const std::vector<std::string>& texts, const std::vector<int>& widths) {
  if (!grid_) return;
  while (columns_ > 0) SendMessageA(grid_, LVM_DELETECOLUMN, --columns_, 0);
  // Columns are removed from the last down, so each index is still valid when it is deleted. Texts
  // or widths beyond the shorter of the two lists are ignored.
  const size_t n = std::min(texts.size(), widths.size());
  for (size_t i = 0; i < n; ++i) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = widths[i];
    column.pszText = const_cast<char*>(texts[i].c_str());
    column.iSubItem = static_cast<int>(i);
    // columns_ counts only the columns actually inserted, so SetCell and ClearRows stay within
    // them.
    if (SendMessageA(grid_, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column)) >= 0)
      ++columns_;
  }
}

void JobWindow::SetCell(int row, int column, const std::string& text) {
  // Rows are counted from 1, with row 1 as item 0. Row 0 and anything past the last item or column
  // are ignored.
  if (!grid_ || row < 1 || row > kGridItems || column < 0 || column >= columns_) return;
  // Cells come as UTF-8 and are set through the wide message, so any character shows.
  std::wstring wide = Widen(text);
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = wide.data();
  SendMessageW(grid_, LVM_SETITEMTEXTW, row - 1, reinterpret_cast<LPARAM>(&item));
}

// Only a redraw is needed: the grid's draw callback asks the form whether the row is dimmed.
void JobWindow::SetRowDimmed(int row, bool /*dimmed: the form's RowDimmed*/) {
  if (grid_ && row >= 1 && row <= kGridItems)
    SendMessageA(grid_, LVM_REDRAWITEMS, static_cast<WPARAM>(row - 1), row - 1);
}

void JobWindow::ClearRows() {
  if (!grid_) return;
  // Redrawing is off while every cell is emptied, and the whole grid is then repainted once.
  SendMessageA(grid_, WM_SETREDRAW, FALSE, 0);
  char empty[1] = "";
  for (int i = 0; i < kGridItems; ++i) {
    for (int c = 0; c < columns_; ++c) {
      LVITEMA item{};
      item.iSubItem = c;
      item.pszText = empty;
      SendMessageA(grid_, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
    }
  }
  SendMessageA(grid_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(grid_, nullptr, TRUE);
}

void JobWindow::ShowFirstRow() {
  if (!grid_) return;
  // Scrolls item 0 into view, then clears selection and focus from every item; an index of -1
  // means all items to LVM_SETITEMSTATE.
  SendMessageA(grid_, LVM_ENSUREVISIBLE, 0, FALSE);
  LVITEMA none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  none.state = 0;
  SendMessageA(grid_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
}

bool JobWindow::IsOurs(HWND control) const {
  return control && hwnd_ && (control == hwnd_ || IsChild(hwnd_, control));
}

void JobWindow::SetInputsEnabled(bool enabled) {
  // Not Button4: while a job runs it is Stop.
  for (HWND input : {edit1_, edit2_, button1_, button2_, button3_, button5_})
    EnableWindow(input, enabled ? TRUE : FALSE);
}

void JobWindow::SetButton4Caption(const std::string& caption) {
  SetWindowTextIfChanged(button4_, caption);
}

void JobWindow::FocusEdit1() { FocusOn(edit1_); }
void JobWindow::FocusGrid() { FocusOn(grid_); }

// An inactive window gets it back when it is next activated (Activated).
void JobWindow::FocusOn(HWND control) {
  if (!control) return;
  if (GetActiveWindow() == hwnd_)
    SetFocus(control);
  else
    saved_focus_ = control;
}

void JobWindow::SetStatus(const std::string& line, bool has_details) {
  // Cut with "..." at the end (SS_ENDELLIPSIS); the tooltip has it whole.
  SetWindowTextUtf8(status_, line);
  EnableWindow(details_, has_details ? TRUE : FALSE);
  if (tooltip_) {
    // The wide text is kept in a member that outlives this call, since the tool is given only a
    // pointer to it.
    status_tip_ = Widen(line);
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(status_);
    tool.lpszText = status_tip_.data();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void JobWindow::SetProgress(int thousandths, const std::string& text) {
  // No figures: an empty bar.
  SendMessageW(progress_, PBM_SETPOS,
               text.empty() ? 0 : static_cast<WPARAM>(std::clamp(thousandths, 0, 1000)), 0);
  const std::wstring wide = Widen(text);
  // The bar's text is drawn only by PaintProgress, so only a changed text asks for a repaint.
  if (WindowTextW(progress_) != wide) {
    SetWindowTextW(progress_, wide.c_str());
    InvalidateRect(progress_, nullptr, FALSE);
  }
}

LRESULT CALLBACK JobWindow::ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<JobWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_PAINT && self) {
    self->PaintProgress();
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;  // painted whole in WM_PAINT
  return CallWindowProcW(self ? self->progress_proc_ : DefWindowProcW, hwnd, message, wparam,
                         lparam);
}

// A sunken frame, the part done in the highlight colour, and the figures
// centred across both in the colour that reads on each.
void JobWindow::PaintProgress() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(progress_, &ps);
  RECT r;
  GetClientRect(progress_, &r);
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  const int pos = static_cast<int>(SendMessageW(progress_, PBM_GETPOS, 0, 0));
  RECT done = r, rest = r;
  // The width done is computed in 64 bits: a bar 300 pixels wide at 250 thousandths gives 75
  // pixels.
  done.right = r.left + static_cast<int>(static_cast<long long>(r.right - r.left) *
                                         std::clamp(pos, 0, 1000) / 1000);
  rest.left = done.right;
  FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
  FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
  const std::wstring text = WindowTextW(progress_);
  if (!text.empty()) {
    HGDIOBJ old_font = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // The text is drawn twice, each time clipped to one part. Characters over the done part take
    // the highlight text colour and those over the rest the window text colour, even a character
    // cut by the boundary.
    for (int part = 0; part < 2; ++part) {
      const RECT& clip = part == 0 ? done : rest;
      if (clip.right <= clip.left) continue;
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      SetTextColor(dc, GetSysColor(part == 0 ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      RECT box = r;
      DrawTextW(dc, text.c_str(), -1, &box, format);
      RestoreDC(dc, saved);
    }
    SelectObject(dc, old_font);
  }
  EndPaint(progress_, &ps);
}

void JobWindow::ShowModal() {
  // A second call while the loop runs returns at once, so no nested loop starts.
  if (!hwnd_ || modal_) return;
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  if (owner) EnableWindow(owner, FALSE);
  modal_ = true;
  ShowWindow(hwnd_, want_maximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  // If the first show left the window normal, it is maximized here.
  if (want_maximized_ && !IsZoomed(hwnd_)) ShowWindow(hwnd_, SW_MAXIMIZE);
  SetForegroundWindow(hwnd_);
  // Told here, not on WM_SHOWWINDOW: a hidden window shown maximized gets
  // none.
  form_->FormShow();
  MSG msg;
  while (modal_ && hwnd_) {
    // Messages of every window of the thread are dispatched here while the owner is disabled.
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT belongs to the program's own loop.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // IsDialogMessageA gives Tab order and turns Enter and Escape into IDOK and IDCANCEL commands,
    // which Command handles.
    if (!IsDialogMessageA(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  modal_ = false;
  // The owner is enabled before the dialog hides, so that it gets the
  // activation back.
  if (owner) EnableWindow(owner, TRUE);
  // The window is only hidden, so it can be shown again; the destructor destroys it.
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  if (owner) SetActiveWindow(owner);
}

void JobWindow::CloseWindow() {
  if (!hwnd_) return;
  // While modal, hiding is left to ShowModal after its loop ends; otherwise the window is simply
  // hidden.
  if (modal_) {
    modal_ = false;
    PostMessageA(hwnd_, WM_NULL, 0, 0);  // wakes the modal loop
  } else {
    ShowWindow(hwnd_, SW_HIDE);
  }
}

bool JobWindow::IsShown() const { return hwnd_ && IsWindowVisible(hwnd_); }

void JobWindow::Command(int id, int code) {
  if (id == IDCANCEL) {  // Escape: stops a running job, else closes
    form_->EscapePressed();
    return;
  }
  if (id == IDOK) {  // Enter, where no button has the focus
    HWND focus = GetFocus();
    // Enter anywhere else, such as in the grid, does nothing.
    if (focus == edit1_ || focus == edit2_) form_->EnterPressed();
    return;
  }
  // Only clicks are acted on; other button notifications carry other codes.
  if (code != BN_CLICKED) return;
  switch (id) {
    case kIdButton1: form_->Button1Click(); break;
    case kIdButton2: form_->Button2Click(); break;
    case kIdButton3: form_->Button3Click(); break;
    case kIdButton4: form_->Button4Click(); break;
    case kIdButton5: form_->Button5Click(); break;
    case kIdDetails: form_->DetailsClick(); break;
    default: break;
  }
}

void JobWindow::Activated() {
  // Focus goes back where it was unless that control has since been disabled or hidden; otherwise
  // it goes to the grid.
  HWND focus = saved_focus_ && IsWindowEnabled(saved_focus_) && IsWindowVisible(saved_focus_)
                   ? saved_focus_
                   : grid_;
  SetFocus(focus);
  form_->FormActivate();
}

LRESULT JobWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (!form_) return DefWindowProcA(hwnd_, message, wparam, lparam);
  switch (message) {
    case WM_COMMAND: Command(LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // Only the grid's custom draw goes to grid_view_; other notifications get the default
      // handling.
      if (header->hwndFrom == grid_ && header->code == NM_CUSTOMDRAW)
        return grid_view_.CustomDraw(lparam);
      break;
    }
    case WM_SIZE: Layout(); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Focus is saved only when it is on a child of this window, so the next activation returns
        // it there.
        if (IsOurs(focus) && focus != hwnd_) saved_focus_ = focus;
      } else if (!HIWORD(wparam)) {  // not minimized
        Activated();
      }
      return 0;
    // Closing is left to the form; DefWindowProcA, which would destroy the window, is not called.
    case WM_CLOSE: form_->CloseRequested(); return 0;
    default: break;
  }
  return DefWindowProcA(hwnd_, message, wparam, lparam);
}

}  // namespace kvtwin
