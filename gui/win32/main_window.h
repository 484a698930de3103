// The main window on Win32 ("KVTMainForm"): a menu bar and a tool bar of
// four buttons, each command forwarded to kvtgui::MainForm; a file dropped
// on it is opened as an archive.
#ifndef KVT_GUI_WIN32_MAIN_WINDOW_H_
#define KVT_GUI_WIN32_MAIN_WINDOW_H_

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "controls.h"
#include "main_form.h"
#include "ports.h"

namespace kvtwin {

// The paths that a drop (WM_DROPFILES) carries, in order, as the 8-bit
// strings that the windows' logic takes.
std::vector<std::string> DroppedFiles(HDROP drop);

class MainWindow : public kvtgui::MainView {
 public:
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes the window, hidden, with its menu and tool bar; its events go to
  // form from then on. False when the window could not be made.
  bool Create(kvtgui::MainForm& form);
  void Show(int show_command);
  HWND hwnd() const { return hwnd_; }

  void SetCaption(const std::string& caption) override;
  void Place(int left, int top) override;
  void CloseWindow() override;

 private:
  template <class T>
  friend LRESULT CALLBACK ObjectWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Command(int id);
  void CreateMenuBar();
  void CreateToolBar();
  void PaintToolBar(HDC dc);
  void DrawToolButton(const DRAWITEMSTRUCT& item);
  static LRESULT CALLBACK ToolButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam);

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  kvtgui::MainForm* form_ = nullptr;
  HFONT font_ = nullptr;
  HIMAGELIST glyphs_ = nullptr;    // per button: the normal image, then the disabled one
  WNDPROC button_proc_ = nullptr;  // the buttons' own procedure
  HWND hot_button_ = nullptr;      // the tool button under the mouse
};

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_MAIN_WINDOW_H_
