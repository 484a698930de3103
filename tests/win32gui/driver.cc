// Drives kvt.exe as a user would, from another process, through window
// messages only: the menu's and the tool bar's commands, text typed into the
// job dialog's edits, its buttons clicked (also by their Alt mnemonics and
// Escape), message boxes answered; it reads the windows' texts and the
// grid's cells back and checks what the jobs left on disk. A table checks
// first that each control and command reaches its handler in the form. Then
// it starts kvt.exe once more with an archive to open.
//
// Usage: driver.exe [--pose | --file-type] KVT_EXE SCRATCH_DIR LOG_FILE
// (--pose sets the windows up for scripts/screenshots-win32.sh instead;
// --file-type opens an archive through the .kvt file type that the installer
// registers and checks that the installed KVT_EXE lists it:
// tests/package/check_windows_installer.sh.)
// kvt.exe is copied into SCRATCH_DIR\app with a few files beside it, so that
// New (which archives the program's own directory) makes a known archive.
// The result goes to LOG_FILE (standard output does not reach the test when
// the driver runs on a Wine desktop of its own); the last line is
// "win32gui: N passed, M failed".
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "archive_writer.h"
#include "control_ids.h"
#include "job_form.h"
#include "kvtunit.h"
#include "layout.h"

namespace {

using namespace std::chrono_literals;

FILE* g_log = nullptr;
int g_passed = 0;
int g_failed = 0;

void Say(const char* format, ...) {
  FILE* out = g_log ? g_log : stdout;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fputc('\n', out);
  std::fflush(out);
}

bool Check(bool ok, const std::string& what, int line) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    Say("driver.cc:%d: check failed: %s", line, what.c_str());
  }
  return ok;
}
#define CHECK(cond) Check((cond), #cond, __LINE__)
#define CHECK_EQ(actual, expected)                                                         \
  [&] {                                                                                    \
    const auto a_ = (actual);                                                              \
    const auto e_ = (expected);                                                            \
    std::ostringstream what_;                                                              \
    what_ << #actual << " == " << #expected << " (got \"" << a_ << "\", expected \"" << e_ \
          << "\")";                                                                        \
    return Check(a_ == e_, what_.str(), __LINE__);                                         \
  }()

