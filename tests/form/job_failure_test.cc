// Jobs that could not do all they were asked, with the real engine on real
// files: the status line in words, the rows that were written, and the
// Details button with the whole outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_fixture.h"
#include "path_rules.h"
#include "platform/error.h"

namespace kvtgui::test {
namespace {

std::string ErrorText(int error) { return kvt::platform::Error(error).Text(); }

class JobFailureTest : public FormTest {
 protected:
  void SetUp() override {
    WriteTree("src/a.txt", "abc");
    WriteArchive("two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
    kvt::test::WriteFile(Path("short.kvt"), "KVT");
    // A directory where member 1's file would go.
    kvt::test::MakeDirs(Path("blocked/a.txt"));
    kvt::test::MakeDirs(Path("out"));
  }
};

TEST_F(JobFailureTest, StatusTellsWhatFailed) {
  const std::string no_file = ErrorText(kvt::test::kErrorNoSuchFile);
  struct Case {
    const char* what;
    int mode;
    std::string edit1, edit2, status;
  };
  const Case cases[] = {
      {"missing archive", kModeList, Path("missing.kvt"), "",
       "Nothing listed: " + Path("missing.kvt") + ": cannot open the archive: " + no_file + "."},
      {"not an archive", kModeList, Path("short.kvt"), "",
       "Nothing listed: " + Path("short.kvt") +
           ": not a KVT archive: the 16-byte header cannot be read: the file is too short."},
      {"extraction from a missing archive", kModeExtract, Path("missing.kvt"), Path("out"),
       "Nothing extracted: " + Path("missing.kvt") + ": cannot open the archive: " + no_file + "."},
      {"no file fits", kModeCreate, Path("none.kvt"),
       kvt::AddTrailingSeparator(Path("src")) + "*.none",
       "0 file(s) archived: no file fits " + kvt::AddTrailingSeparator(Path("src")) +
           "*.none; no archive written."},
      {"archive in a directory that is not there", kModeCreate, Path("nodir/x.kvt"),
       AllIn(Path("src")),
       "No archive written: " + Path("nodir/x.kvt") + ": cannot write the archive: " + no_file +
           "; any earlier archive of that name is unchanged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Forms forms;
    ASSERT_TRUE(forms.RunJob(c.mode, c.edit1, c.edit2));
    EXPECT_EQ(forms.job_view.status, c.status);
    EXPECT_FALSE(forms.job_view.has_details);
    EXPECT_TRUE(forms.job_view.RowsEmpty());
  }
  EXPECT_FALSE(kvt::test::Exists(Path("none.kvt")));
  EXPECT_FALSE(kvt::test::Exists(Path("nodir")));
}

// One member that cannot be written: its row stays empty, the next one's
// shows, the line names the cause, and Details holds it.
TEST_F(JobFailureTest, AMemberThatCannotBeWritten) {
  EnterInputs(kModeExtract, Path("two.kvt"), Path("blocked"));
  ASSERT_TRUE(forms_.StartAndWait());
  const std::string problem = Path("blocked/a.txt") + ": cannot create the file: " +
                              kvt::platform::kErrorIsDirectory.Text() + "; member #1 skipped";
  EXPECT_EQ(view_.status, "1 file(s) extracted. " + problem + ".");
  EXPECT_EQ(view_.Row(1), Cells(kColumns));
  EXPECT_EQ(view_.Row(2, 2), (Cells{"b.txt", "\\"}));
  EXPECT_TRUE(view_.has_details);
  EXPECT_EQ(DetailsLines(), std::vector<std::string>{problem});
  EXPECT_TRUE(forms_.dialogs.messages.empty());
  EXPECT_EQ(kvt::test::ReadFile(Path("blocked/b.txt")), "hello");
}

}  // namespace
}  // namespace kvtgui::test
