// What a console program asks of the system about its standard streams:
// whether one is a terminal, and writing to it at once, unbuffered. POSIX
// (console_posix.cc) and Windows (console_win32.cc) answer each in their own
// terms; the program's rules over the answers are written once.
#ifndef KVT_ENGINE_PLATFORM_CONSOLE_H_
#define KVT_ENGINE_PLATFORM_CONSOLE_H_

#include <string_view>

#include "platform/error.h"

namespace kvt::platform {

enum class StandardStream { kOutput, kError };

// Whether the stream is a terminal, which acts on the control bytes written
// to it: a tty (isatty) on POSIX, a console (GetConsoleMode succeeds) on
// Windows. Pipes and files are not.
bool IsTerminal(StandardStream stream);

// Writes every byte of text to the stream before it returns, with no buffer
// in between and no translation of line ends; the error of the write that
// failed, or Error().
Error WriteToStream(StandardStream stream, std::string_view text);

// What a console program sets up before its first write. On POSIX a write
// beyond the file-size limit (ulimit -f) would end the program with SIGXFSZ
// before it could say a word; ignored, the write fails with EFBIG and is
// reported as any other write error. On Windows the C runtime's standard
// streams are put in binary mode, so that nothing written through them has
// its line feeds turned into CR LF.
void PrepareConsoleProgram();

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_CONSOLE_H_