// A step that cannot go on ends the run; the process is stopped anyway.
struct Abort {
  std::string what;
};
#define REQUIRE(cond)                                        \
  do {                                                       \
    if (!Check((cond), #cond, __LINE__)) throw Abort{#cond}; \
  } while (0)

// Waits for pred, up to timeout; true when it held.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 30s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string ClassOf(HWND hwnd) {
  char name[256] = "";
  GetClassNameA(hwnd, name, sizeof(name));
  return name;
}

// A window's text, through WM_GETTEXT, which Windows carries across
// processes; "<hung>" when the window does not answer. The buffer is not
// sized by WM_GETTEXTLENGTH: the text may change between the two.
std::string TextOf(HWND hwnd) {
  std::vector<char> buffer(65536, '\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                           SMTO_ABORTIFHUNG, 5000, &got))
    return "<hung>";
  return std::string(buffer.data());
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(hwnd, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}

// The top-level windows of one process.
struct WindowSearch {
  DWORD pid;
  const char* window_class;
  std::vector<HWND> found;
};

BOOL CALLBACK AddIfOfProcess(HWND hwnd, LPARAM data) {
  auto* s = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner == s->pid && ClassOf(hwnd) == s->window_class) s->found.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> WindowsOf(DWORD pid, const char* window_class) {
  WindowSearch search{pid, window_class, {}};
  EnumWindows(AddIfOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A visible message box of the process, by its title.
HWND FindMessageBox(DWORD pid, const std::string& title) {
  for (HWND box : WindowsOf(pid, "#32770"))
    if (IsWindowVisible(box) && TextOf(box) == title) return box;
  return nullptr;
}

// The message box's text: the longest of its static controls'.
std::string MessageBoxText(HWND box) {
  std::string text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) != "Static") continue;
    std::string t = TextOf(child);
    if (t.size() > text.size()) text = t;
  }
  return text;
}

// Memory in kvt's process for the list view's and the header's messages,
// which carry pointers that Windows does not carry across processes.
class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, size_t size) : process_(process), size_(size) {
    base_ = static_cast<char*>(
        VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~RemoteBuffer() {
    if (base_) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  bool ok() const { return base_ != nullptr; }
  char* at(size_t offset) const { return base_ + offset; }
  bool Write(size_t offset, const void* data, size_t n) const {
    SIZE_T written = 0;
    return WriteProcessMemory(process_, base_ + offset, data, n, &written) && written == n;
  }
  bool Read(size_t offset, void* data, size_t n) const {
    SIZE_T read = 0;
    return ReadProcessMemory(process_, base_ + offset, data, n, &read) && read == n;
  }
  std::string ReadString(size_t offset, size_t max) const {
    std::vector<char> buffer(max + 1, '\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process_, base_ + offset, buffer.data(), max, &read))
      return "<unreadable>";
    return std::string(buffer.data());
  }

 private:
  HANDLE process_;
  size_t size_;
  char* base_ = nullptr;
};

constexpr size_t kTextOffset = 256;
constexpr size_t kTextMax = 1024;

std::string CellText(const RemoteBuffer& remote, HWND grid, int item, int column) {
  LVITEMA lv{};
  lv.iSubItem = column;
  lv.pszText = remote.at(kTextOffset);
  lv.cchTextMax = kTextMax;
  const char nothing = '\0';
  remote.Write(kTextOffset, &nothing, 1);
  if (!remote.Write(0, &lv, sizeof(lv))) return "<unwritable>";
  Send(grid, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(remote.at(0)));
  return remote.ReadString(kTextOffset, kTextMax);
}

std::wstring CellTextW(const RemoteBuffer& remote, HWND grid, int item, int column) {
  LVITEMW lv{};
  lv.iSubItem = column;
  lv.pszText = reinterpret_cast<wchar_t*>(remote.at(kTextOffset));
  lv.cchTextMax = kTextMax / sizeof(wchar_t);
  const wchar_t nothing = L'\0';
  remote.Write(kTextOffset, &nothing, sizeof(nothing));
  if (!remote.Write(0, &lv, sizeof(lv))) return L"<unwritable>";
  Send(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(remote.at(0)));
  std::wstring text(kTextMax / sizeof(wchar_t), L'\0');
  if (!remote.Read(kTextOffset, text.data(), kTextMax - sizeof(wchar_t))) return L"<unreadable>";
  return text.c_str();
}

// A list view item's or a header item's rectangle, in its control's client
// coordinates; empty when the control would not tell.
RECT ItemRect(const RemoteBuffer& remote, HWND control, UINT message, int item) {
  RECT r{};
  r.left = LVIR_BOUNDS;
  if (!remote.Write(0, &r, sizeof(r))) return RECT{};
  if (!Send(control, message, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(remote.at(0))))
    return RECT{};
  remote.Read(0, &r, sizeof(r));
  return r;
}

std::string HeaderText(const RemoteBuffer& remote, HWND header, int column) {
  HDITEMA hd{};
  hd.mask = HDI_TEXT;
  hd.pszText = remote.at(kTextOffset);
  hd.cchTextMax = kTextMax;
  if (!remote.Write(0, &hd, sizeof(hd))) return "<unwritable>";
  Send(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(remote.at(0)));
  return remote.ReadString(kTextOffset, kTextMax);
}

// --- files -----------------------------------------------------------------

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing " + path + ">";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed + i / 251) & 0xFF);
  return s;
}

// Every file below dir: (directory relative to dir, "" at the top; name; size).
using FileRow = std::tuple<std::string, std::string, uint64_t>;
void Walk(const std::string& dir, const std::string& relative, std::multiset<FileRow>& out) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Walk(dir + "\\" + name, relative + "/" + name, out);
    else
      out.insert({relative, name, (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow});
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

// An archive's members, through the engine's C interface.
std::vector<TListItem> g_listed;
int32_t KVT_CALL Collect(const TArchiveHeader*, const TListItem* item) {
  if (item) g_listed.push_back(*item);
  return 0;
}
std::vector<TListItem> ListArchive(const std::string& archive, int32_t* result) {
  g_listed.clear();
  *result = ListKVT(archive.c_str(), Collect);
  return g_listed;
}

std::string Field(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// The member's directory as the archive holds it: "\" at the top, "/a/b" below.
std::string ArchiveDir(const std::string& relative) { return relative.empty() ? "\\" : relative; }

// --- the session -----------------------------------------------------------

struct Kvt {
  PROCESS_INFORMATION pi{};
  HWND main = nullptr;
  HWND job = nullptr;
  HWND Item(int id) const { return GetDlgItem(job, id); }
};

void PostCommand(HWND window, int id) { PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// A click as the mouse makes it; posted, since what it starts may open a
// modal loop (the job dialog, a message box).
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// Alt and a letter, as the dialog manager sees it in the focused control.
void AltKey(HWND focus, char letter) {
  PostMessageA(focus, WM_SYSCHAR, static_cast<WPARAM>(letter), 1 | (1 << 29));
}

void Key(HWND focus, WPARAM key) {
  PostMessageA(focus, WM_KEYDOWN, key, 1);
  PostMessageA(focus, WM_KEYUP, key, static_cast<LPARAM>(1 | (3u << 30)));
}
void Escape(HWND focus) { Key(focus, VK_ESCAPE); }

HWND FocusOf(const Kvt& k) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  return GetGUIThreadInfo(k.pi.dwThreadId, &info) ? info.hwndFocus : nullptr;
}

// A pixel of a window of kvt's, as the screen shows it: another process's
// window DC cannot be read, the screen's can.
COLORREF ScreenPixel(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
  HGDIOBJ old = SelectObject(memory, bitmap);
  COLORREF pixel = CLR_INVALID;
  if (BitBlt(memory, 0, 0, 1, 1, screen, p.x, p.y, SRCCOPY)) pixel = GetPixel(memory, 0, 0);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixel;
}

// A line of pixels, x0 to x1 (excluded) at y, as the screen shows it.
std::vector<COLORREF> ScreenLine(HWND window, int x0, int x1, int y) {
  POINT p{x0, y};
  ClientToScreen(window, &p);
  const int width = std::max(0, x1 - x0);
  std::vector<COLORREF> pixels;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1, width), 1);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (BitBlt(memory, 0, 0, width, 1, screen, p.x, p.y, SRCCOPY))
    for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(memory, x, 0));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

RECT ClientPlace(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool WaitShown(const Kvt& k) {
  return WaitFor([&] { return IsWindowVisible(k.job) != FALSE; });
}
bool WaitHidden(const Kvt& k) {
  return WaitFor([&] { return !IsWindowVisible(k.job); });
}

// Waits for the job to end: the status line then starts with a count.
std::string WaitForOutcome(const Kvt& k) {
  std::string status;
  WaitFor(
      [&] {
        status = TextOf(k.Item(kvtwin::kIdStatus));
        return !status.empty() && status[0] >= '0' && status[0] <= '9';
      },
      60s);
  return status;
}

void CheckMainWindow(const Kvt& k) {
  Say("-- the main window");
  CHECK_EQ(TextOf(k.main), std::string(KVTTitle()) + ' ' + KVTVersion() + ' ' + KVTAuthor());
  RECT outer{};
  GetWindowRect(k.main, &outer);
  CHECK_EQ(outer.right - outer.left, kvtgui::kMainWidth);
  CHECK_EQ(outer.bottom - outer.top, kvtgui::kMainHeight);
  const int commands[] = {kvtwin::kCmdNew, kvtwin::kCmdOpen, kvtwin::kCmdExtract, kvtwin::kCmdExit};
  for (int i = 0; i < 4; ++i) {
    const kvtgui::ToolButtonPlace& place = kvtgui::kToolButtons[i];
    HWND button = GetDlgItem(k.main, commands[i]);
    if (!CHECK(button != nullptr)) continue;
    CHECK_EQ(TextOf(button), std::string(place.caption));
    const RECT r = ClientPlace(k.main, button);
    CHECK_EQ(r.left, place.place.left);
    CHECK_EQ(r.top, place.place.top);
    CHECK_EQ(r.right - r.left, place.place.width);
    CHECK_EQ(r.bottom - r.top, place.place.height);
  }
}

void CheckAbout(const Kvt& k) {
  Say("-- Help > About");
  PostCommand(k.main, kvtwin::kCmdAbout);
  HWND box = nullptr;
  REQUIRE(WaitFor([&] { return (box = FindMessageBox(k.pi.dwProcessId, "kvt")) != nullptr; }));
  const std::string text = MessageBoxText(box);
  CHECK(text.find(std::string(KVTTitle()) + ' ' + KVTVersion()) == 0);
  CHECK(text.find("A super tool for manipulating KVT files.") != std::string::npos);
  CHECK(GetDlgItem(box, IDNO) == nullptr);
  Click(GetDlgItem(box, IDOK));
  CHECK(WaitFor([&] { return !IsWindow(box); }));
}

// A visible dialog of kvt's owned by owner, other than a message box: the
// open-file and folder dialogs.
HWND FindOwnedDialog(DWORD pid, HWND owner) {
  for (HWND w : WindowsOf(pid, "#32770"))
    if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == owner && TextOf(w) != "kvt") return w;
  return nullptr;
}

// Whether a window or any window inside it shows text.
struct TextSearch {
  const std::string* text;
  bool found;
};

BOOL CALLBACK StopAtText(HWND child, LPARAM data) {
  auto* s = reinterpret_cast<TextSearch*>(data);
  if (TextOf(child) == *s->text) s->found = true;
  return !s->found;
}

bool ShowsText(HWND window, const std::string& text) {
  TextSearch search{&text, TextOf(window) == text};
  if (!search.found) EnumChildWindows(window, StopAtText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A click on an edit gives it the focus, as the mouse would.
void FocusByClick(const Kvt& k, HWND control) {
  PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  CHECK(WaitFor([&] { return FocusOf(k) == control; }, 5s));
}

// The wiring, one row per control or event: the form's handler it must
// reach, seen by what that handler makes the face do (the rules themselves
// are tests/form's). Each row starts in Extract's dialog with Edit2 empty,
// so that Start is refused with a status line instead of running a job.
void Wiring(const Kvt& k) {
  Say("-- the job dialog's controls reach their handlers");
  struct Wire {
    const char* control;  // or event
    const char* handler;  // of kvtgui::JobForm, and the call it makes
    std::function<void()> act;
    std::function<bool()> seen;
  };
  const DWORD pid = k.pi.dwProcessId;
  auto item = [&](int id) { return k.Item(id); };
  const std::string refused = "Nothing extracted: choose a destination directory first.";
  auto status_is = [&](const std::string& text) {
    return [&, text] { return TextOf(item(kvtwin::kIdStatus)) == text; };
  };
  auto hidden = [&] { return !IsWindowVisible(k.job); };
  const Wire wires[] = {
      {"Button1", "Button1Click -> Dialogs::OpenFile(kOpenFilter)",
       [&] { Click(item(kvtwin::kIdButton1)); },
       [&] {
         // The filter reached the dialog: its first file type is selected.
         HWND dialog = FindOwnedDialog(pid, k.job);
         return dialog && ShowsText(dialog, "KVT files");
       }},
      {"Button2", "Button2Click -> Dialogs::SelectDirectory(\"Output directory\")",
       [&] { Click(item(kvtwin::kIdButton2)); },
       [&] {
         HWND dialog = FindOwnedDialog(pid, k.job);
         return dialog && ShowsText(dialog, "Output directory");
       }},
      {"Button3", "Button3Click -> SetStatus", [&] { Click(item(kvtwin::kIdButton3)); },
       status_is(refused)},
      {"Alt+S", "Button3Click -> SetStatus",
       [&] { AltKey(item(kvtwin::kIdEdit1), 's'); }, status_is(refused)},
      {"Enter in Edit1", "EnterPressed -> SetStatus",
       [&] {
         FocusByClick(k, item(kvtwin::kIdEdit1));
         Key(item(kvtwin::kIdEdit1), VK_RETURN);
       },
       status_is(refused)},
      {"Enter in Edit2", "EnterPressed -> SetStatus",
       [&] {
         FocusByClick(k, item(kvtwin::kIdEdit2));
         Key(item(kvtwin::kIdEdit2), VK_RETURN);
       },
       status_is(refused)},
      {"Button5", "Button5Click -> ClearRows, SetStatus",
       [&] {
         Send(item(kvtwin::kIdStatus), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a line to clear"));
         Click(item(kvtwin::kIdButton5));
       },
       [&] { return status_is("")() && IsWindowVisible(k.job); }},
      {"Button4", "Button4Click -> CloseWindow", [&] { Click(item(kvtwin::kIdButton4)); }, hidden},
      {"Alt+C", "Button4Click -> CloseWindow", [&] { AltKey(item(kvtwin::kIdEdit1), 'c'); },
       hidden},
      {"Escape", "EscapePressed -> CloseWindow", [&] { Escape(item(kvtwin::kIdEdit1)); }, hidden},
      {"close control", "CloseRequested -> CloseWindow",
       [&] { PostMessageA(k.job, WM_SYSCOMMAND, SC_CLOSE, 0); }, hidden},
  };
  for (const Wire& wire : wires) {
    if (!IsWindowVisible(k.job)) {
      PostCommand(k.main, kvtwin::kCmdExtract);
      REQUIRE(WaitShown(k));
    }
    Send(item(kvtwin::kIdEdit2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    Send(item(kvtwin::kIdStatus), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    wire.act();
    if (!CHECK(WaitFor(wire.seen, 10s)))
      Say("   %s did not reach %s", wire.control, wire.handler);
    // A file or folder dialog is cancelled; the job dialog is the user's again.
    if (HWND dialog = FindOwnedDialog(pid, k.job)) {
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      CHECK(WaitFor([&] { return FindOwnedDialog(pid, k.job) == nullptr; }, 10s));
      CHECK(WaitFor([&] { return IsWindowEnabled(k.job) != FALSE; }, 5s));
    }
  }
  REQUIRE(WaitHidden(k));

  Say("-- the main window's commands reach their handlers");
  struct Command {
    const char* control;
    std::function<void()> act;
    const char* label1;  // what the handler's Prepare puts there
  };
  auto menu = [&](int id) { return [&, id] { PostCommand(k.main, id); }; };
  auto button = [&](int id) { return [&, id] { Click(GetDlgItem(k.main, id)); }; };
  const Command commands[] = {
      {"File > New", menu(kvtwin::kCmdNew), "Create a new KVT archive "},
      {"New button", button(kvtwin::kCmdNew), "Create a new KVT archive "},
      {"File > Open", menu(kvtwin::kCmdOpen), "Open (and list contents of) KVT    "},
      {"Open button", button(kvtwin::kCmdOpen), "Open (and list contents of) KVT    "},
      {"File > Extract", menu(kvtwin::kCmdExtract), "Extract files from KVT    "},
      {"Extract button", button(kvtwin::kCmdExtract), "Extract files from KVT    "},
  };
  for (const Command& command : commands) {
    command.act();
    if (!CHECK(WaitShown(k))) {
      Say("   %s showed no job dialog", command.control);
      continue;
    }
    if (!CHECK_EQ(TextOf(item(kvtwin::kIdLabel1)), std::string(command.label1)))
      Say("   %s", command.control);
    PostMessageA(k.job, WM_SYSCOMMAND, SC_CLOSE, 0);
    REQUIRE(WaitHidden(k));
  }
}

void CheckGridHeader(const Kvt& k, const RemoteBuffer& remote) {
  HWND grid = k.Item(kvtwin::kIdGrid);
  CHECK_EQ(ClassOf(grid), std::string("SysListView32"));
  CHECK_EQ(static_cast<int>(Send(grid, LVM_GETITEMCOUNT, 0, 0)), 499);
  HWND header = reinterpret_cast<HWND>(Send(grid, LVM_GETHEADER, 0, 0));
  REQUIRE(header != nullptr);
  CHECK_EQ(static_cast<int>(Send(header, HDM_GETITEMCOUNT, 0, 0)), kvtgui::kColumns);
  for (int c = 0; c < kvtgui::kColumns; ++c) {
    CHECK_EQ(HeaderText(remote, header, c), std::string(kvtgui::kHeaders[c]));
    CHECK_EQ(static_cast<int>(Send(grid, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0)),
             kvtgui::kColumnWidths[c]);
  }
  // The grid follows the window: 8, 128, and 20 and 150 less than the client area.
  RECT client{};
  GetClientRect(k.job, &client);
  const RECT r = ClientPlace(k.job, grid);
  CHECK_EQ(r.left, 8);
  CHECK_EQ(r.top, 128);
  CHECK_EQ(r.right - r.left, client.right - 20);
  CHECK_EQ(r.bottom - r.top, client.bottom - 150);
}

struct Sample {
  std::string dir;      // the scratch directory
  std::string app;      // where kvt.exe runs
  std::string archive;  // made by the engine from src
  std::string src;
  std::vector<TListItem> members;
};

// The sample's rows: each member in the row of its number, with its first
// columns (an extraction shows four: name, directory, size, number; a
// listing six, with the start and end offsets).
void CheckRows(const RemoteBuffer& remote, HWND grid, const Sample& s, int columns) {
  for (const TListItem& m : s.members) {
    const int item = static_cast<int>(m.FileNumber) - 1;
    const std::string expected[] = {Field(m.FileName, sizeof(m.FileName)),
                                    Field(m.Destination, sizeof(m.Destination)),
                                    std::to_string(m.FileSize), std::to_string(m.FileNumber),
                                    std::to_string(m.StartOffset), std::to_string(m.EndOffset)};
    for (int column = 0; column < columns; ++column)
      CHECK_EQ(CellText(remote, grid, item, column), expected[column]);
  }
}

void Extract(const Kvt& k, const RemoteBuffer& remote, const Sample& s) {
  Say("-- File > Extract, the archive typed in, Start clicked");
  PostCommand(k.main, kvtwin::kCmdExtract);
  REQUIRE(WaitShown(k));
  CHECK(!IsWindowEnabled(k.main));  // modal
  CHECK(IsZoomed(k.job));
  CHECK(WaitFor([&] { return FocusOf(k) == k.Item(kvtwin::kIdEdit1); }, 5s));
  // Tab goes from Edit1 to Edit2, then to the buttons.
  Key(k.Item(kvtwin::kIdEdit1), VK_TAB);
  CHECK(WaitFor([&] { return FocusOf(k) == k.Item(kvtwin::kIdEdit2); }, 5s));
  Key(k.Item(kvtwin::kIdEdit2), VK_TAB);
  CHECK(WaitFor([&] { return FocusOf(k) == k.Item(kvtwin::kIdButton1); }, 5s));
  CHECK_EQ(TextOf(k.Item(kvtwin::kIdLabel1)), std::string("Extract files from KVT    "));
  CHECK_EQ(TextOf(k.Item(kvtwin::kIdEdit2)), s.app + "\\tmp");
  CHECK(IsWindowVisible(k.Item(kvtwin::kIdEdit2)));
  CheckGridHeader(k, remote);

  Send(k.Item(kvtwin::kIdEdit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.archive.c_str()));
  Click(k.Item(kvtwin::kIdButton3));
  std::string status = WaitForOutcome(k);
  // tmp is not there yet: it is made, and /docs below it for member 1.
  CHECK_EQ(status, std::to_string(s.members.size()) + " file(s) extracted.");
  CHECK(!IsWindowEnabled(k.Item(kvtwin::kIdDetails)));
  CHECK(IsWindowEnabled(k.Item(kvtwin::kIdButton3)));

  HWND grid = k.Item(kvtwin::kIdGrid);
  CheckRows(remote, grid, s, 4);
  uint64_t total = 0;
  for (const TListItem& m : s.members) total += m.FileSize;
  CHECK_EQ(CellText(remote, grid, static_cast<int>(s.members.size()), 0), std::string());
  HWND bar = k.Item(kvtwin::kIdProgress);
  CHECK_EQ(static_cast<int>(Send(bar, PBM_GETPOS, 0, 0)), 1000);
  CHECK_EQ(total, uint64_t{70318});
  CHECK_EQ(TextOf(bar), std::string("69 KiB of 69 KiB"));

  // What the job wrote: each member beside the program, in tmp.
  for (const char* rel : {"one.txt", "two.bin", "docs\\three.txt"})
    CHECK_EQ(ReadFile(s.app + "\\tmp\\" + rel), ReadFile(s.src + "\\" + rel));

  Say("-- Close clicked");
  Click(k.Item(kvtwin::kIdButton4));
  REQUIRE(WaitHidden(k));
  CHECK(WaitFor([&] { return IsWindowEnabled(k.main) != FALSE; }, 5s));
  // Closing cleared the grid.
  CHECK_EQ(CellText(remote, grid, 0, 0), std::string());
}

void OpenAndList(const Kvt& k, const RemoteBuffer& remote, const Sample& s) {
  Say("-- the tool bar's Open, the archive typed in, Alt+S");
  Click(GetDlgItem(k.main, kvtwin::kCmdOpen));
  REQUIRE(WaitShown(k));
  CHECK(!IsWindowVisible(k.Item(kvtwin::kIdEdit2)));
  CHECK(!IsWindowVisible(k.Item(kvtwin::kIdLabel2)));
  CHECK(!IsWindowVisible(k.Item(kvtwin::kIdButton2)));
  HWND edit1 = k.Item(kvtwin::kIdEdit1);
  CHECK(WaitFor([&] { return FocusOf(k) == edit1; }, 5s));
  Send(edit1, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.archive.c_str()));
  AltKey(edit1, 's');
  CHECK_EQ(WaitForOutcome(k), std::to_string(s.members.size()) + " member(s) listed.");
  HWND grid = k.Item(kvtwin::kIdGrid);
  CheckRows(remote, grid, s, 6);
  HWND bar = k.Item(kvtwin::kIdProgress);
  CHECK_EQ(TextOf(bar), std::to_string(s.members.size()) + " of " +
                            std::to_string(s.members.size()) + " members");

  Say("-- the main window refuses to close while the dialog is shown");
  PostMessageA(k.main, WM_CLOSE, 0, 0);
  std::this_thread::sleep_for(500ms);
  CHECK(IsWindow(k.main));
  CHECK(IsWindowVisible(k.job));

  Say("-- Escape closes the dialog");
  Escape(FocusOf(k) ? FocusOf(k) : edit1);
  REQUIRE(WaitHidden(k));
}

void New(const Kvt& k, const RemoteBuffer& remote, const Sample& s) {
  Say("-- File > New over an existing project1.kvt, Start, Yes to the question, Alt+C");
  const std::string project = s.app + "\\project1.kvt";
  REQUIRE(WriteFile(project, "an older archive"));
  // What New archives: the program's directory, as it is now.
  std::multiset<FileRow> expected;
  Walk(s.app, "", expected);
  expected.erase(FileRow{"", "project1.kvt", 16});

  PostCommand(k.main, kvtwin::kCmdNew);
  REQUIRE(WaitShown(k));
  CHECK_EQ(TextOf(k.Item(kvtwin::kIdEdit1)), project);
  CHECK_EQ(TextOf(k.Item(kvtwin::kIdEdit2)), s.app + "\\*.*");
  CHECK(IsWindowVisible(k.Item(kvtwin::kIdEdit2)));
  Click(k.Item(kvtwin::kIdButton3));
  HWND box = nullptr;
  REQUIRE(WaitFor([&] { return (box = FindMessageBox(k.pi.dwProcessId, "kvt")) != nullptr; }));
  CHECK_EQ(MessageBoxText(box), "Overwrite existing file " + project + "?");
  CHECK(GetDlgItem(box, IDCANCEL) != nullptr);
  Click(GetDlgItem(box, IDYES));
  const std::string status = WaitForOutcome(k);
  CHECK_EQ(status, std::to_string(expected.size()) + " file(s) archived.");

  int32_t result = 0;
  const std::vector<TListItem> members = ListArchive(project, &result);
  CHECK_EQ(result, static_cast<int32_t>(expected.size()));
  std::multiset<FileRow> archived;
  for (const TListItem& m : members)
    archived.insert({Field(m.Destination, sizeof(m.Destination)),
                     Field(m.FileName, sizeof(m.FileName)), m.FileSize});
  std::multiset<FileRow> wanted;
  for (const auto& [dir, name, size] : expected) wanted.insert({ArchiveDir(dir), name, size});
  CHECK(archived == wanted);
  for (const auto& [dir, name, size] : archived)
    if (!wanted.count({dir, name, size}))
      Say("   archived, not expected: %s %s %llu", dir.c_str(), name.c_str(),
          static_cast<unsigned long long>(size));
  for (const auto& [dir, name, size] : wanted)
    if (!archived.count({dir, name, size}))
      Say("   expected, not archived: %s %s %llu", dir.c_str(), name.c_str(),
          static_cast<unsigned long long>(size));
  CHECK(ReadFile(project) != "an older archive");

  // The grid shows the members the job reported, by number.
  HWND grid = k.Item(kvtwin::kIdGrid);
  for (const TListItem& m : members) {
    const int item = static_cast<int>(m.FileNumber) - 1;
    CHECK_EQ(CellText(remote, grid, item, 0), Field(m.FileName, sizeof(m.FileName)));
    CHECK_EQ(CellText(remote, grid, item, 2), std::to_string(m.FileSize));
  }

  HWND edit1 = k.Item(kvtwin::kIdEdit1);
  CHECK(WaitFor([&] { return IsWindowEnabled(edit1) != FALSE; }, 5s));
  AltKey(FocusOf(k) ? FocusOf(k) : edit1, 'c');
  REQUIRE(WaitHidden(k));
}

// Archives the engine would not write: 2048 members that extraction must
// refuse ("..\x0001" holds a separator), one named in UTF-8, and a large
// first member that keeps an extraction busy for a while.
struct RawArchives {
  std::string hostile;
  std::string utf8;
  std::string large;
};

constexpr uint32_t kLargeMember = 200u << 20;

RawArchives MakeRawArchives(const Sample& s) {
  RawArchives raw{s.dir + "\\hostile.kvt", s.dir + "\\utf8.kvt", s.dir + "\\large.kvt"};
  std::vector<kvttest::RawMember> hostile;
  for (int i = 1; i <= 2048; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "..\\x%04d", i);
    hostile.push_back({name, 1});
  }
  REQUIRE(kvttest::WriteRawArchive(raw.hostile, hostile));
  REQUIRE(kvttest::WriteRawArchive(raw.utf8, {{"caf\xC3\xA9", 4}}));
  REQUIRE(kvttest::WriteRawArchive(raw.large, {{"large.bin", kLargeMember}, {"after.txt", 5}}));
  return raw;
}

// The status line once the job has ended and the inputs are back.
std::string WaitForJobEnd(const Kvt& k) {
  std::string status;
  WaitFor(
      [&] {
        status = TextOf(k.Item(kvtwin::kIdStatus));
        return IsWindowEnabled(k.Item(kvtwin::kIdButton3)) && !status.empty() &&
               status.find("...") != status.size() - 3;
      },
      60s);
  return status;
}

void EnterAndFocus(const Kvt& k, const RemoteBuffer& remote, const RawArchives& raw) {
  Say("-- File > Open, an archive with a UTF-8 name typed in, Enter in Edit1");
  PostCommand(k.main, kvtwin::kCmdOpen);
  REQUIRE(WaitShown(k));
  HWND edit1 = k.Item(kvtwin::kIdEdit1);
  CHECK(WaitFor([&] { return FocusOf(k) == edit1; }, 5s));
  Send(edit1, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(raw.utf8.c_str()));
  Key(edit1, VK_RETURN);
  CHECK_EQ(WaitForOutcome(k), std::string("1 member(s) listed."));
  HWND grid = k.Item(kvtwin::kIdGrid);
  const std::wstring name = CellTextW(remote, grid, 0, 0);
  CHECK(name == L"caf\u00e9");
  if (name != L"caf\u00e9") Say("   cell 1: %u characters", static_cast<unsigned>(name.size()));
  CHECK(WaitFor([&] { return FocusOf(k) == edit1; }, 5s));

  Say("-- Clear, then Alt+S: after the job the focus is in Edit1");
  Click(k.Item(kvtwin::kIdButton5));
  CHECK(WaitFor([&] { return TextOf(k.Item(kvtwin::kIdStatus)).empty(); }, 5s));
  AltKey(edit1, 's');
  CHECK_EQ(WaitForOutcome(k), std::string("1 member(s) listed."));
  CHECK(WaitFor([&] { return FocusOf(k) == edit1; }, 5s));
}

// Rows take a new height when a row's lower edge is dragged; all of them,
// and never lower than the font's.
void ResizeRows(const Kvt& k, const RemoteBuffer& remote) {
  Say("-- a row's lower edge dragged down, then up beyond its top");
  HWND grid = k.Item(kvtwin::kIdGrid);
  auto height = [&](int item) {
    const RECT r = ItemRect(remote, grid, LVM_GETITEMRECT, item);
    return static_cast<int>(r.bottom - r.top);
  };
  const RECT first = ItemRect(remote, grid, LVM_GETITEMRECT, 0);
  const int before = static_cast<int>(first.bottom - first.top);
  REQUIRE(before > 0);
  const int x = 40;
  auto drag = [&](int from, int to) {
    PostMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, from));
    PostMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, (from + to) / 2));
    PostMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(x, to));
  };
  // Taken 1 pixel above the edge, let go 20 below it.
  drag(first.bottom - 1, first.bottom + 19);
  CHECK(WaitFor([&] { return height(0) == before + 19; }, 5s));
  CHECK_EQ(height(0), before + 19);
  CHECK_EQ(height(7), before + 19);
  CHECK_EQ(static_cast<int>(Send(grid, LVM_GETSELECTEDCOUNT, 0, 0)), 0);
  // A click in the middle of a row is no drag.
  const int now = height(0);
  PostMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, first.top + now / 2));
  PostMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(x, first.top + now / 2 + 30));
  CHECK(WaitFor([&] { return Send(grid, LVM_GETSELECTEDCOUNT, 0, 0) == 1; }, 5s));
  CHECK_EQ(height(0), now);
  drag(first.top + now - 1, first.top + 2);
  CHECK(WaitFor([&] { return height(0) == before; }, 5s));
  CHECK_EQ(height(3), before);
}

