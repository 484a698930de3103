// The program kvt on Windows: the main window and, hidden until a command
// shows it, the job dialog, until the main window is closed. An archive
// named on the command line is opened and listed once the main window shows.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "job_form.h"
#include "job_window.h"
#include "main_form.h"
#include "main_window.h"
#include "ui_queue.h"
#include "win32_dialogs.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC =
      ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
  InitCommonControlsEx(&controls);
  // The folder dialog's new style needs COM on this thread.
  const HRESULT ole = OleInitialize(nullptr);

  int status = 1;
  {
    kvtwin::Win32UiQueue queue(instance);
    kvtwin::Win32Dialogs dialogs;
    // The main window first, then the job dialog, owned by it and attached
    // to its commands.
    kvtwin::MainWindow main_window(instance);
    kvtgui::MainForm main_form(main_window, dialogs, queue);
    kvtwin::JobWindow job_window(instance);
    kvtgui::JobForm job_form(job_window, dialogs, queue);

    if (main_window.Create(main_form)) {
      main_form.FormCreate();
      if (job_window.Create(main_window.hwnd(), job_form)) {
        job_form.FormCreate();
        main_form.Attach(job_form);
        main_window.Show(show_command);
        // The C runtime's arguments: the 8-bit strings of the ANSI calls.
        std::vector<std::string> args;
        for (int i = 1; __argv && i < __argc; ++i) args.emplace_back(__argv[i]);
        main_form.OpenArchiveArgument(args);
        MSG msg;
        BOOL got;
        while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
        status = got == 0 ? static_cast<int>(msg.wParam) : 1;
      }
    }
  }
  if (SUCCEEDED(ole)) OleUninitialize();
  return status;
}
