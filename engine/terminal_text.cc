/*
 * Checks and escapes text with one helper, SequenceLength, which measures a single well-formed
 * multibyte UTF-8 sequence. IsUtf8 steps over ASCII bytes and such sequences, and stops at the
 * first byte that starts neither. EscapeForTerminal keeps each sequence whole except the C1 ones,
 * and judges every other byte on its own.
 */
#include "terminal_text.h"

#include <cstddef>

namespace kvt {
namespace {

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the well-formed UTF-8 sequence of 2 to 4 bytes that starts
// text, or 0 when none does. The second byte's range excludes overlong forms,
// surrogates and code points beyond U+10FFFF.
size_t SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length;
  // A second byte may be any continuation byte unless the lead narrows the range: after E0 it must
  // be A0 or more (E0 80 80 would be an overlong U+0000), after ED at most 9F (no surrogates),
  // after F0 at least 90, and after F4 at most 8F (nothing past U+10FFFF).
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is checked before byte(1) is read, so a lead byte at the end of the text yields 0
  // and never reads past the view.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (!IsContinuation(byte(i))) return 0;
  return length;
}

// Writes the high nibble, then the low one: 0x1B becomes "\x1b".
void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = SequenceLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Sequences are tried first, so C3 A9 is kept whole; C2 85, a C1 control, becomes "\xc2\x85".
    if (size_t length = SequenceLength(text.substr(i))) {
      // U+0080..U+009F are the C1 controls spelled in UTF-8.
      if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        AppendEscaped(out, c);
        AppendEscaped(out, static_cast<unsigned char>(text[i + 1]));
      } else {
        out.append(text, i, length);
      }
      i += length;
      continue;
    }
    // Only bytes that start no well-formed sequence reach this test: a lone 0x85 is escaped, while
    // a lone 0xC0 or 0xFF is copied as it is.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
      AppendEscaped(out, c);
    else
      out += static_cast<char>(c);
    ++i;
  }
  return out;
}

}  // namespace kvt