// The header's cells have lines around them, in the columns' line colour.
void HeaderLines(const Kvt& k, const RemoteBuffer& remote) {
  Say("-- lines around the header's cells");
  HWND grid = k.Item(kvtwin::kIdGrid);
  HWND header = reinterpret_cast<HWND>(Send(grid, LVM_GETHEADER, 0, 0));
  REQUIRE(header != nullptr);
  const RECT cell = ItemRect(remote, header, HDM_GETITEMRECT, 1);
  REQUIRE(cell.right > cell.left + 4 && cell.bottom > cell.top + 4);
  InvalidateRect(header, nullptr, TRUE);
  std::this_thread::sleep_for(500ms);  // repainted
  const COLORREF line = GetSysColor(COLOR_BTNSHADOW);
  const int mid_x = (cell.left + cell.right) / 2, mid_y = (cell.top + cell.bottom) / 2;
  CHECK_EQ(ScreenPixel(header, mid_x, cell.top), line);
  CHECK_EQ(ScreenPixel(header, mid_x, cell.bottom - 1), line);
  CHECK_EQ(ScreenPixel(header, cell.right - 1, mid_y), line);
  CHECK_EQ(ScreenPixel(header, cell.left - 1, mid_y), line);  // the cell before's right line
  // Not the whole cell: its inside is the header's face.
  CHECK(ScreenPixel(header, cell.left + 3, cell.top + 3) != line);
}

