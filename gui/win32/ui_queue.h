// kvtgui::UiQueue on Win32: functions posted from any thread run on the GUI
// thread, in order, when its message loop (or any modal loop on it, such
// as a message box's) dispatches the wake-up message of a hidden window.
#ifndef KVT_GUI_WIN32_UI_QUEUE_H_
#define KVT_GUI_WIN32_UI_QUEUE_H_

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "ports.h"

namespace kvtwin {

class Win32UiQueue : public kvtgui::UiQueue {
 public:
  // Makes the hidden window on the calling thread, which becomes the GUI
  // thread.
  explicit Win32UiQueue(HINSTANCE instance);
  ~Win32UiQueue() override;
  Win32UiQueue(const Win32UiQueue&) = delete;
  Win32UiQueue& operator=(const Win32UiQueue&) = delete;

  void Post(std::function<void()> fn) override;
  // Runs what was posted until now; called by the window procedure.
  void Drain();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND hwnd_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  // One wake-up message in the queue at a time however many functions wait:
  // a thread's message queue holds a limited number of posted messages.
  bool wake_posted_ = false;
};

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_UI_QUEUE_H_
