#include "list_grid.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace kvtwin {

namespace {

constexpr UINT_PTR kSubclassId = 1;

RECT ItemBounds(HWND list, int item) {
  RECT r{};
  r.left = LVIR_BOUNDS;
  if (!SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)))
    return RECT{};
  return r;
}

// A pen of the lines' colour, selected into a DC while it lives.
class LinePen {
 public:
  explicit LinePen(HDC dc)
      : dc_(dc), pen_(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW))),
        old_(SelectObject(dc, pen_)) {}
  ~LinePen() {
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }
  LinePen(const LinePen&) = delete;
  LinePen& operator=(const LinePen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace

ListGrid::~ListGrid() {
  if (list_ && IsWindow(list_)) RemoveWindowSubclass(list_, Proc, kSubclassId);
  // The list view shares it (LVS_SHAREIMAGELISTS): it is ours to destroy.
  if (heights_) ImageList_Destroy(heights_);
}

void ListGrid::Attach(HWND list, std::function<bool(int item)> dimmed) {
  list_ = list;
  dimmed_ = std::move(dimmed);
  header_ = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  base_height_ = RowHeight();
  SetWindowSubclass(list, Proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

int ListGrid::RowHeight() const {
  if (!list_) return 0;
  // Any item has the rows' height, shown or not.
  const RECT r = ItemBounds(list_, 0);
  return r.bottom - r.top;
}

void ListGrid::SetRowHeight(int height) {
  if (!list_) return;
  height = std::clamp(height, base_height_, kMaxRowHeight);
  if (height == RowHeight()) return;
  // The list view makes its rows as tall as its small images (and a little
  // more): the image's height is found in a second step when the first
  // misses by that little.
  int image = height;
  for (int attempt = 0; attempt < 3; ++attempt) {
    HIMAGELIST images = ImageList_Create(1, std::max(1, image), ILC_COLOR, 1, 0);
    SendMessageA(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    if (heights_) ImageList_Destroy(heights_);
    heights_ = images;
    const int got = RowHeight();
    if (got == height || got <= 0) break;
    image += height - got;
  }
  InvalidateRect(list_, nullptr, TRUE);
}

std::optional<ListGrid::Edge> ListGrid::EdgeAt(int y) const {
  RECT header{};
  if (header_ && IsWindowVisible(header_)) GetWindowRect(header_, &header);
  if (y < header.bottom - header.top) return std::nullopt;
  const int top = static_cast<int>(SendMessageA(list_, LVM_GETTOPINDEX, 0, 0));
  const int count = static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
  const RECT first = ItemBounds(list_, top);
  const int height = first.bottom - first.top;
  if (height <= 0) return std::nullopt;
  // The nearest edge between rows, counted from the top row's top.
  const int rows = (y - first.top + height / 2) / height;
  if (y < first.top || rows < 1 || top + rows > count) return std::nullopt;
  if (std::abs(y - (first.top + rows * height)) > kEdgeSlack) return std::nullopt;
  return Edge{rows, static_cast<int>(first.top)};
}

void ListGrid::Drag(int y) {
  // The dragged edge follows the mouse: the rows above it share the space.
  if (drag_) SetRowHeight((y - drag_->origin) / drag_->rows);
}

LRESULT CALLBACK ListGrid::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                DWORD_PTR self) {
  auto* grid = reinterpret_cast<ListGrid*>(self);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, Proc, kSubclassId);
    grid->list_ = nullptr;
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }
  return grid->Handle(message, wparam, lparam);
}

LRESULT ListGrid::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wparam) == list_ && LOWORD(lparam) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(list_, &p);
        if (drag_ || EdgeAt(p.y)) {
          SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32645)));  // IDC_SIZENS
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONDOWN:
      if (std::optional<Edge> edge = EdgeAt(GET_Y_LPARAM(lparam))) {
        drag_ = edge;
        SetCapture(list_);
        return 0;  // no row is selected by it
      }
      break;
    case WM_MOUSEMOVE:
      if (drag_) {
        Drag(GET_Y_LPARAM(lparam));
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (drag_) {
        Drag(GET_Y_LPARAM(lparam));
        drag_.reset();
        if (GetCapture() == list_) ReleaseCapture();
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      drag_.reset();
      break;
    case WM_NOTIFY: {
      const auto* from = reinterpret_cast<const NMHDR*>(lparam);
      if (from->hwndFrom == header_ && from->code == NM_CUSTOMDRAW) return HeaderCustomDraw(lparam);
      break;
    }
    default: break;
  }
  return DefSubclassProc(list_, message, wparam, lparam);
}

