// Wildcard matching, file-name comparison and wildcard detection, under the
// rules of both platforms.
#include <gtest/gtest.h>

#include <string>

#include "path_rules.h"
#include "search.h"
#include "test_support.h"

namespace kvt {
namespace {

struct MatchCase {
  const char* mask;
  const char* name;
  bool posix;    // expected under PosixRules()
  bool windows;  // expected under WindowsRules()
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
  return out << "mask \"" << c.mask << "\" name \"" << c.name << "\"";
}

constexpr MatchCase kMatchCases[] = {
    // The three masks that select everything, whatever the name.
    {"*.*", "README", true, true},
    {"*.*", "", true, true},
    {"*", "", true, true},
    {"*", "any.thing", true, true},
    {"", "anything", true, true},
    {"", "", true, true},
    // "?" takes exactly one character.
    {"a?c", "abc", true, true},
    {"a?c", "ac", false, false},
    {"a?c", "abbc", false, false},
    {"?", "", false, false},
    {"?", "*", true, true},
    {"??", "a", false, false},
    {"?*", "a", true, true},
    // "*" takes any run, also none.
    {"*a*", "banana", true, true},
    {"*a", "banana", true, true},
    {"*b", "banana", false, false},
    {"b*n*a", "banana", true, true},
    {"a*b", "ab", true, true},
    {"a*b", "axxb", true, true},
    {"a*b", "axxbc", false, false},
    {"*.txt", ".txt", true, true},
    {"*.txt", "a.txt.bak", false, false},
    {"*.txt", "a.txt", true, true},
    // A lone trailing star takes the rest, also nothing; two stars need the
    // first to take nothing and the second to stand alone.
    {"a*", "a", true, true},
    {"a**", "a", false, false},
    {"a**", "ab", true, true},
    {"**", "", false, false},
    {"**", "a", true, true},
    {"*?", "", false, false},
    // Literal text, with no classes or escapes.
    {"abc", "abc", true, true},
    {"abc", "ab", false, false},
    {"ab", "abc", false, false},
    {"x", "", false, false},
    {"[ab]", "a", false, false},
    {"[ab]", "[ab]", true, true},
    // Windows rules fold a to z only; POSIX rules fold nothing.
    {"*.TXT", "a.txt", false, true},
    {"*.txt", "A.TXT", false, true},
    {"ReadMe", "README", false, true},
    {"a?C", "Abc", false, true},
    {"[", "{", false, false},
    {"@", "`", false, false},
    {"^", "~", false, false},
    {"\xC3\xA9", "\xC3\x89", false, false},  // é and É are not folded
};

TEST(MatchesWildcardTest, TableOfCasesUnderBothRules) {
  for (const MatchCase& c : kMatchCases) {
    EXPECT_EQ(MatchesWildcard(c.mask, c.name, PosixRules()), c.posix) << c << " (POSIX rules)";
    EXPECT_EQ(MatchesWildcard(c.mask, c.name, WindowsRules()), c.windows) << c << " (Windows rules)";
  }
}

TEST(MatchesWildcardTest, HostileMaskFinishesQuickly) {
  // Naive backtracking tries every way to share the name among the stars:
  // exponential in their number. A miss at the very end forces all of them.
  std::string mask;
  for (int i = 0; i < 40; ++i) mask += "*a";
  mask += "*b";
  const std::string name(3000, 'a');
  test::Deadline deadline(20);
  EXPECT_FALSE(MatchesWildcard(mask, name, PosixRules()));
  EXPECT_FALSE(MatchesWildcard(mask, name, WindowsRules()));
  EXPECT_TRUE(MatchesWildcard(mask, name + "b", PosixRules()));
  std::string qmask;
  for (int i = 0; i < 40; ++i) qmask += "*?";
  qmask += "*b";
  EXPECT_FALSE(MatchesWildcard(qmask, name, PosixRules()));
  EXPECT_TRUE(MatchesWildcard(qmask, name + "b", PosixRules()));
}

TEST(MatchesWildcardTest, LongNamesAndMasksAreMatchedInFull) {
  const std::string long_name = std::string(300, 'n') + ".dat";
  EXPECT_TRUE(MatchesWildcard("*.dat", long_name, PosixRules()));
  EXPECT_FALSE(MatchesWildcard("*.txt", long_name, PosixRules()));
  EXPECT_TRUE(MatchesWildcard(long_name, long_name, PosixRules()));
  // A difference past the 254th character still counts.
  std::string differs = long_name;
  differs[280] = 'x';
  EXPECT_FALSE(MatchesWildcard(long_name, differs, PosixRules()));
  EXPECT_FALSE(MatchesWildcard(long_name, differs, WindowsRules()));
  // A mask longer than the name, equal on its first 254 characters.
  EXPECT_FALSE(MatchesWildcard(long_name + "x", long_name, PosixRules()));
  EXPECT_TRUE(MatchesWildcard(std::string(290, '?') + "*", long_name, PosixRules()));
  EXPECT_FALSE(MatchesWildcard(std::string(310, '?'), long_name, PosixRules()));
}

TEST(CompareFileNamesTest, CaseMattersOnlyUnderPosixRules) {
  EXPECT_EQ(CompareFileNames("README.TXT", "readme.txt", WindowsRules()), 0);
  EXPECT_NE(CompareFileNames("README.TXT", "readme.txt", PosixRules()), 0);
  for (const PathRules* rules : {&PosixRules(), &WindowsRules()}) {
    EXPECT_EQ(CompareFileNames("a.txt", "a.txt", *rules), 0);
    EXPECT_EQ(CompareFileNames("", "", *rules), 0);
    EXPECT_NE(CompareFileNames("a.txt", "b.txt", *rules), 0);
    EXPECT_NE(CompareFileNames("a.txt", "a.txt ", *rules), 0);
    EXPECT_NE(CompareFileNames("a", "", *rules), 0);
    EXPECT_NE(CompareFileNames("[", "{", *rules), 0);
  }
}

TEST(HasWildcardsTest, OnlyStarAndQuestionMarkCount) {
  EXPECT_FALSE(HasWildcards(""));
  EXPECT_FALSE(HasWildcards("readme.txt"));
  EXPECT_FALSE(HasWildcards("/data/[ab]/x.txt"));
  EXPECT_TRUE(HasWildcards("*"));
  EXPECT_TRUE(HasWildcards("a?c"));
  EXPECT_TRUE(HasWildcards("/data/*.txt"));
  EXPECT_TRUE(HasWildcards("C:\\data\\file?.*"));
}

}  // namespace
}  // namespace kvt
