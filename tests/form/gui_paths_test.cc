// The job dialog's path rules, with the rules of either platform.
#include <gtest/gtest.h>

#include <string>

#include "gui_paths.h"
#include "path_rules.h"

namespace kvtgui {
namespace {

// Maps a case's platform text to the path rules: "win" picks the Windows rules, and any other
// text, "posix" included, picks the POSIX rules.
const kvt::PathRules& Rules(const std::string& platform) {
  return platform == "win" ? kvt::WindowsRules() : kvt::PosixRules();
}

// Each case splits one path into the directory part from DirectoryOf and the name part from
// kvt::FileNamePart. A root or a drive keeps its separator in the directory part ("C:\\a.txt"
// gives "C:\\"), a doubled separator stays in the directory part whole, and only the platform's
// own separator splits, so a slash on Windows or a colon on POSIX belongs to the name.
TEST(GuiPathsTest, SplitsPaths) {
  struct Case {
    const char* what;
    const char* platform;
    const char* path;
    const char* directory;
    const char* name;
  };
  const Case cases[] = {
      {"win file in a directory", "win", "C:\\dir\\a.txt", "C:\\dir", "a.txt"},
      {"win file in a root", "win", "C:\\a.txt", "C:\\", "a.txt"},
      {"win drive-relative", "win", "C:a.txt", "C:", "a.txt"},
      {"win doubled separator", "win", "C:\\dir\\\\a.txt", "C:\\dir\\\\", "a.txt"},
      {"win slash is no separator", "win", "C:/dir/a.txt", "C:", "/dir/a.txt"},
      {"posix file in the root", "posix", "/a", "/", "a"},
      {"posix file in a directory", "posix", "/tmp/x/a.txt", "/tmp/x", "a.txt"},
      {"posix trailing separator", "posix", "/tmp/out/", "/tmp/out", ""},
      {"posix doubled root", "posix", "//a", "//", "a"},
      {"posix colon is no drive", "posix", "c:a.txt", "", "c:a.txt"},
      {"posix backslash is no separator", "posix", "a\\b", "", "a\\b"},
      {"no delimiter", "posix", "a.txt", "", "a.txt"},
  };
  // SCOPED_TRACE tags any failure with the case's description, so one loop over many cases still
  // names the case that failed; the same rules serve both checks, so a case's directory and name
  // come from one platform.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DirectoryOf(c.path, Rules(c.platform)), c.directory);
    EXPECT_EQ(kvt::FileNamePart(c.path, Rules(c.platform)), c.name);
  }
}

// Edit2's text (a filespec or a destination directory) and the path the
// engine reports, to the Destination column.
TEST(GuiPathsTest, ShowsMemberDirectories) {
  struct Case {
    const char* what;
    const char* platform;
    const char* job_dir;
    const char* path;
    const char* shown;
  };
  // From these cases, a member directly below the job directory shows a single backslash on either
  // platform. A member in a subdirectory shows that subdirectory with a leading slash, even on
  // Windows. When Edit2 ends in a separator, the subdirectory shows without one, as "docs".
  const Case cases[] = {
      {"win create, top", "win", "C:\\data\\*.*", "C:\\data\\a.txt", "\\"},
      {"win create, subdirectory", "win", "C:\\data\\*.*", "C:\\data\\docs\\b.txt", "/docs"},
      {"win create, two levels", "win", "C:\\data\\*.*", "C:\\data\\docs\\old\\c", "/docs/old"},
      {"win extract, top", "win", "C:\\out", "C:\\out\\a.txt", "\\"},
      {"win extract, subdirectory", "win", "C:\\out", "C:\\out\\docs\\b.txt", "/docs"},
      {"win extract into C:\\out\\, top", "win", "C:\\out\\", "C:\\out\\a.txt", "\\"},
      {"win extract into C:\\out\\, subdirectory", "win", "C:\\out\\", "C:\\out\\docs\\b.txt", "docs"},
      {"posix create, top", "posix", "/srv/data/*", "/srv/data/a", "\\"},
      {"posix create, two levels", "posix", "/srv/data/*", "/srv/data/docs/old/c", "/docs/old"},
      // The root's separator is the directory part itself, and goes with it.
      {"posix create from the root", "posix", "/*", "/docs/b", "docs"},
      {"posix extract, top", "posix", "/tmp/out", "/tmp/out/a", "\\"},
      {"posix extract, subdirectory", "posix", "/tmp/out", "/tmp/out/docs/b", "/docs"},
      {"posix extract into /tmp/out/, top", "posix", "/tmp/out/", "/tmp/out/a", "\\"},
      {"posix extract into /tmp/out/", "posix", "/tmp/out/", "/tmp/out/docs/b", "docs"},
  };
  // The Destination text is derived from Edit2's text and the reported path together, so the same
  // path can show "/docs" or "docs" depending on how the user typed the directory.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MemberDestination(c.job_dir, c.path, Rules(c.platform)), c.shown);
  }
}

}  // namespace
}  // namespace kvtgui
