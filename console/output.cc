#include "output.h"

#include <unistd.h>

#include <cerrno>

#include "terminal_text.h"

namespace kvttool {
namespace {

int output_error = 0;

// Whether the streams are terminals, asked once per run.
struct TerminalStreams {
  bool out = ::isatty(STDOUT_FILENO) == 1;
  bool err = ::isatty(STDERR_FILENO) == 1;
};

const TerminalStreams& Terminals() {
  static const TerminalStreams kTerminals;
  return kTerminals;
}

int WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

void PrintLine(const std::string& text) { PrintLines(text + '\n'); }

void PrintLines(std::string lines) {
  int error = WriteAll(STDOUT_FILENO, lines);
  if (error && !output_error) output_error = error;
}

std::string ForStdout(std::string_view text) {
  return Terminals().out ? kvt::EscapeForTerminal(text) : std::string(text);
}

void AppendForStdout(std::string& out, std::string_view text) {
  if (Terminals().out)
    out += kvt::EscapeForTerminal(text);
  else
    out += text;
}

void PrintError(const std::string& text) {
  const std::string shown = Terminals().err ? kvt::EscapeForTerminal(text) : text;
  WriteAll(STDERR_FILENO, "kvttool: " + shown + '\n');
}

int OutputError() { return output_error; }

}  // namespace kvttool
