/*
 * Checks the path helpers against fixed tables of inputs and expected outputs, asking the same
 * helper under the POSIX rules and the Windows rules to show where they part: which separators
 * count, what a colon does, and which names are reserved. The rule sets come from PosixRules(),
 * WindowsRules() and NativeRules(), and each case is handed one by pointer or reference.
 * SplitRelative from the platform layer is checked as the one splitter of relative paths, down to
 * where each name sits in its input. A small enum with a dispatch function lets a single table
 * drive eight helpers.
 */
#include "path_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "platform/relative_path.h"

namespace kvt {
namespace {

// Only the native separator counts as already ending the path: "C:\\temp/" under Windows rules
// still gets a backslash, and "/tmp\\" under POSIX still gets a slash.
TEST(PathRulesTest, AddTrailingSeparatorAddsOnlyTheNativeOne) {
  EXPECT_EQ(AddTrailingSeparator("C:\\temp", WindowsRules()), "C:\\temp\\");
  EXPECT_EQ(AddTrailingSeparator("C:\\temp/", WindowsRules()), "C:\\temp/\\");
  EXPECT_EQ(AddTrailingSeparator("/tmp/", PosixRules()), "/tmp/");
  EXPECT_EQ(AddTrailingSeparator("/tmp\\", PosixRules()), "/tmp\\/");
}

// One definition of a relative path: the names, "." and empty ones passed
// over, and ".." refused wherever it stands, whichever separator is around it.
TEST(PathRulesTest, RelativePathsAreSplitOnceForEveryone) {
  // names is nullopt when the path must be refused, and an empty vector when it is accepted but
  // holds no names.
  struct Case {
    std::string_view path, separators;
    std::optional<std::vector<std::string_view>> names;
  };
  using Names = std::vector<std::string_view>;
  // The separators decide the outcome: "docs\\.." is refused under the Windows separators, yet
  // under POSIX's it is one ordinary name. Names such as "..." and "..x" are only dots beside
  // other characters, not "..".
  const Case cases[] = {
      {"", platform::kPosixSeparators, Names{}},
      {"./", platform::kPosixSeparators, Names{}},
      {"docs", platform::kPosixSeparators, Names{"docs"}},
      {"/docs//old/./x/", platform::kPosixSeparators, Names{"docs", "old", "x"}},
      {"a\\b", platform::kPosixSeparators, Names{"a\\b"}},  // a name on POSIX
      {"a\\b/c", platform::kWindowsSeparators, Names{"a", "b", "c"}},
      {"..", platform::kPosixSeparators, std::nullopt},
      {"docs/../..", platform::kPosixSeparators, std::nullopt},
      {"docs\\..", platform::kWindowsSeparators, std::nullopt},
      {"docs\\..", platform::kPosixSeparators, Names{"docs\\.."}},
      {"...", platform::kPosixSeparators, Names{"..."}},
      {"..x/x..", platform::kPosixSeparators, Names{"..x", "x.."}},
  };
  for (const Case& c : cases) {
    const auto split = platform::SplitRelative(c.path, c.separators);
    // Refusal must match before the names are compared, so a path split when it should be refused
    // fails here.
    ASSERT_EQ(split.has_value(), c.names.has_value()) << c.path;
    if (!split) continue;
    Names names;
    for (const platform::PathComponent& part : *split) {
      names.push_back(part.name);
      // part.end is the offset just past the name in the input, so end minus the name's size must
      // find the same bytes. In "/docs//old/./x/", "old" ends at 10 and starts at 7.
      EXPECT_EQ(c.path.substr(part.end - part.name.size(), part.name.size()), part.name) << c.path;
    }
    EXPECT_EQ(names, *c.names) << c.path;
  }
}

// Trailing slashes, either of them on either platform, as the walk and the
// creation have always taken them; a root keeps its own.
TEST(PathRulesTest, TrailingSeparatorsAndTheDirectoryPrefix) {
  struct Case {
    const PathRules* rules;
    std::string_view path, trimmed, prefix;
  };
  // A root keeps its separator when trimmed: "///" trims to "/" and "C:\\\\" to "C:\\". An empty
  // path stays empty when trimmed, but its prefix is "/". "C:" has nothing to trim, yet its prefix
  // gains a backslash.
  const Case cases[] = {
      {&PosixRules(), "dir", "dir", "dir/"},
      {&PosixRules(), "dir//", "dir", "dir/"},
      {&PosixRules(), "dir/\\", "dir", "dir/"},
      {&PosixRules(), "/", "/", "/"},
      {&PosixRules(), "///", "/", "/"},
      {&PosixRules(), "", "", "/"},
      {&WindowsRules(), "C:\\dir\\", "C:\\dir", "C:\\dir\\"},
      {&WindowsRules(), "C:\\", "C:\\", "C:\\"},
      {&WindowsRules(), "C:\\\\", "C:\\", "C:\\"},
      {&WindowsRules(), "C:", "C:", "C:\\"},
      {&WindowsRules(), "\\", "\\", "\\"},
  };
  // Both functions are run on the same input, so each row shows the trimmed path and the prefix
  // together.
  for (const Case& c : cases) {
    EXPECT_EQ(TrimTrailingSeparators(c.path, *c.rules), c.trimmed) << c.path;
    EXPECT_EQ(DirectoryPrefix(c.path, *c.rules), c.prefix) << c.path;
  }
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

// One value per function under test. The names array in the test below is indexed by these values,
// so both must list the helpers in the same order.
enum class Helper {
  kAddTrailingSeparator,
  kToNativeSeparators,
  kToForwardSlashes,
  kDirectoryPart,
  kFileNamePart,
  kTrimControl,
  kLastDelimiter,  // the position, or "npos"
  kUpperAscii,
};

// expected is always text, so a numeric result such as a position is written as its decimal
// string.
struct HelperCase {
  Helper helper;
  const PathRules* rules;  // null for the helpers that take none
  std::string input;
  std::string expected;
};

// Returns the chosen helper's result as a string. rules is dereferenced only for the helpers that
// take it, so a null rules pointer may appear only with ToForwardSlashes, TrimControl and
// UpperAscii.
std::string Apply(const HelperCase& c) {
  switch (c.helper) {
    case Helper::kAddTrailingSeparator: return AddTrailingSeparator(c.input, *c.rules);
    case Helper::kToNativeSeparators: return ToNativeSeparators(c.input, *c.rules);
    case Helper::kToForwardSlashes: return ToForwardSlashes(c.input);
    case Helper::kDirectoryPart: return DirectoryPart(c.input, *c.rules);
    case Helper::kFileNamePart: return FileNamePart(c.input, *c.rules);
    case Helper::kTrimControl: return std::string(TrimControl(c.input));
    // For example, "a/b/" under POSIX gives "3", and "a/b" under Windows rules, where a slash is
    // no delimiter, gives "npos".
    case Helper::kLastDelimiter: {
      const size_t pos = c.rules->LastDelimiter(c.input);
      return pos == std::string_view::npos ? "npos" : std::to_string(pos);
    }
    case Helper::kUpperAscii: return UpperAscii(c.input);
  }
  // Reached only for a value outside the listed enumerators, because every case returns.
  return "<unknown helper>";
}

TEST(PathRulesTest, HelpersUnderBothPlatformsRules) {
  const PathRules* posix = &PosixRules();
  const PathRules* win = &WindowsRules();
  using H = Helper;
  // Under Windows rules a colon is a delimiter, so "C:x" splits at 1 into "C:" and "x"; under
  // POSIX it is a plain file name. A path directly under a root keeps the root as its directory
  // part: "/x" gives "/" and "C:\\x" gives "C:\\".
  const HelperCase cases[] = {
      {H::kAddTrailingSeparator, posix, "/tmp", "/tmp/"},
      {H::kAddTrailingSeparator, posix, "/tmp/", "/tmp/"},
      {H::kAddTrailingSeparator, posix, "/", "/"},
      {H::kAddTrailingSeparator, posix, "out", "out/"},
      {H::kAddTrailingSeparator, posix, "C:\\temp", "C:\\temp/"},
      {H::kAddTrailingSeparator, win, "C:\\temp\\", "C:\\temp\\"},
      {H::kAddTrailingSeparator, win, "C:", "C:\\"},
      {H::kAddTrailingSeparator, win, "/tmp", "/tmp\\"},

      {H::kToNativeSeparators, posix, "\\docs\\old", "/docs/old"},
      {H::kToNativeSeparators, posix, "a/b\\c", "a/b/c"},
      {H::kToNativeSeparators, posix, "\\", "/"},
      {H::kToNativeSeparators, posix, "", ""},
      {H::kToNativeSeparators, win, "/docs/old", "\\docs\\old"},
      {H::kToNativeSeparators, win, "a\\b/c", "a\\b\\c"},
      {H::kToNativeSeparators, win, "C:\\x", "C:\\x"},

      {H::kToForwardSlashes, nullptr, "a\\b\\c", "a/b/c"},
      {H::kToForwardSlashes, nullptr, "\\\\srv\\share/x", "//srv/share/x"},
      {H::kToForwardSlashes, nullptr, "a/b", "a/b"},
      {H::kToForwardSlashes, nullptr, "", ""},

      {H::kDirectoryPart, posix, "/srv/data/*", "/srv/data"},
      {H::kDirectoryPart, posix, "/x", "/"},
      {H::kDirectoryPart, posix, "x", ""},
      {H::kDirectoryPart, posix, "a/b/", "a/b"},
      {H::kDirectoryPart, posix, "a\\b\\c", ""},
      {H::kDirectoryPart, posix, "dir/C:x", "dir"},
      {H::kDirectoryPart, win, "C:\\temp\\*.*", "C:\\temp"},
      {H::kDirectoryPart, win, "C:\\x", "C:\\"},
      {H::kDirectoryPart, win, "C:x", "C:"},
      {H::kDirectoryPart, win, "\\x", "\\"},
      {H::kDirectoryPart, win, "\\\\srv\\share\\f", "\\\\srv\\share"},
      {H::kDirectoryPart, win, "x", ""},

      {H::kFileNamePart, posix, "/srv/data/*", "*"},
      {H::kFileNamePart, posix, "/x", "x"},
      {H::kFileNamePart, posix, "x", "x"},
      {H::kFileNamePart, posix, "a/b/", ""},
      {H::kFileNamePart, posix, "a\\b", "a\\b"},
      {H::kFileNamePart, posix, "C:x", "C:x"},
      {H::kFileNamePart, win, "C:\\temp\\f.txt", "f.txt"},
      {H::kFileNamePart, win, "C:f.txt", "f.txt"},
      {H::kFileNamePart, win, "C:\\", ""},

      {H::kTrimControl, nullptr, "  a b  ", "a b"},
      {H::kTrimControl, nullptr, "\t\r\n\x01x\x1f\x20", "x"},
      {H::kTrimControl, nullptr, "   ", ""},
      {H::kTrimControl, nullptr, "", ""},
      {H::kTrimControl, nullptr, "!x!", "!x!"},           // 33 is kept
      {H::kTrimControl, nullptr, "\x7fx\x7f", "\x7fx\x7f"},  // so is 127
      {H::kTrimControl, nullptr, "\xa0x\xff", "\xa0x\xff"},  // and bytes above 127

      {H::kLastDelimiter, posix, "/srv/data/x", "9"},
      {H::kLastDelimiter, posix, "a/b/", "3"},
      {H::kLastDelimiter, posix, "a\\b", "npos"},
      {H::kLastDelimiter, posix, "C:x", "npos"},
      {H::kLastDelimiter, posix, "", "npos"},
      {H::kLastDelimiter, win, "C:\\temp\\x", "7"},
      {H::kLastDelimiter, win, "C:x", "1"},
      {H::kLastDelimiter, win, "C:\\x:y", "4"},  // the last one, colon or not
      {H::kLastDelimiter, win, "a/b", "npos"},

      // a to z only: not the characters beside them, nor bytes above 127.
      {H::kUpperAscii, nullptr, "azAZ09", "AZAZ09"},
      {H::kUpperAscii, nullptr, "`{@[", "`{@["},
      {H::kUpperAscii, nullptr, "\xe4\xff", "\xe4\xff"},
      {H::kUpperAscii, nullptr, "", ""},
  };
  // Indexed by the helper's enum value, so adding a helper means adding its name here at the same
  // position.
  const char* names[] = {"AddTrailingSeparator", "ToNativeSeparators", "ToForwardSlashes",
                         "DirectoryPart", "FileNamePart", "TrimControl", "LastDelimiter",
                         "UpperAscii"};
  for (const HelperCase& c : cases) {
    // Each trace names the helper, its input and the rules used, since many rows share an input.
    // Null rules add no suffix.
    SCOPED_TRACE(std::string(names[static_cast<int>(c.helper)]) + "(\"" + c.input + "\")" +
                 (c.rules == win ? " with Windows rules" : c.rules ? " with POSIX rules" : ""));
    EXPECT_EQ(Apply(c), c.expected);
  }
}

// The names Windows keeps for devices, whatever their case and extension, and
// the names it would cut (a dot or a blank at the end): reserved under the
// Windows rules, ordinary names under POSIX's.
TEST(PathRulesTest, ReservedNamesUnderTheWindowsRulesOnly) {
  // Device names match whatever the case, and also with any extension, even after a blank ("nul
  // .txt"). Names that end in a dot or a blank are reserved too. "COM10", "LPT" and "con_" are not
  // reserved.
  const struct {
    const char* name;
    bool reserved;
  } cases[] = {
      {"CON", true},          {"con", true},          {"Prn", true},
      {"aux", true},          {"NUL", true},          {"nul.txt", true},
      {"NUL.tar.gz", true},   {"nul .txt", true},     {"Com1.log", true},
      {"COM9", true},         {"lpt1", true},         {"LPT9.x", true},
      {"notes.", true},       {"draft ", true},       {"...", true},
      {"x..", true},          {" ", true},
      {"", false},            {"CONSOLE", false},     {"con_", false},
      {"xcon", false},        {"nul_.txt", false},    {".nul", false},
      {"COM10", false},       {"LPT", false},         {"LPTX", false},
      {"com1x.log", false},   {"a.b", false},         {"..hidden", false},
      {" leading", false},    {"a. b", false},
  };
  // Every name is checked under both rule sets, and the POSIX rules must reserve none of them, not
  // even "CON".
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\"");
    EXPECT_EQ(IsReservedName(c.name, WindowsRules()), c.reserved);
    EXPECT_FALSE(IsReservedName(c.name, PosixRules()));
  }
  EXPECT_TRUE(WindowsRules().reserved_names);
  EXPECT_FALSE(PosixRules().reserved_names);
  // The native rules must either have both drive letters and reserved names or have neither.
  EXPECT_EQ(NativeRules().reserved_names, NativeRules().drive_letters);
}

}  // namespace
}  // namespace kvt
