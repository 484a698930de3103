// The platform's rules for paths and names, held as values so that the
// logic built on them (path helpers, matcher, walk) runs with either
// platform's rules on any host.
#ifndef KVT_ENGINE_PATH_RULES_H_
#define KVT_ENGINE_PATH_RULES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kvt {

struct PathRules {
  char separator;            // '/' or '\\'
  char other_separator;      // the separator of the other platform
  const char* all_files;     // enumeration mask: "*" or "*.*"
  bool fold_case;            // names match ignoring case (a to z)
  bool drive_letters;        // "C:" ends a directory part
  // Names that cannot be a file of their own: the devices (CON, PRN, AUX,
  // NUL, COM1-COM9, LPT1-LPT9, with any extension and in any case) and names
  // that end in a dot or a blank, which the system would cut.
  bool reserved_names;
  // Compares two file names by the platform's rule; 0 when equal.
  int (*compare_names)(const char* a, const char* b);

  // The characters that part a path's names: "/", or on Windows "\\" and "/".
  std::string_view Separators() const { return separator == '\\' ? "\\/" : "/"; }
  // A separator, or a drive's colon: what ends a directory part.
  bool IsDelimiter(char c) const { return c == separator || (drive_letters && c == ':'); }
  // The position of the last delimiter in path; npos when there is none.
  // What is before it is the directory part, what is after it the file name.
  size_t LastDelimiter(std::string_view path) const;
};

const PathRules& PosixRules();
const PathRules& WindowsRules();
// The rules of the build that is running: POSIX's, or on Windows the
// Windows rules with names compared by the user's locale.
const PathRules& NativeRules();

// The path without the slashes at its end, either slash on either
// platform ("dir/\\" gives "dir", as the walk has always taken it); a root
// keeps its own ("/", "C:\\", "\\").
std::string_view TrimTrailingSeparators(std::string_view path, const PathRules& rules = NativeRules());
// The path ending in exactly one separator, the prefix of every path below
// it: "dir//" gives "dir/", "/" stays "/".
std::string DirectoryPrefix(std::string_view path, const PathRules& rules = NativeRules());

// Path with the separator appended, unless it already ends in one.
std::string AddTrailingSeparator(std::string_view path, const PathRules& rules = NativeRules());
// Path with every separator of the other platform turned into the native one.
std::string ToNativeSeparators(std::string_view path, const PathRules& rules = NativeRules());
// Path with every backslash turned into a slash, on both platforms.
std::string ToForwardSlashes(std::string_view path);

// True when text holds "*" or "?".
bool HasWildcards(std::string_view text);

// Splits a path as the platform's path functions do: the directory part is
// everything before the last separator (on Windows a drive's colon also ends
// it), without that separator unless it belongs to a root; the file-name part
// is everything after it.
std::string DirectoryPart(std::string_view path, const PathRules& rules = NativeRules());
std::string FileNamePart(std::string_view path, const PathRules& rules = NativeRules());

// True when the rules have reserved names and name is one of them (see
// PathRules::reserved_names): "nul.txt", "Com1.log", "CON", "notes.",
// "draft ". A file or directory of such a name would be a device or another
// file's name.
bool IsReservedName(std::string_view name, const PathRules& rules = NativeRules());

// Removes every character with a code of 32 or less from both ends.
std::string_view TrimControl(std::string_view text);

}  // namespace kvt

#endif  // KVT_ENGINE_PATH_RULES_H_
