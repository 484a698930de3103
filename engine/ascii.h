// Upper case by ASCII alone: the engine folds a to z and nothing else,
// whatever the locale, wherever it compares names, masks or switches.
#ifndef KVT_ENGINE_ASCII_H_
#define KVT_ENGINE_ASCII_H_

#include <string>
#include <string_view>

namespace kvt {

constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// Whether text begins with prefix, a to z matched in either case.
inline bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  return true;
}

}  // namespace kvt

#endif  // KVT_ENGINE_ASCII_H_
