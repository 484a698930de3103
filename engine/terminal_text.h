// Text from an archive made safe to show: on a terminal (kvttool) and in
// kvt's windows, by one rule.
#ifndef KVT_ENGINE_TERMINAL_TEXT_H_
#define KVT_ENGINE_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace kvt {

// The text with every byte a terminal could act on written as "\xhh" (two
// lowercase hex digits): the C0 controls 0x00-0x1F, DEL 0x7F, and the C1
// controls, both as the single bytes 0x80-0x9F and as their UTF-8 forms
// C2 80 to C2 9F. A well-formed UTF-8 sequence of any other character is
// kept whole, so are the other bytes.
std::string EscapeForTerminal(std::string_view text);

// Whether the text is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

}  // namespace kvt

#endif  // KVT_ENGINE_TERMINAL_TEXT_H_
