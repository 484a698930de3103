/*
 * Converts engine and file-system bytes into UTF-8 for display. Control characters are escaped
 * first; text that is then valid UTF-8 stays as it is, otherwise the rules' 8-bit converter
 * decodes it. It also formats byte counts in binary units.
 */
#include "shown_text.h"

#include <iterator>

#include "terminal_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kvtgui {

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  // Twice the input is the worst case, since each byte yields at most two.
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
      // 0x29).
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string AnsiToUtf8(std::string_view bytes) {
#ifdef _WIN32
  if (bytes.empty()) return {};
  const int n = static_cast<int>(bytes.size());
  // This first call only measures; if it fails, the bytes are read as Latin-1 instead.
  const int wide_size = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
  if (wide_size <= 0) return Latin1ToUtf8(bytes);
  std::wstring wide(static_cast<size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, wide.data(), wide_size);
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  // A failed UTF-8 measurement leaves the result empty.
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data(), size, nullptr, nullptr);
  return out;
#else
  return Latin1ToUtf8(bytes);
#endif
}

std::string ShownText(std::string_view bytes, const FormRules& rules) {
  std::string escaped = kvt::EscapeForTerminal(bytes);
  // Escaping comes before the UTF-8 test, so the check and any conversion see only escaped text.
  if (kvt::IsUtf8(escaped)) return escaped;
  return rules.eight_bit_to_utf8(escaped);
}

std::string HumanBytes(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // Stops at TiB, so larger counts stay in TiB with more figures.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  // Three figures at most: a tenth below 10 ("9.5 KiB"), whole units from
  // there ("41 MiB"). Written without printf, whose decimal point follows
  // the user's locale, which the toolkit sets.
  const auto tenths = static_cast<uint64_t>(value * 10.0 + 0.5);
  // 10189 bytes is 9.95 KiB, whose tenths round to 100, so it falls through and prints "10 KiB"
  // rather than "10.0 KiB".
  if (tenths < 100)
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
  return std::to_string(static_cast<uint64_t>(value + 0.5)) + " " + kUnits[unit];
}

}  // namespace kvtgui