LRESULT ListGrid::CustomDraw(LPARAM lparam) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lparam);
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const int item = static_cast<int>(draw->nmcd.dwItemSpec);
      if (dimmed_ && dimmed_(item)) {
        // The selection's colours would hide that the row is left from an
        // earlier job: selected, it is drawn here, grey on the face colour.
        if (SendMessageA(list_, LVM_GETITEMSTATE, item, LVIS_SELECTED) & LVIS_SELECTED) {
          DrawDimmedSelected(draw->nmcd.hdc, item);
          return CDRF_SKIPDEFAULT;
        }
        draw->clrText = GetSysColor(COLOR_GRAYTEXT);
      }
      return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT:
      DrawColumnLines(draw->nmcd.hdc, static_cast<int>(draw->nmcd.dwItemSpec));
      return CDRF_DODEFAULT;
    default: return CDRF_DODEFAULT;
  }
}

void ListGrid::DrawDimmedSelected(HDC dc, int item) {
  RECT row = ItemBounds(list_, item);
  FillRect(dc, &row, GetSysColorBrush(COLOR_BTNFACE));
  const int saved = SaveDC(dc);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list_, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const int columns = header_ ? static_cast<int>(SendMessageA(header_, HDM_GETITEMCOUNT, 0, 0)) : 0;
  wchar_t text[1024];
  for (int column = 0; column < columns; ++column) {
    RECT cell{};
    cell.top = column;
    cell.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
    if (!SendMessageA(list_, LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&cell))) continue;
    LVITEMW get{};
    get.iSubItem = column;
    get.pszText = text;
    get.cchTextMax = static_cast<int>(std::size(text));
    text[0] = L'\0';
    SendMessageW(list_, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&get));
    cell.left += 6;  // where the list view puts its texts
    cell.right -= 6;
    DrawTextW(dc, text, -1, &cell,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  RestoreDC(dc, saved);
  DrawColumnLines(dc, item);
}

// Lines between the columns, none between the rows.
void ListGrid::DrawColumnLines(HDC dc, int item) {
  LinePen pen(dc);
  const int columns = header_ ? static_cast<int>(SendMessageA(header_, HDM_GETITEMCOUNT, 0, 0)) : 0;
  for (int column = 0; column < columns; ++column) {
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    if (!SendMessageA(list_, LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&cell))) continue;
    // Column 0's bounds are the whole row's: its right edge is column 1's left.
    int right = cell.right - 1;
    if (column == 0) {
      const int width = static_cast<int>(SendMessageA(list_, LVM_GETCOLUMNWIDTH, 0, 0));
      right = cell.left + width - 1;
    }
    Line(dc, right, cell.top, right, cell.bottom);
  }
}

// The header as the grid's fixed row: a line around each of its cells, on
// the columns' lines. Drawn once all cells are (not every header tells
// when each cell is done).
LRESULT ListGrid::HeaderCustomDraw(LPARAM lparam) {
  auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lparam);
  if (draw->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
  if (draw->dwDrawStage != CDDS_POSTPAINT) return CDRF_DODEFAULT;
  LinePen pen(draw->hdc);
  const int cells = static_cast<int>(SendMessageA(header_, HDM_GETITEMCOUNT, 0, 0));
  for (int cell = 0; cell < cells; ++cell) {
    RECT r{};
    if (!SendMessageA(header_, HDM_GETITEMRECT, cell, reinterpret_cast<LPARAM>(&r))) continue;
    if (r.right <= r.left || r.bottom <= r.top) continue;
    Line(draw->hdc, r.left, r.top, r.right, r.top);
    Line(draw->hdc, r.left, r.bottom - 1, r.right, r.bottom - 1);
    Line(draw->hdc, r.right - 1, r.top, r.right - 1, r.bottom);
    if (cell == 0) Line(draw->hdc, r.left, r.top, r.left, r.bottom);
  }
  return CDRF_DODEFAULT;
}

}  // namespace kvtwin
