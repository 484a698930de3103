// What the Win32 face does beyond passing calls on: the queue to the
// GUI thread, the names a drop carries and
// the shown texts' conversion from UTF-8.
// Run under Wine, without a display: the queue's window is a message-only
// one.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "main_window.h"
#include "ui_queue.h"
#include "wide_text.h"
#include "win32_dialogs.h"

namespace {

using namespace std::chrono_literals;

// Dispatches this thread's messages until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  MSG msg;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

TEST(Win32UiQueueTest, RunsWhatManyThreadsPostOnTheGuiThreadEachInOrder) {
  kvtwin::Win32UiQueue queue(GetModuleHandleA(nullptr));
  constexpr int kThreads = 4;
  constexpr int kEach = 5000;  // together beyond what a message queue holds
  const DWORD gui_thread = GetCurrentThreadId();
  std::map<int, std::vector<int>> seen;
  int ran = 0;
  bool elsewhere = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        queue.Post([&, t, i] {
          seen[t].push_back(i);
          ++ran;
          if (GetCurrentThreadId() != gui_thread) elsewhere = true;
        });
    });
  EXPECT_TRUE(PumpUntil([&] { return ran == kThreads * kEach; })) << ran << " ran";
  for (std::thread& p : posters) p.join();
  EXPECT_FALSE(elsewhere);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach)) << "thread " << t;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][static_cast<size_t>(i)], i) << "thread " << t;
  }
}

// A function that opens a modal loop (a message box does) does not hold
// back what was posted after it: that loop runs it.
TEST(Win32UiQueueTest, AModalLoopInsideAFunctionRunsTheNextOnes) {
  kvtwin::Win32UiQueue queue(GetModuleHandleA(nullptr));
  std::vector<char> order;
  bool second_ran_inside = false;
  queue.Post([&] {
    order.push_back('a');
    second_ran_inside = PumpUntil([&] { return order.size() >= 2; }, 5s);
    order.push_back('A');
  });
  queue.Post([&] { order.push_back('b'); });
  queue.Post([&] { order.push_back('c'); });
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 4; }));
  EXPECT_TRUE(second_ran_inside);
  EXPECT_EQ(std::string(order.begin(), order.end()), "abcA");
}

TEST(Win32UiQueueTest, WhatIsPostedWhileItRunsRunsAfter) {
  kvtwin::Win32UiQueue queue(GetModuleHandleA(nullptr));
  std::string order;
  queue.Post([&] {
    order += '1';
    queue.Post([&] { order += '3'; });
  });
  queue.Post([&] { order += '2'; });
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, "123");
}

TEST(WideTextTest, Utf8BecomesUtf16AndLinesEndInCrLf) {
  struct Case {
    const char* utf8;
    const wchar_t* wide;
    const wchar_t* lines;
  };
  const Case cases[] = {
      {"", L"", L""},
      {"caf\xC3\xA9", L"caf\u00e9", L"caf\u00e9"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", L"\u20ac \U0001F600", L"\u20ac \U0001F600"},
      {"a\nb\n", L"a\nb\n", L"a\r\nb\r\n"},
      {"\nfirst", L"\nfirst", L"\r\nfirst"},
      {"a\r\nb\n\n", L"a\r\nb\n\n", L"a\r\nb\r\n\r\n"},  // no CR doubled
      {"x\xFFy", L"x\ufffdy", L"x\ufffdy"},  // not UTF-8: the replacement character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(kvtwin::Widen(c.utf8), std::wstring(c.wide));
    EXPECT_EQ(kvtwin::WidenLines(c.utf8), std::wstring(c.lines));
  }
}

// A drop as the shell hands it over: a DROPFILES block, then the names,
// each ended by a NUL and the list by one more; 8-bit or wide characters.
template <class Char>
HDROP MakeDrop(const std::vector<std::basic_string<Char>>& names) {
  std::basic_string<Char> list;
  for (const auto& name : names) list.append(name).push_back(Char{});
  list.push_back(Char{});
  const size_t bytes = list.size() * sizeof(Char);
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = sizeof(Char) > 1;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), bytes);
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

TEST(DroppedFilesTest, EveryNameWholeAndInOrder) {
  using Names = std::vector<std::string>;
  const std::string deep = "C:\\" + std::string(300, 'd') + "\\" + std::string(200, 'n') + ".kvt";
  const Names cases[] = {
      {"C:\\data\\a.kvt"},
      {"C:\\data\\a.kvt", "D:\\with space\\b.kvt", "\\\\server\\share\\c"},
      {deep},  // longer than MAX_PATH
  };
  for (const Names& names : cases) {
    SCOPED_TRACE(names.size() == 1 ? names[0] : std::to_string(names.size()) + " names");
    HDROP ansi = MakeDrop(names);
    EXPECT_EQ(kvtwin::DroppedFiles(ansi), names);
    DragFinish(ansi);
    std::vector<std::wstring> wide;
    for (const std::string& n : names) wide.emplace_back(n.begin(), n.end());
    HDROP from_explorer = MakeDrop(wide);
    EXPECT_EQ(kvtwin::DroppedFiles(from_explorer), names);
    DragFinish(from_explorer);
  }
}

}  // namespace