// A row left from an earlier job is drawn in grey even when selected; a
// row of this job shows the selection's colour.
void DimmedRowSelected(const Kvt& k, const RemoteBuffer& remote, const Sample& s,
                       const RawArchives& raw) {
  Say("-- three members listed, then one: rows 2 and 3 dimmed, row 2 clicked");
  HWND edit1 = k.Item(kvtwin::kIdEdit1), grid = k.Item(kvtwin::kIdGrid);
  Click(k.Item(kvtwin::kIdButton5));  // Clear
  CHECK(WaitFor([&] { return TextOf(k.Item(kvtwin::kIdStatus)).empty(); }, 5s));
  const std::pair<const std::string*, std::string> jobs[] = {
      {&s.archive, "3 member(s) listed."}, {&raw.utf8, "1 member(s) listed. This job wrote 1 row(s); the 2 dimmed"}};
  for (const auto& [archive, outcome] : jobs) {
    Send(edit1, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(archive->c_str()));
    AltKey(FocusOf(k) ? FocusOf(k) : edit1, 's');
    std::string status;
    CHECK(WaitFor([&] { return (status = TextOf(k.Item(kvtwin::kIdStatus))).rfind(outcome, 0) == 0; },
                  30s));
    if (status.rfind(outcome, 0) != 0) Say("   status: %s", status.c_str());
  }
  CHECK_EQ(CellText(remote, grid, 2, 0), std::string("two.bin"));  // left, dimmed
  auto click_row = [&](int item) {
    const RECT r = ItemRect(remote, grid, LVM_GETITEMRECT, item);
    const LPARAM at = MAKELPARAM(40, (r.top + r.bottom) / 2);
    PostMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(grid, WM_LBUTTONUP, 0, at);
    CHECK(WaitFor([&] { return Send(grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                    LVNI_SELECTED) == item; }, 5s));
    std::this_thread::sleep_for(300ms);  // repainted
    return ScreenLine(grid, r.left + 2, std::min<LONG>(r.right, 700), (r.top + r.bottom) / 2);
  };
  auto count = [](const std::vector<COLORREF>& line, int colour_index) {
    return std::count(line.begin(), line.end(), GetSysColor(colour_index));
  };
  const std::vector<COLORREF> dimmed = click_row(1);
  REQUIRE(!dimmed.empty());
  CHECK(FocusOf(k) == grid);
  CHECK_EQ(count(dimmed, COLOR_HIGHLIGHT), 0);
  CHECK(count(dimmed, COLOR_GRAYTEXT) > 0);
  const std::vector<COLORREF> plain = click_row(0);
  CHECK(count(plain, COLOR_HIGHLIGHT) > 0);
}

