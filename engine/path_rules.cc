#include "path_rules.h"

#include <cstring>

namespace kvt {
namespace {

int CompareExact(const char* a, const char* b) {
  // Names are equal only when identical; the locale's collation orders the rest.
  if (std::strcmp(a, b) == 0) return 0;
  int c = std::strcoll(a, b);
  return c != 0 ? c : std::strcmp(a, b);
}

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Case-insensitive comparison for the Windows rules when they run off
// Windows; the Windows build replaces it with the locale's comparison.
int CompareFolded(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = FoldAscii(static_cast<unsigned char>(*a));
    unsigned char y = FoldAscii(static_cast<unsigned char>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Index just past the end of the directory part's delimiter, or npos.
size_t LastDelimiter(std::string_view path, const PathRules& rules) {
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == rules.separator || (rules.drive_letters && c == ':')) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

const PathRules& PosixRules() {
  static const PathRules rules{'/', '\\', "*", false, false, &CompareExact};
  return rules;
}

const PathRules& WindowsRules() {
  static const PathRules rules{'\\', '/', "*.*", true, true, &CompareFolded};
  return rules;
}

std::string AddTrailingSeparator(std::string_view path, const PathRules& rules) {
  std::string out(path);
  if (out.empty() || out.back() != rules.separator) out += rules.separator;
  return out;
}

std::string ToNativeSeparators(std::string_view path, const PathRules& rules) {
  std::string out(path);
  for (char& c : out)
    if (c == rules.other_separator) c = rules.separator;
  return out;
}

std::string ToForwardSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::string DirectoryPart(std::string_view path, const PathRules& rules) {
  size_t pos = LastDelimiter(path, rules);
  if (pos == std::string_view::npos) return {};
  if (path[pos] == ':') return std::string(path.substr(0, pos + 1));  // "C:name" -> "C:"
  // Keep the separator when it belongs to a root: "/" or "C:\" or "\".
  bool root = pos == 0 || (rules.drive_letters && path[pos - 1] == ':');
  return std::string(path.substr(0, root ? pos + 1 : pos));
}

std::string FileNamePart(std::string_view path, const PathRules& rules) {
  size_t pos = LastDelimiter(path, rules);
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string_view TrimControl(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

}  // namespace kvt
