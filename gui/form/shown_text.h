// How names from archives and the file system are shown in the windows:
// every control character escaped as kvttool escapes it on a terminal, so a
// name can neither forge a line nor hide a part of itself; then the bytes
// read as UTF-8 where they are valid UTF-8, else in the system's 8-bit code
// page. The faces take the result as UTF-8.
#ifndef KVT_GUI_FORM_SHOWN_TEXT_H_
#define KVT_GUI_FORM_SHOWN_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "form_rules.h"

namespace kvtgui {

std::string ShownText(std::string_view bytes, const FormRules& rules = NativeFormRules());

// The 8-bit code pages, to UTF-8: Latin-1 (Linux), and Windows' ANSI code
// page (on Windows; elsewhere Windows-1252, whose differences from Latin-1,
// 0x80 to 0x9F, are escaped before).
std::string Latin1ToUtf8(std::string_view bytes);
std::string AnsiToUtf8(std::string_view bytes);

// A count of bytes as a person reads it: "512 B", "9.5 KiB", "412 MiB",
// "1.1 GiB" (three significant figures at most, in binary units).
std::string HumanBytes(uint64_t bytes);

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_SHOWN_TEXT_H_
