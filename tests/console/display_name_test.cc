// The name the usage shows, from argv[0] as each system passes it: Linux a
// path with "/", Windows (and Wine) a path with "\" and a drive, sometimes
// with "/".
#include <gtest/gtest.h>

#include "path_rules.h"
#include "usage.h"

namespace kvttool {
namespace {

TEST(DisplayNameTest, TheProgramsNameWithoutItsDirectoryAndExtension) {
  const kvt::PathRules* posix = &kvt::PosixRules();
  const kvt::PathRules* win = &kvt::WindowsRules();
  const struct {
    const char* argv0;
    const kvt::PathRules* rules;
    const char* shown;
  } cases[] = {
      {"/usr/local/bin/kvttool", posix, "kvttool"},
      {"./kvttool.bin", posix, "kvttool"},
      {"bin.d/kvttool", posix, "kvttool"},
      {"./kvt.tool.bin", posix, "kvt.tool"},
      {"./.kvttool", posix, ""},
      {"kvttool", posix, "kvttool"},
      {"", posix, ""},
      {"dir\\kvttool.exe", posix, "dir\\kvttool"},  // "\" is a name's byte on Linux
      {"C:kvttool", posix, "C:kvttool"},
      {"C:\\Program Files\\kvt\\kvttool.exe", win, "kvttool"},
      {"Z:\\tmp\\bin.d\\kvttool", win, "kvttool"},
      {"Z:\\tmp\\kvt.tool.bin", win, "kvt.tool"},
      {"Z:\\tmp\\.kvttool", win, ""},
      {"tools/kvttool.exe", win, "kvttool"},
      {"C:kvttool.exe", win, "kvttool"},
      {"kvttool.exe", win, "kvttool"},
      {"KVTTOOL.EXE", win, "KVTTOOL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayName(c.argv0, *c.rules), c.shown)
        << c.argv0 << (c.rules == win ? " with Windows rules" : " with POSIX rules");
  }
  EXPECT_EQ(DisplayName(nullptr), "");
  EXPECT_EQ(DisplayName("C:\\bin\\kvttool.exe"), kvt::NativeRules().drive_letters ? "kvttool" : "C:\\bin\\kvttool");
}

}  // namespace
}  // namespace kvttool
