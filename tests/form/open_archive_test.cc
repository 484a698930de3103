// An archive opened from outside the menus: named on the command line or
// dropped on the main window. The job dialog is set up as Open sets it up and
// lists the archive once it shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "gui_paths.h"
#include "path_rules.h"
#include "platform/file_system.h"

namespace kvtgui::test {
namespace {

using Args = std::vector<std::string>;

class OpenArchiveTest : public FormTest {
 protected:
  void SetUp() override {
    WriteThreeMemberArchive();
  }

  // OpenArchive, with the face's FormShow once the dialog is up; true when
  // the dialog showed once and its job ended.
  bool OpenAndWait(const std::string& path) {
    bool started_before_show = false;
    view_.modal_body = [&] {
      started_before_show = forms_.started > 0 || job_.Busy();
      job_.FormShow();
    };
    forms_.main.OpenArchive(path);
    view_.modal_body = nullptr;
    EXPECT_FALSE(started_before_show);
    return view_.shown_count == 1 && forms_.WaitForJobs(1);
  }
};

TEST_F(OpenArchiveTest, ListsTheArchiveOnceTheDialogShows) {
  const std::string archive = Path("three.kvt");
  ASSERT_TRUE(OpenAndWait(archive));
  EXPECT_EQ(view_.edit1, archive);
  EXPECT_EQ(forms_.started, 1);
  ExpectThreeMembersListed();
  EXPECT_TRUE(view_.inputs_enabled);
  EXPECT_TRUE(forms_.dialogs.messages.empty());

  // Shown again (restored, say), the dialog starts nothing more.
  job_.FormShow();
  job_.FormActivate();
  EXPECT_EQ(forms_.queue.Pending(), 0u);
  EXPECT_EQ(forms_.started, 1);
}

// Everything but Edit1 as File > Open leaves it, with either platform's rules.
TEST(OpenArchiveSetUpTest, TheDialogIsSetUpAsOpenSetsItUp) {
  struct Seen {
    int mode;
    std::string edit2, label1;
    bool second_row;
    int maximized;
    int shown;
  };
  auto seen = [](const Forms& forms) {
    const FakeJobView& v = forms.job_view;
    return Seen{forms.job.Mode, v.edit2, v.label1, v.second_row_visible, v.maximized,
                v.shown_count};
  };
  for (const NamedRules& r : BothRules()) {
    SCOPED_TRACE(r.name);
    const std::string archive =
        r.rules->paths->drive_letters ? "C:\\data\\backup.kvt" : "/data/backup.kvt";
    Forms by_menu(*r.rules), by_name(*r.rules);
    for (Forms* forms : {&by_menu, &by_name}) {
      forms->job.ExeDir = "/opt/kvt";
      forms->main.New1Click();  // leaves its texts in both rows
      forms->job_view.shown = false;
    }
    by_menu.main.Open1Click();
    by_name.main.OpenArchive(archive);

    const Seen a = seen(by_menu), b = seen(by_name);
    EXPECT_EQ(b.mode, kModeList);
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_EQ(b.edit2, a.edit2);
    EXPECT_EQ(b.label1, "Open (and list contents of) KVT    ");
    EXPECT_EQ(b.label1, a.label1);
    EXPECT_FALSE(b.second_row);
    EXPECT_EQ(b.second_row, a.second_row);
    EXPECT_EQ(b.maximized, a.maximized);
    EXPECT_EQ(b.shown, 2);
    EXPECT_EQ(by_name.job_view.edit1, archive);
  }
}

TEST_F(OpenArchiveTest, ARelativePathIsTakenFromTheCurrentDirectory) {
  kvt::test::ScopedCurrentDir here(dir_.path());
  const std::string whole =
      kvt::AddTrailingSeparator(kvt::platform::FileSystem::System().CurrentDirectory()) + "three.kvt";
  for (const char* given : {"three.kvt", "./three.kvt"}) {
    SCOPED_TRACE(given);
    Forms forms;
    forms.job_view.modal_body = [&] { forms.job.FormShow(); };
    forms.main.OpenArchive(given);
    ASSERT_TRUE(forms.WaitForJobs(1));
    EXPECT_EQ(forms.job_view.edit1, whole);
    EXPECT_EQ(forms.job_view.status, "3 member(s) listed.");
  }
}

// A name that leads nowhere is listed all the same: the status line says why
// nothing is shown, as it does after File > Open.
TEST_F(OpenArchiveTest, AMissingArchiveIsReportedNotPassedOver) {
  const std::string missing = Path("missing.kvt");
  ASSERT_TRUE(OpenAndWait(missing));
  EXPECT_EQ(view_.status.rfind("Nothing listed: ", 0), 0u) << view_.status;
  EXPECT_NE(view_.status.find(missing), std::string::npos) << view_.status;
  EXPECT_TRUE(view_.RowsEmpty());
}

TEST_F(OpenArchiveTest, NothingHappensWhileTheDialogIsShownOrForNoName) {
  forms_.main.OpenArchive("");
  EXPECT_EQ(view_.shown_count, 0);

  int shown_inside = -1, bodies = 0;
  view_.modal_body = [&] {
    if (++bodies > 1) return;  // shown a second time: a fault, and no endless loop
    job_.FormShow();
    forms_.main.OpenArchive(Path("three.kvt"));
    shown_inside = view_.shown_count;
  };
  forms_.main.Open1Click();
  EXPECT_EQ(shown_inside, 1);
  EXPECT_EQ(view_.edit1, "");
  EXPECT_EQ(forms_.queue.Pending(), 0u);
  EXPECT_EQ(forms_.started, 0);
}

// The start belongs to the showing that OpenArchive asked for: a dialog
// closed before it showed does not carry it over to the next command.
TEST_F(OpenArchiveTest, TheStartIsNotCarriedOverToTheNextCommand) {
  view_.modal_body = [&] { job_.Button4Click(); };  // closed at once
  forms_.main.OpenArchive(Path("three.kvt"));
  ASSERT_FALSE(view_.shown);

  view_.modal_body = [&] { job_.FormShow(); };
  forms_.main.Open1Click();
  EXPECT_EQ(forms_.queue.Pending(), 0u);
  EXPECT_EQ(forms_.started, 0);
  EXPECT_EQ(view_.edit1, "");
}

// Closed between FormShow and the start it posted: no job for a hidden dialog.
TEST_F(OpenArchiveTest, NoJobWhenTheDialogClosedBeforeTheStart) {
  view_.modal_body = [&] {
    job_.FormShow();
    job_.Button4Click();
  };
  forms_.main.OpenArchive(Path("three.kvt"));
  ASSERT_TRUE(forms_.queue.RunUntil([&] { return forms_.queue.Pending() == 0; }));
  EXPECT_EQ(forms_.started, 0);
  EXPECT_FALSE(job_.Busy());
}

TEST_F(OpenArchiveTest, OnlyOneDroppedFileIsAnArchive) {
  kvt::test::WriteFile(Path("notes.txt"), "x");
  kvt::test::MakeDirs(Path("folder"));
  const std::string archive = Path("three.kvt");
  struct Case {
    const char* what;
    Args items;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"one file", {archive}, archive},
      // Any name: listing says what it is not, as after File > Open.
      {"a file of any name", {Path("notes.txt")}, Path("notes.txt")},
      {"two files", {archive, Path("notes.txt")}, std::nullopt},
      {"a file and something else", {archive, ""}, std::nullopt},
      {"a directory", {Path("folder")}, std::nullopt},
      {"no local file (a web address)", {""}, std::nullopt},
      {"a file that is not there", {Path("missing.kvt")}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DroppedArchive(c.items), c.opened);
  }
}

TEST(ArchiveArgumentTest, TheFirstArgumentThatIsNoOption) {
  struct Case {
    Args args;
    std::optional<std::string> archive;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"backup.kvt"}, "backup.kvt"},
      {{"/srv/a.kvt", "b.kvt"}, "/srv/a.kvt"},
      {{"-x", "--verbose", "C:\\KVT\\a.kvt"}, "C:\\KVT\\a.kvt"},
      {{"-", "a.kvt"}, "a.kvt"},
      {{"", "a.kvt"}, "a.kvt"},
      {{"--", "-named.kvt"}, "-named.kvt"},
      {{"--", "a.kvt", "b.kvt"}, "a.kvt"},
      {{"--"}, std::nullopt},
      {{"-x", "--", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(ArchiveArgument(c.args), c.archive);
  }
}

TEST(AbsolutePathTest, MadeWholeAgainstTheCurrentDirectory) {
  struct Case {
    const char* rules;
    const char* dir;
    const char* path;
    const char* whole;
  };
  const Case cases[] = {
      {"Linux", "/home/u", "a.kvt", "/home/u/a.kvt"},
      {"Linux", "/home/u", "./a.kvt", "/home/u/a.kvt"},
      {"Linux", "/home/u", "././sub/a.kvt", "/home/u/sub/a.kvt"},
      {"Linux", "/home/u", "../a.kvt", "/home/u/../a.kvt"},
      {"Linux", "/home/u", ".hidden.kvt", "/home/u/.hidden.kvt"},
      {"Linux", "/home/u", ".\\a.kvt", "/home/u/.\\a.kvt"},  // a name on Linux
      {"Linux", "/", "a.kvt", "/a.kvt"},
      {"Linux", "/home/u", "/srv/a.kvt", "/srv/a.kvt"},
      {"Linux", "/home/u", "", ""},
      {"Linux", "", "a.kvt", "a.kvt"},
      {"Windows", "C:\\Users\\u", "a.kvt", "C:\\Users\\u\\a.kvt"},
      {"Windows", "C:\\Users\\u", ".\\a.kvt", "C:\\Users\\u\\a.kvt"},
      {"Windows", "C:\\Users\\u", "./sub\\a.kvt", "C:\\Users\\u\\sub\\a.kvt"},
      {"Windows", "C:\\", "a.kvt", "C:\\a.kvt"},
      {"Windows", "C:\\Users\\u", "D:\\a.kvt", "D:\\a.kvt"},
      {"Windows", "C:\\Users\\u", "D:/a.kvt", "D:/a.kvt"},
      {"Windows", "C:\\Users\\u", "D:a.kvt", "D:a.kvt"},  // D:'s own directory
      {"Windows", "C:\\Users\\u", "\\a.kvt", "C:\\a.kvt"},
      {"Windows", "C:\\Users\\u", "/a.kvt", "C:/a.kvt"},
      {"Windows", "C:\\Users\\u", "\\\\server\\share\\a.kvt", "\\\\server\\share\\a.kvt"},
      {"Windows", "C:\\Users\\u", "//server/share/a.kvt", "//server/share/a.kvt"},
      {"Windows", "\\\\server\\share\\u", "a.kvt", "\\\\server\\share\\u\\a.kvt"},
      {"Windows", "\\\\server\\share\\u", "\\a.kvt", "\\a.kvt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + ": " + c.path + " in " + c.dir);
    const kvt::PathRules& rules =
        std::string(c.rules) == "Linux" ? kvt::PosixRules() : kvt::WindowsRules();
    EXPECT_EQ(AbsolutePath(c.path, c.dir, rules), c.whole);
  }
}

}  // namespace
}  // namespace kvtgui::test
