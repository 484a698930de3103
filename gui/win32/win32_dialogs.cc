/*
 * Maps the kvtgui dialog requests onto Win32 dialogs, each owned by the calling thread's active
 * window. Message picks a message box button set from the requested answers and maps the pressed
 * button back, falling back when the result was not requested. OpenFile uses the ANSI open-file
 * dialog with a NUL-separated filter, and SelectDirectory opens the shell folder browser, started
 * through a callback at the absolute form of the given root.
 */
#include "win32_dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>

#include "details_window.h"
#include "open_filter.h"
#include "wide_text.h"

namespace kvtwin {

using kvtgui::Answer;
using kvtgui::Icon;

namespace {

bool Has(const std::vector<Answer>& buttons, Answer a) {
  return std::find(buttons.begin(), buttons.end(), a) != buttons.end();
}

UINT ButtonsStyle(const std::vector<Answer>& b) {
  // Yes with Cancel gives three buttons, Yes alone Yes/No, Cancel alone OK/Cancel; for example
  // {kYes, kNo} gives MB_YESNO, and {kNo} alone falls through to MB_OK.
  if (Has(b, Answer::kYes) && Has(b, Answer::kCancel)) return MB_YESNOCANCEL;
  if (Has(b, Answer::kYes)) return MB_YESNO;
  if (Has(b, Answer::kCancel)) return MB_OKCANCEL;
  return MB_OK;
}

UINT IconStyle(Icon icon) {
  switch (icon) {
    case Icon::kQuestion: return MB_ICONQUESTION;
    case Icon::kInformation: return MB_ICONINFORMATION;
    case Icon::kNone: break;
  }
  return 0;
}

std::optional<Answer> FromId(int id) {
  switch (id) {
    case IDOK: return Answer::kOk;
    case IDYES: return Answer::kYes;
    case IDNO: return Answer::kNo;
    case IDCANCEL: return Answer::kCancel;
    default: return std::nullopt;
  }
}

// Opens the folder dialog on root, made absolute.
int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  // data carries the address of the start path set in lParam; TRUE tells the dialog it is a path
  // string, not an item ID list, and a zero data keeps the default start.
  if (message == BFFM_INITIALIZED && data) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

}  // namespace

Answer Win32Dialogs::Message(const kvtgui::MessageRequest& request) {
  // Any id that FromId cannot map, or that was not among the requested buttons, becomes the last
  // requested button, or kOk when none were requested.
  const Answer fallback = request.buttons.empty() ? Answer::kOk : request.buttons.back();
  const int id = MessageBoxW(GetActiveWindow(), Widen(request.text).c_str(),
                             Widen(request.title).c_str(),
                             ButtonsStyle(request.buttons) | IconStyle(request.icon));
  std::optional<Answer> answer = FromId(id);
  return answer && Has(request.buttons, *answer) ? *answer : fallback;
}

void Win32Dialogs::Details(const std::string& title, const std::string& text) {
  ShowDetails(GetActiveWindow(), Widen(title), WidenLines(text));
}

std::optional<std::string> Win32Dialogs::OpenFile(const std::string& filter,
                                                  const std::string& default_ext) {
  const std::string filters = kvtgui::NulSeparatedFilter(filter);
  // The chosen path is read back only up to its first NUL, out of a buffer whose size nMaxFile
  // gives the dialog.
  std::vector<char> file(32768, '\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filters.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  // An empty default extension is passed as null, so nothing is appended to a typed name without
  // one.
  ofn.lpstrDefExt = default_ext.empty() ? nullptr : default_ext.c_str();
  // A name that does not exist yet may be typed: New writes it.
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // A cancelled dialog and a failed one both give no value.
  if (!GetOpenFileNameA(&ofn)) return std::nullopt;
  return std::string(file.data());
}

std::optional<std::string> Win32Dialogs::SelectDirectory(const std::string& caption,
                                                         const std::string& root) {
  char start[MAX_PATH] = "";
  if (!root.empty()) {
    // n is the length written or needed; 0 means failure and MAX_PATH or more means it did not
    // fit, and either way the browser opens at its default.
    const DWORD n = GetFullPathNameA(root.c_str(), MAX_PATH, start, nullptr);
    if (n == 0 || n >= MAX_PATH) start[0] = '\0';
  }
  char display[MAX_PATH] = "";
  BROWSEINFOA info{};
  info.hwndOwner = GetActiveWindow();
  info.pszDisplayName = display;
  info.lpszTitle = caption.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  // start outlives the callback's use of it, since the browser runs modally and returns before
  // this function does.
  info.lParam = start[0] ? reinterpret_cast<LPARAM>(start) : 0;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
  if (!chosen) return std::nullopt;
  char path[MAX_PATH] = "";
  const BOOL ok = SHGetPathFromIDListA(chosen, path);
  // The ID list is freed whether or not it could be turned into a path.
  CoTaskMemFree(chosen);
  if (!ok) return std::nullopt;
  return std::string(path);
}

}  // namespace kvtwin
