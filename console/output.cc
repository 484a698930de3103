/*
 * Sends kvttool's lines to standard output and standard error, escaping text for whichever stream
 * is a terminal. The first failed standard-output write is kept for Run to report; errors from
 * standard-error writes are not kept.
 */
#include "output.h"

#include "platform/console.h"
#include "terminal_text.h"

namespace kvttool {
namespace {

using kvt::platform::StandardStream;

kvt::platform::Error output_error;

// Whether the streams are terminals, asked of the system once per run.
struct TerminalStreams {
  bool out = kvt::platform::IsTerminal(StandardStream::kOutput);
  bool err = kvt::platform::IsTerminal(StandardStream::kError);
};

const TerminalStreams& Terminals() {
  // A function-local static, so both streams are asked on first use and then reused.
  static const TerminalStreams kTerminals;
  return kTerminals;
}

}  // namespace

void PrintLine(const std::string& text) { PrintLines(text + '\n'); }

void PrintLines(std::string lines) {
  kvt::platform::Error error = kvt::platform::WriteToStream(StandardStream::kOutput, lines);
  // Only the first error is kept; later failures leave it as it was.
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
  // The result of this write is dropped, so a failing standard error leaves OutputError unchanged.
  kvt::platform::WriteToStream(StandardStream::kError, "kvttool: " + shown + '\n');
}

kvt::platform::Error OutputError() { return output_error; }

}  // namespace kvttool
