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

}  // namespace kvt

#endif  // KVT_ENGINE_ASCII_H_
