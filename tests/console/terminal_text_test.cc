/*
 * Checks EscapeForTerminal case by case. Each Case pairs an input with the exact text expected
 * back, and ExpectAll compares the two, labelling any failure with the case's description. ASCII
 * controls, DEL and C1 controls become a backslash, x and two lowercase hex digits, whether the C1
 * control comes as two-byte UTF-8 or as a lone byte. Well-formed UTF-8 passes through unchanged.
 * So do the bytes of malformed sequences that are not in 0x80-0x9F.
 */
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

namespace kvt {
namespace {

using namespace std::string_view_literals;

// text and shown are string_views so that an embedded NUL, as in "a\0b"sv, and a length cut short
// of the literal both survive. A const char* would end the text at the first NUL.
struct Case {
  const char* what;
  std::string_view text;
  std::string_view shown;
};

// Every case runs even after one fails, because EXPECT_EQ does not leave the loop.
void ExpectAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(EscapeForTerminal(c.text), c.shown) << c.what;
}

// A backslash already in the text is not doubled, so an escape and a literal "\x1b" typed by hand
// look the same in the output.
TEST(EscapeForTerminalTest, ControlsAreEscaped) {
  ExpectAll({
      {"empty", "", ""},
      {"printable ASCII", "report 2024_v1.txt ~!@#$%^&()[]{}\\",
       "report 2024_v1.txt ~!@#$%^&()[]{}\\"},
      {"NUL", "a\0b"sv, "a\\x00b"},
      {"TAB", "a\tb", "a\\x09b"},
      {"LF", "a\nb", "a\\x0ab"},
      {"CR", "a\rb", "a\\x0db"},
      {"unit separator", "\x1f", "\\x1f"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"ESC in lowercase hex", "\x1b", "\\x1b"},
      {"window title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"clear screen", "a\x1b[2Jb", "a\\x1b[2Jb"},
      {"forged line", "x\nFile Size   = 0 byte(s)", "x\\x0aFile Size   = 0 byte(s)"},
      {"CR LF", "x\r\n", "x\\x0d\\x0a"},
  });
}

// U+0800, U+D7FF, U+10000 and U+10FFFF each sit on an edge of a valid range, so a decoder check
// that is off by one fails one of these cases.
TEST(EscapeForTerminalTest, WellFormedUtf8IsKept) {
  ExpectAll({
      {"e acute", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"a ogonek, continuation 0x85", "\xc4\x85", "\xc4\x85"},
      {"CJK", "\xe6\xbc\xa2\xe5\xad\x97", "\xe6\xbc\xa2\xe5\xad\x97"},
      {"emoji, continuation 0x9f", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"no-break space U+00A0", "\xc2\xa0", "\xc2\xa0"},
      {"U+0800, lowest of three bytes", "\xe0\xa0\x80", "\xe0\xa0\x80"},
      {"U+D7FF, below the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"U+10000, lowest of four bytes", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
      {"U+10FFFF, the last", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
  });
}

// A lead byte followed by a continuation in 0x80-0x9F decodes to a C1 control, and both bytes are
// escaped. A byte in that range is escaped even without a lead, as "stray CSI" and "continuation
// without a lead" show.
TEST(EscapeForTerminalTest, C1ControlsAreEscaped) {
  ExpectAll({
      {"U+0080", "\xc2\x80", "\\xc2\\x80"},
      {"U+009B, CSI", "\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},
      {"U+009F", "\xc2\x9f", "\\xc2\\x9f"},
      {"stray CSI", "a\x9b" "2J", "a\\x9b" "2J"},
      {"stray 0x80", "\x80", "\\x80"},
      {"continuation without a lead", "a\x85z", "a\\x85z"},
  });
}

// An invalid sequence keeps its lead byte as it is. Each following byte is then judged alone: one
// in 0x80-0x9F is escaped, one in 0xA0-0xBF is kept. For example, "\xed\xa0\x80" gives
// "\xed\xa0\\x80".
TEST(EscapeForTerminalTest, MalformedUtf8) {
  ExpectAll({
      {"stray Latin-1 e acute", "caf\xe9", "caf\xe9"},
      {"stray bytes 0xA0-0xFF", "\xa0\xbf\xff", "\xa0\xbf\xff"},
      {"lead at the end", "a\xc4", "a\xc4"},
      // The byte after the text's end is not read as part of it.
      {"lead cut by the text's end", std::string_view("\xc2\x9b", 1), "\xc2"},
      {"lead before ESC", "\xc4\x1b", "\xc4\\x1b"},
      {"lead before ASCII", "\xc4z", "\xc4z"},
      {"three bytes cut at two", "\xe6\xbc", "\xe6\xbc"},
      {"three bytes cut, continuation 0x9b", "\xe6\x9b", "\xe6\\x9b"},
      {"four bytes cut at three", "\xf0\x9f\x98", "\xf0\\x9f\\x98"},
      {"overlong two bytes", "\xc0\x80", "\xc0\\x80"},
      {"overlong C1 U+009B", "\xc1\x9b", "\xc1\\x9b"},
      {"overlong three bytes", "\xe0\x80\x80", "\xe0\\x80\\x80"},
      {"overlong four bytes", "\xf0\x80\x80\x80", "\xf0\\x80\\x80\\x80"},
      {"surrogate U+D800", "\xed\xa0\x80", "\xed\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},
      {"lead 0xF5", "\xf5\x80\x80\x80", "\xf5\\x80\\x80\\x80"},
      {"too many continuations", "\xc3\xa9\x9b", "\xc3\xa9\\x9b"},
  });
}

}  // namespace
}  // namespace kvt
