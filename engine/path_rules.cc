/*
 * Implements the path helpers over a PathRules value: the POSIX and Windows rule sets as
 * function-local statics, the native set chosen by the build, and splitting, trimming and
 * separator functions that take the rules as an argument, so either platform's behaviour runs on
 * any host. Name comparison is what differs by host: exact with locale order for POSIX rules,
 * ASCII-folded for Windows rules off Windows, and by the user's locale in the Windows build.
 */
#include "path_rules.h"

#include <cstring>

#include "ascii.h"
#include "platform/system.h"

namespace kvt {
namespace {

int CompareExact(const char* a, const char* b) {
  // Names are equal only when identical; the locale's collation orders the rest.
  if (std::strcmp(a, b) == 0) return 0;
  // strcoll may call different strings equal; strcmp then breaks the tie so that only identical
  // names compare 0 and the order stays total.
  int c = std::strcoll(a, b);
  return c != 0 ? c : std::strcmp(a, b);
}

// Case-insensitive comparison for the Windows rules when they run off
// Windows; the Windows build's native rules compare by the locale.
int CompareFolded(const char* a, const char* b) {
  // Walks both strings together; the first differing folded byte decides, compared unsigned, and
  // reaching the NUL together means equal.
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(UpperAscii(*a));
    unsigned char y = static_cast<unsigned char>(UpperAscii(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

}  // namespace

size_t PathRules::LastDelimiter(std::string_view path) const {
  // Scans from the end, so "a/b/c" gives 3, the second slash.
  for (size_t i = path.size(); i > 0; --i)
    if (IsDelimiter(path[i - 1])) return i - 1;
  return std::string_view::npos;
}

const PathRules& PosixRules() {
  // In the struct's order: no case folding, no drive letters and no reserved names.
  static const PathRules rules{'/', '\\', "*", false, false, false, &CompareExact};
  return rules;
}

const PathRules& WindowsRules() {
  static const PathRules rules{'\\', '/', "*.*", true, true, true, &CompareFolded};
  return rules;
}

const PathRules& NativeRules() {
#ifdef _WIN32
  // Built once on first call: a copy of the Windows rules with the locale comparison swapped in.
  static const PathRules rules = [] {
    PathRules r = WindowsRules();
    r.compare_names = &platform::CompareNames;  // by the user's locale
    return r;
  }();
  return rules;
#else
  return PosixRules();
#endif
}

std::string_view TrimTrailingSeparators(std::string_view path, const PathRules& rules) {
  size_t n = path.size();
  // Stops at one character so "/" stays "/", and before a slash that follows a drive colon, so
  // "C:" with two backslashes gives "C:" with one. Either slash is trimmed whatever the rules.
  while (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\') &&
         !(rules.drive_letters && path[n - 2] == ':'))
    --n;
  return path.substr(0, n);
}

std::string DirectoryPrefix(std::string_view path, const PathRules& rules) {
  std::string prefix(TrimTrailingSeparators(path, rules));
  // A slash left by the trim belongs to a root, so none is added; "dir//" trims to "dir" and
  // becomes "dir/", and an empty path becomes the separator alone.
  if (prefix.empty() || (prefix.back() != '/' && prefix.back() != '\\')) prefix += rules.separator;
  return prefix;
}

std::string AddTrailingSeparator(std::string_view path, const PathRules& rules) {
  std::string out(path);
  // Only the native separator counts as present: with Windows rules "dir/" gains a backslash.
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
  size_t pos = rules.LastDelimiter(path);
  if (pos == std::string_view::npos) return {};
  if (path[pos] == ':') return std::string(path.substr(0, pos + 1));  // "C:name" -> "C:"
  // Keep the separator when it belongs to a root: "/" or "C:\" or "\".
  bool root = pos == 0 || (rules.drive_letters && path[pos - 1] == ':');
  // Otherwise the separator is dropped: "a/b/c" gives "a/b", while "/c" gives "/".
  return std::string(path.substr(0, root ? pos + 1 : pos));
}

std::string FileNamePart(std::string_view path, const PathRules& rules) {
  size_t pos = rules.LastDelimiter(path);
  // No delimiter means the whole path is the name; a path ending in a separator gives an empty
  // name.
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

bool IsReservedName(std::string_view name, const PathRules& rules) {
  // Names are reserved only under rules that have reserved names, so POSIX rules never reserve
  // one.
  if (!rules.reserved_names || name.empty()) return false;
  if (name.back() == '.' || name.back() == ' ') return true;
  // The device is named by what comes before the first dot, blanks before
  // that dot not counted: "nul.txt" and "NUL .tar.gz" are NUL.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = UpperAscii(stem);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // Exactly four characters with a last digit 1 to 9: COM0 and COM10 are not reserved.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

std::string_view TrimControl(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

}  // namespace kvt
