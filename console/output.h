// Line output of kvttool: every line goes out with one write as soon as it
// is printed, so progress shows while the engine works, and ends in a line
// feed alone on every platform. Names and paths come from archives and may
// hold control bytes: on a terminal (a Windows console) they are shown
// escaped (terminal_text.h), to pipes and files they go out unchanged.
#ifndef KVT_CONSOLE_OUTPUT_H_
#define KVT_CONSOLE_OUTPUT_H_

#include <string>
#include <string_view>

#include "platform/error.h"

namespace kvttool {

// Writes text and a line feed to standard output at once.
void PrintLine(const std::string& text);
// Writes several lines that are printed together with one write.
void PrintLines(std::string lines);
// A name or path as it is to appear in a line of standard output: escaped
// when standard output is a terminal, unchanged otherwise.
std::string ForStdout(std::string_view text);
// The same, appended to out: a progress line is built in one string.
void AppendForStdout(std::string& out, std::string_view text);
// Writes "kvttool: " + text and a line feed to standard error, the text
// escaped when standard error is a terminal.
void PrintError(const std::string& text);
// The error of the first failed write to standard output, Error() if none
// failed.
kvt::platform::Error OutputError();

}  // namespace kvttool

#endif  // KVT_CONSOLE_OUTPUT_H_
