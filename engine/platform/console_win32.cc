#include "platform/console.h"

#include "platform/windows_api.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

namespace kvt::platform {
namespace {

HANDLE Handle(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(Handle(stream), &mode) != 0;
}

// WriteFile takes the bytes as they are, to a console, a pipe or a file
// alike: the C runtime's text mode, which would add a CR before every line
// feed, is not in the way.
Error WriteToStream(StandardStream stream, std::string_view text) {
  const HANDLE handle = Handle(stream);
  size_t done = 0;
  while (done < text.size()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, text.data() + done, want, &put, nullptr))
      return Error(static_cast<int>(::GetLastError()));
    if (put == 0) return Error(static_cast<int>(ERROR_WRITE_FAULT));
    done += put;
  }
  return Error();
}

void PrepareConsoleProgram() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace kvt::platform
