// Line output of kvttool: every line goes out with one write as soon as it
// is printed, so progress shows while the engine works.
#ifndef KVT_CONSOLE_OUTPUT_H_
#define KVT_CONSOLE_OUTPUT_H_

#include <string>

namespace kvttool {

// Writes text and a line feed to standard output at once.
void PrintLine(const std::string& text);
// Writes several lines that are printed together with one write.
void PrintLines(std::string lines);
// Writes "kvttool: " + text and a line feed to standard error.
void PrintError(const std::string& text);
// The error of the first failed write to standard output, 0 if none failed.
int OutputError();

}  // namespace kvttool

#endif  // KVT_CONSOLE_OUTPUT_H_