void StopWithEscape(const Kvt& k, const Sample& s, const RawArchives& raw) {
  Say("-- File > Extract of a 200 MiB member and one more, Escape while the first is written");
  PostCommand(k.main, kvtwin::kCmdExtract);
  REQUIRE(WaitShown(k));
  const std::string target = s.dir + "\\stopped";
  HWND edit1 = k.Item(kvtwin::kIdEdit1), button4 = k.Item(kvtwin::kIdButton4);
  Send(edit1, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(raw.large.c_str()));
  Send(k.Item(kvtwin::kIdEdit2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
  Click(k.Item(kvtwin::kIdButton3));
  REQUIRE(WaitFor([&] { return TextOf(button4) == kvtgui::kStopCaption; }, 30s));
  CHECK(IsWindowEnabled(button4));
  CHECK(!IsWindowEnabled(edit1));
  // The job moved the focus to the grid (FocusGrid), where Escape still
  // reaches the dialog; its end moves it to Edit1 (FocusEdit1).
  HWND grid = k.Item(kvtwin::kIdGrid);
  CHECK(WaitFor([&] { return FocusOf(k) == grid; }, 5s));
  Escape(FocusOf(k) ? FocusOf(k) : grid);
  const std::string status = WaitForJobEnd(k);
  CHECK(WaitFor([&] { return FocusOf(k) == edit1; }, 5s));
  CHECK(status.rfind("Stopped", 0) == 0);
  if (status.rfind("Stopped", 0) != 0) Say("   status: %s", status.c_str());
  CHECK(IsWindowVisible(k.job));
  CHECK(FindMessageBox(k.pi.dwProcessId, "kvt") == nullptr);  // nothing asked
  CHECK_EQ(TextOf(button4), std::string(kvtgui::kButton4.caption));
  // The member in hand when Escape came is whole or gone, never short; the
  // next was not begun.
  WIN32_FILE_ATTRIBUTE_DATA large{};
  if (GetFileAttributesExA((target + "\\large.bin").c_str(), GetFileExInfoStandard, &large)) {
    Say("   the large member was written whole before the stop");
    CHECK_EQ(large.nFileSizeLow, DWORD{kLargeMember});
    DeleteFileA((target + "\\large.bin").c_str());
  }
  CHECK(GetFileAttributesA((target + "\\after.txt").c_str()) == INVALID_FILE_ATTRIBUTES);

  Say("-- Escape with no job closes the dialog");
  Escape(FocusOf(k) ? FocusOf(k) : edit1);
  REQUIRE(WaitHidden(k));
}

HWND FindDetails(DWORD pid) {
  for (HWND w : WindowsOf(pid, kvtwin::kDetailsClass))
    if (IsWindowVisible(w)) return w;
  return nullptr;
}

// The Close button lies wholly inside the window's client area.
bool CloseInView(HWND window) {
  RECT client{}, inside{};
  GetClientRect(window, &client);
  HWND close = GetDlgItem(window, kvtwin::kIdDetailsClose);
  const RECT button = ClientPlace(window, close);
  return IsWindowVisible(close) && button.right > button.left &&
         IntersectRect(&inside, &client, &button) && EqualRect(&inside, &button);
}

void Details2048(const Kvt& k, const Sample& s, const RawArchives& raw) {
  Say("-- File > Extract of 2048 members that must be refused, then Details");
  PostCommand(k.main, kvtwin::kCmdExtract);
  REQUIRE(WaitShown(k));
  Send(k.Item(kvtwin::kIdEdit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(raw.hostile.c_str()));
  const std::string target = s.dir + "\\hostile-target";
  Send(k.Item(kvtwin::kIdEdit2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
  Click(k.Item(kvtwin::kIdButton3));
  const std::string status = WaitForJobEnd(k);
  // The first refusal named, the others counted.
  CHECK(status.rfind("0 file(s) extracted.", 0) == 0);
  CHECK(status.find("2047 more in Details") != std::string::npos);
  if (status.find("2047 more in Details") == std::string::npos) Say("   status: %s", status.c_str());
  HWND details_button = k.Item(kvtwin::kIdDetails);
  REQUIRE(IsWindowEnabled(details_button));
  Click(details_button);
  HWND window = nullptr;
  REQUIRE(WaitFor([&] { return (window = FindDetails(k.pi.dwProcessId)) != nullptr; }, 10s));
  CHECK(!IsWindowEnabled(k.job));  // modal
  CHECK(GetWindow(window, GW_OWNER) == k.job);

  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT outer{}, inside{};
  GetWindowRect(window, &outer);
  CHECK(IntersectRect(&inside, &outer, &monitor.rcWork) && EqualRect(&inside, &outer));
  Say("   Details: %ld x %ld in a work area of %ld x %ld", outer.right - outer.left,
      outer.bottom - outer.top, monitor.rcWork.right - monitor.rcWork.left,
      monitor.rcWork.bottom - monitor.rcWork.top);
  HWND text = GetDlgItem(window, kvtwin::kIdDetailsText);
  REQUIRE(text != nullptr);
  const LONG style = GetWindowLongA(text, GWL_STYLE);
  CHECK((style & (ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL)) ==
        (ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL));
  CHECK(Send(text, EM_GETLINECOUNT, 0, 0) >= 2048);
  // More lines than it shows: it scrolls down to the last ones.
  CHECK_EQ(Send(text, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  Send(text, WM_VSCROLL, SB_BOTTOM, 0);
  CHECK(Send(text, EM_GETFIRSTVISIBLELINE, 0, 0) > 1024);
  CHECK(CloseInView(window));

  Say("-- Details made small: Close stays in view");
  SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CHECK(WaitFor([&] { return CloseInView(window); }, 5s));
  RECT small{};
  GetWindowRect(window, &small);
  CHECK(small.bottom - small.top < outer.bottom - outer.top);

  Say("-- Escape closes Details, the dialog stays");
  Escape(text);
  CHECK(WaitFor([&] { return FindDetails(k.pi.dwProcessId) == nullptr; }, 5s));
  CHECK(WaitFor([&] { return IsWindowEnabled(k.job) != FALSE; }, 5s));
  CHECK(IsWindowVisible(k.job));
  // The keyboard is the dialog's again.
  CHECK(WaitFor([&] { return IsChild(k.job, FocusOf(k)) != FALSE; }, 5s));
  Escape(FocusOf(k) ? FocusOf(k) : k.Item(kvtwin::kIdEdit1));
  REQUIRE(WaitHidden(k));
}

// The sample archive (three members, made by the engine): dir\sample.kvt,
// of the tree dir\src.
Sample MakeSampleArchive(const std::string& dir) {
  Sample s;
  s.dir = dir;
  s.src = dir + "\\src";
  s.archive = dir + "\\sample.kvt";
  CreateDirectoryA(s.src.c_str(), nullptr);
  CreateDirectoryA((s.src + "\\docs").c_str(), nullptr);
  REQUIRE(WriteFile(s.src + "\\one.txt", "the first member\r\n"));
  REQUIRE(WriteFile(s.src + "\\two.bin", Pattern(70000, 3)));
  REQUIRE(WriteFile(s.src + "\\docs\\three.txt", std::string(300, 't')));
  REQUIRE(CreateKVT(s.archive.c_str(), (s.src + "\\*.*").c_str(), nullptr) == 3);
  int32_t result = 0;
  s.members = ListArchive(s.archive, &result);
  REQUIRE(result == 3);
  return s;
}

// The sample archive, and a copy of kvt.exe in dir\app with a few files
// beside it.
Sample MakeSample(const std::string& dir, const std::string& kvt_exe) {
  Sample s = MakeSampleArchive(dir);
  s.app = dir + "\\app";
  CreateDirectoryA(s.app.c_str(), nullptr);
  REQUIRE(CopyFileA(kvt_exe.c_str(), (s.app + "\\kvt.exe").c_str(), FALSE));
  REQUIRE(WriteFile(s.app + "\\readme.txt", "read me\r\n"));
  REQUIRE(WriteFile(s.app + "\\data.bin", Pattern(5000, 7)));
  REQUIRE(WriteFile(s.app + "\\empty.dat", ""));
  return s;
}

// Starts the copy of kvt.exe in s.app, with args after its name, and finds
// its two windows; the process is stopped when the returned guard goes.
struct Started {
  Kvt k;
  ~Started() {
    if (!k.pi.hProcess) return;
    if (WaitForSingleObject(k.pi.hProcess, 0) == WAIT_TIMEOUT) {
      Say("stopping kvt.exe");
      TerminateProcess(k.pi.hProcess, 99);
      WaitForSingleObject(k.pi.hProcess, 10000);
    }
    CloseHandle(k.pi.hThread);
    CloseHandle(k.pi.hProcess);
  }
};

// Waits for the two windows of the started process k.pi, the main one shown.
void FindWindowsOf(Kvt& k) {
  WaitForInputIdle(k.pi.hProcess, 30000);
  REQUIRE(WaitFor([&] {
    auto mains = WindowsOf(k.pi.dwProcessId, kvtwin::kMainClass);
    auto jobs = WindowsOf(k.pi.dwProcessId, kvtwin::kJobClass);
    if (mains.size() != 1 || jobs.size() != 1 || !IsWindowVisible(mains[0])) return false;
    k.main = mains[0];
    k.job = jobs[0];
    return true;
  }));
}

void Start(const Sample& s, Started& started, const std::string& args = "") {
  Kvt& k = started.k;
  std::string command = "\"" + s.app + "\\kvt.exe\"" + (args.empty() ? "" : " " + args);
  STARTUPINFOA si{};
  si.cb = sizeof(si);
  // Started in the scratch directory, not its own: ExeDir is where the
  // program lies.
  REQUIRE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         s.dir.c_str(), &si, &k.pi));
  FindWindowsOf(k);
}

void Run(const std::string& kvt_exe, const std::string& scratch) {
  const Sample s = MakeSample(scratch, kvt_exe);
  Started started;
  Start(s, started);
  const Kvt& k = started.k;
  CHECK(!IsWindowVisible(k.job));  // made at start, hidden
  CHECK(GetWindow(k.job, GW_OWNER) == k.main);

  RemoteBuffer remote(k.pi.hProcess, 4096);
  REQUIRE(remote.ok());

  CheckMainWindow(k);
  CheckAbout(k);
  Wiring(k);
  Extract(k, remote, s);
  OpenAndList(k, remote, s);
  New(k, remote, s);

  const RawArchives raw = MakeRawArchives(s);
  EnterAndFocus(k, remote, raw);
  ResizeRows(k, remote);
  HeaderLines(k, remote);
  DimmedRowSelected(k, remote, s, raw);
  Escape(FocusOf(k) ? FocusOf(k) : k.Item(kvtwin::kIdEdit1));
  REQUIRE(WaitHidden(k));
  StopWithEscape(k, s, raw);
  Details2048(k, s, raw);

  Say("-- File > Open, closed by the window's close control");
  PostCommand(k.main, kvtwin::kCmdOpen);
  REQUIRE(WaitShown(k));
  CHECK_EQ(TextOf(k.Item(kvtwin::kIdEdit1)), std::string());
  PostMessageA(k.job, WM_SYSCOMMAND, SC_CLOSE, 0);
  REQUIRE(WaitHidden(k));

  Say("-- the tool bar's Exit");
  Click(GetDlgItem(k.main, kvtwin::kCmdExit));
  CHECK(WaitForSingleObject(k.pi.hProcess, 30000) == WAIT_OBJECT_0);
  DWORD code = 1234;
  GetExitCodeProcess(k.pi.hProcess, &code);
  CHECK_EQ(code, DWORD{0});
}

// kvt.exe started with an archive to open: the job dialog comes up as Open
// leaves it and lists the archive; then Escape and the tool bar's Exit.
void CheckListedAndClose(const Kvt& k, const Sample& s) {
  REQUIRE(WaitShown(k));
  CHECK_EQ(WaitForOutcome(k), std::to_string(s.members.size()) + " member(s) listed.");
  CHECK(!IsWindowEnabled(k.main));  // modal
  CHECK_EQ(TextOf(k.Item(kvtwin::kIdEdit1)), s.archive);
  CHECK_EQ(TextOf(k.Item(kvtwin::kIdLabel1)), std::string("Open (and list contents of) KVT    "));
  CHECK(!IsWindowVisible(k.Item(kvtwin::kIdEdit2)));
  RemoteBuffer remote(k.pi.hProcess, 4096);
  REQUIRE(remote.ok());
  HWND grid = k.Item(kvtwin::kIdGrid);
  CheckRows(remote, grid, s, 6);
  // The job gave the focus back to Edit1, where Escape closes the dialog.
  HWND edit1 = k.Item(kvtwin::kIdEdit1);
  CHECK(WaitFor([&] { return FocusOf(k) == edit1; }, 5s));
  Escape(FocusOf(k) ? FocusOf(k) : edit1);
  REQUIRE(WaitHidden(k));
  Click(GetDlgItem(k.main, kvtwin::kCmdExit));
  CHECK(WaitForSingleObject(k.pi.hProcess, 30000) == WAIT_OBJECT_0);
}

// kvt.exe started with an archive named relative to its current directory.
void OpenedAtStart(const Sample& s) {
  Say("-- kvt.exe sample.kvt");
  Started started;
  Start(s, started, "sample.kvt");
  CheckListedAndClose(started.k, s);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The sample archive opened as Explorer opens a file: ShellExecuteEx's
// "open", which Windows resolves through .kvt's file type to the command
// that the installer registered. The process it starts is the installed
// kvt.exe (INSTALLED_KVT, its Windows path), which lists the archive as
// kvt.exe ARCHIVE does.
void OpenedThroughFileType(const std::string& installed_kvt, const std::string& scratch) {
  Say("-- sample.kvt opened through its file type");
  const Sample s = MakeSampleArchive(scratch);
  Started started;
  Kvt& k = started.k;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "open";
  info.lpFile = s.archive.c_str();
  info.lpDirectory = s.dir.c_str();
  info.nShow = SW_SHOWNORMAL;
  REQUIRE(ShellExecuteExA(&info));
  REQUIRE(info.hProcess != nullptr);
  k.pi.hProcess = info.hProcess;
  k.pi.dwProcessId = GetProcessId(info.hProcess);
  FindWindowsOf(k);
  k.pi.dwThreadId = GetWindowThreadProcessId(k.main, nullptr);
  char image[MAX_PATH] = "";
  DWORD size = sizeof(image);
  CHECK(QueryFullProcessImageNameA(k.pi.hProcess, 0, image, &size));
  CHECK_EQ(Lower(image), Lower(installed_kvt));
  CheckListedAndClose(k, s);
}

void RunAll(const std::string& kvt_exe, const std::string& scratch) {
  Run(kvt_exe, scratch);
  const std::string again = scratch + "\\at-start";
  REQUIRE(CreateDirectoryA(again.c_str(), nullptr));
  OpenedAtStart(MakeSample(again, kvt_exe));
}

// For the screenshots: sets the windows up, says "ready NAME left top width
// height" with the window's place on the screen, and waits until the file
// SCRATCH\NAME.taken exists.
void Pose(const std::string& kvt_exe, const std::string& scratch) {
  const Sample s = MakeSample(scratch, kvt_exe);
  Started started;
  Start(s, started);
  const Kvt& k = started.k;
  auto ready = [&](const char* name, HWND window,
                   std::chrono::milliseconds paint = std::chrono::milliseconds(1000)) {
    std::this_thread::sleep_for(paint);
    // The part on the screen: a maximized window's frame lies beyond it.
    RECT r{}, screen{}, shown{};
    GetWindowRect(window, &r);
    GetWindowRect(GetDesktopWindow(), &screen);
    IntersectRect(&shown, &r, &screen);
    r = shown;
    Say("ready %s %ld %ld %ld %ld", name, r.left, r.top, r.right - r.left, r.bottom - r.top);
    const std::string taken = scratch + "\\" + name + ".taken";
    REQUIRE(
        WaitFor([&] { return GetFileAttributesA(taken.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60s));
  };
  ready("main-window", k.main);
  // Extraction into a directory that is there: every member is written.
  CreateDirectoryA((s.app + "\\tmp").c_str(), nullptr);
  PostCommand(k.main, kvtwin::kCmdExtract);
  REQUIRE(WaitShown(k));
  Send(k.Item(kvtwin::kIdEdit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.archive.c_str()));
  Click(k.Item(kvtwin::kIdButton3));
  REQUIRE(!WaitForOutcome(k).empty());
  ready("job-dialog", k.job);
  Escape(k.Item(kvtwin::kIdEdit1));
  REQUIRE(WaitHidden(k));

  // A 1 GiB member and one more: the bar while the first is written, then
  // the job stopped inside it.
  const std::string gib = s.dir + "\\gigabyte.kvt";
  REQUIRE(kvttest::WriteRawArchive(gib, {{"gigabyte.bin", 1u << 30}, {"after.txt", 5}}));
  PostCommand(k.main, kvtwin::kCmdExtract);
  REQUIRE(WaitShown(k));
  Send(k.Item(kvtwin::kIdEdit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(gib.c_str()));
  Click(k.Item(kvtwin::kIdButton3));
  HWND bar = k.Item(kvtwin::kIdProgress);
  REQUIRE(WaitFor([&] { return Send(bar, PBM_GETPOS, 0, 0) >= 300; }, 60s));
  ready("progress-1gib", k.job, std::chrono::milliseconds(0));
  Escape(FocusOf(k) ? FocusOf(k) : k.Item(kvtwin::kIdGrid));
  REQUIRE(WaitFor([&] { return TextOf(k.Item(kvtwin::kIdStatus)).rfind("Stopped", 0) == 0; }, 60s));
  ready("stopped-extraction", k.job);
  Escape(FocusOf(k) ? FocusOf(k) : k.Item(kvtwin::kIdEdit1));
  REQUIRE(WaitHidden(k));

  // 2048 members that extraction refuses, and their Details.
  const RawArchives raw = MakeRawArchives(s);
  PostCommand(k.main, kvtwin::kCmdExtract);
  REQUIRE(WaitShown(k));
  Send(k.Item(kvtwin::kIdEdit1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(raw.hostile.c_str()));
  Click(k.Item(kvtwin::kIdButton3));
  REQUIRE(!WaitForJobEnd(k).empty());
  Click(k.Item(kvtwin::kIdDetails));
  HWND details = nullptr;
  REQUIRE(WaitFor([&] { return (details = FindDetails(k.pi.dwProcessId)) != nullptr; }, 10s));
  ready("details-2048", details);
  Escape(GetDlgItem(details, kvtwin::kIdDetailsText));
  REQUIRE(WaitFor([&] { return FindDetails(k.pi.dwProcessId) == nullptr; }, 10s));
  Escape(FocusOf(k) ? FocusOf(k) : k.Item(kvtwin::kIdEdit1));
  REQUIRE(WaitHidden(k));
  Click(GetDlgItem(k.main, kvtwin::kCmdExit));
  REQUIRE(WaitForSingleObject(k.pi.hProcess, 30000) == WAIT_OBJECT_0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 5 ? argv[1] : "";
  if (argc != 4 && mode != "--pose" && mode != "--file-type") {
    std::fprintf(stderr, "usage: driver.exe [--pose | --file-type] KVT_EXE SCRATCH_DIR LOG_FILE\n");
    return 2;
  }
  char** args = argv + (mode.empty() ? 1 : 2);
  g_log = std::fopen(args[2], "w");
  try {
    if (mode == "--pose")
      Pose(args[0], args[1]);
    else if (mode == "--file-type")
      OpenedThroughFileType(args[0], args[1]);
    else
      RunAll(args[0], args[1]);
  } catch (const Abort& abort) {
    Say("gave up after: %s", abort.what.c_str());
  }
  Say("win32gui: %d passed, %d failed", g_passed, g_failed);
  if (g_log) std::fclose(g_log);
  return g_failed == 0 && g_passed > 0 ? 0 : 1;
}
