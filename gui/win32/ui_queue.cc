/*
 * Lets code on any thread hand functions to the thread that made the queue's message-only window.
 * Post appends under a mutex and posts a wake message only when none is outstanding. Each wake
 * makes Drain run one function and post again while more wait, so functions run in the order
 * posted. wake_posted_ keeps at most one wake message in flight.
 */
#include "ui_queue.h"

#include <utility>

namespace kvtwin {

namespace {

constexpr const char* kQueueClass = "KVTUiQueue";
constexpr UINT kWakeMessage = WM_APP + 1;

}  // namespace

Win32UiQueue::Win32UiQueue(HINSTANCE instance) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kQueueClass;
  RegisterClassExA(&wc);
  hwnd_ =
      CreateWindowExA(0, kQueueClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  // Lets WindowProc find this queue from the window.
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32UiQueue::~Win32UiQueue() {
  if (hwnd_) {
    // Cleared first so any wake message handled during destruction finds no queue.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void Win32UiQueue::Post(std::function<void()> fn) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(fn));
    wake = !wake_posted_;
    wake_posted_ = true;
  }
  // Posted outside the lock; a Post that finds a wake already outstanding adds its function
  // without posting.
  if (wake) PostMessageA(hwnd_, kWakeMessage, 0, 0);
}

void Win32UiQueue::Drain() {
  std::function<void()> fn;
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty()) {
      wake_posted_ = false;
      return;
    }
    fn = std::move(pending_.front());
    pending_.pop_front();
    // One function per wake-up: should fn run a modal loop (a message box),
    // that loop goes on with the next ones, still in order.
    more = !pending_.empty();
    wake_posted_ = more;
  }
  // The next wake is posted before fn runs, so a modal loop inside fn still drains the rest.
  if (more) PostMessageA(hwnd_, kWakeMessage, 0, 0);
  fn();
}

LRESULT CALLBACK Win32UiQueue::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWakeMessage) {
    // A null pointer means the queue is gone, and the wake is ignored.
    if (auto* queue = reinterpret_cast<Win32UiQueue*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)))
      queue->Drain();
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace kvtwin
