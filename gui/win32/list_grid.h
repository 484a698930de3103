// The job dialog's grid behaviour on top of a report list view: rows that
// the user makes taller or lower by dragging a row's lower edge (all rows
// take the new height: a list view has one row height), the header drawn as
// the grid's fixed row with lines around its cells, lines between the
// columns, and dimmed rows drawn in the grey text colour, selected or not.
#ifndef KVT_GUI_WIN32_LIST_GRID_H_
#define KVT_GUI_WIN32_LIST_GRID_H_

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <optional>

namespace kvtwin {

class ListGrid {
 public:
  // How near (in pixels) to a row's lower edge the mouse takes the edge.
  static constexpr int kEdgeSlack = 3;
  static constexpr int kMaxRowHeight = 400;
  static constexpr int kMaxItems = 1024;

  ListGrid() = default;
  ~ListGrid();
  ListGrid(const ListGrid&) = delete;
  ListGrid& operator=(const ListGrid&) = delete;

  // Takes over the list view's mouse and its header's drawing; dimmed tells
  // which items are drawn dimmed (the form keeps that).
  void Attach(HWND list, std::function<bool(int item)> dimmed);

  // The list view's NM_CUSTOMDRAW, which goes to its parent.
  LRESULT CustomDraw(LPARAM lparam);

  int RowHeight() const;
  // All rows' height, from the font's own up to kMaxRowHeight.
  void SetRowHeight(int height);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                               UINT_PTR id, DWORD_PTR self);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  // The edge under y (client coordinates): how many rows lie between the
  // top visible row's top and that edge, and where that top is.
  struct Edge {
    int rows;
    int origin;
  };
  std::optional<Edge> EdgeAt(int y) const;
  void Drag(int y);
  LRESULT HeaderCustomDraw(LPARAM lparam);
  void DrawDimmedSelected(HDC dc, int item);
  void DrawColumnLines(HDC dc, int item);

  HWND list_ = nullptr;
  HWND header_ = nullptr;
  HIMAGELIST heights_ = nullptr;  // 1 pixel wide, as tall as the rows need
  int base_height_ = 0;           // the rows' height with the font alone
  std::optional<Edge> drag_;
  std::function<bool(int item)> dimmed_;
};

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_LIST_GRID_H_
