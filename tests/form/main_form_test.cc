// The main window: its commands, the About box, Exit, and both windows'
// captions and places, with either platform's rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "form_fixture.h"
#include "path_rules.h"
#include "platform/system.h"
#include "user_folders.h"

namespace kvtgui::test {
namespace {

// The caption is the title, version and author joined by single spaces. CaptionsPlacesAndSizes
// also pins the whole text as a literal, so a change to any of the three parts must be copied
// there too.
std::string ExpectedCaption() {
  return std::string(KVTTitle()) + ' ' + KVTVersion() + ' ' + KVTAuthor();
}

enum class Command { kNew, kOpen, kExtract };

// Maps each Command value to its menu click handler, so one table of cases can drive New, Open and
// Extract alike.
void RunCommand(MainForm& main, Command command) {
  switch (command) {
    case Command::kNew: main.New1Click(); break;
    case Command::kOpen: main.Open1Click(); break;
    case Command::kExtract: main.Extract1Click(); break;
  }
}

TEST(MainFormTest, CommandsSetUpTheJobDialog) {
  struct Case {
    const char* rules;  // "Linux" or "Windows"
    const char* exe_dir;
    Command command;
    int mode;
    const char* edit1;
    const char* edit2;  // what Edit2 holds after the command
    const char* label1;
    const char* label2;  // what Label2 shows after it; Open hides it and is not asked
    bool second_row;
  };
  // Before each command Edit2 holds "earlier".
  const Case cases[] = {
      {"Linux", "/opt/kvt", Command::kNew, 1, "/opt/kvt/project1.kvt", "/opt/kvt/*",
       "Create a new KVT archive ", "File specifications for KVT creation ", true},
      {"Linux", "/opt/kvt", Command::kOpen, 2, "", "earlier",
       "Open (and list contents of) KVT    ", nullptr, false},
      {"Linux", "/opt/kvt", Command::kExtract, 3, "", "/opt/kvt/tmp", "Extract files from KVT    ",
       "Destination directory ", true},
      {"Windows", "C:\\KVT", Command::kNew, 1, "C:\\KVT\\project1.kvt", "C:\\KVT\\*.*",
       "Create a new KVT archive ", "File specifications for KVT creation ", true},
      {"Windows", "C:\\KVT", Command::kOpen, 2, "", "earlier",
       "Open (and list contents of) KVT    ", nullptr, false},
      {"Windows", "C:\\KVT", Command::kExtract, 3, "", "C:\\KVT\\tmp", "Extract files from KVT    ",
       "Destination directory ", true},
      // A program in a root: one separator, not two.
      {"Linux", "/", Command::kNew, 1, "/project1.kvt", "/*", "Create a new KVT archive ",
       "File specifications for KVT creation ", true},
      {"Linux", "/", Command::kExtract, 3, "", "/tmp", "Extract files from KVT    ",
       "Destination directory ", true},
      {"Windows", "C:\\", Command::kNew, 1, "C:\\project1.kvt", "C:\\*.*",
       "Create a new KVT archive ", "File specifications for KVT creation ", true},
      {"Windows", "C:\\", Command::kExtract, 3, "", "C:\\tmp", "Extract files from KVT    ",
       "Destination directory ", true},
  };
  // Each case builds a fresh Forms. Shown and maximized counts therefore start anew, and no state
  // from an earlier case leaks in.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + " rules, ExeDir " + c.exe_dir + ", mode " +
                 std::to_string(c.mode));
    // Any rules text other than "Linux" selects the Windows rules.
    Forms forms(std::string(c.rules) == "Linux" ? LinuxFormRules() : WindowsFormRules());
    FakeJobView& view = forms.job_view;
    forms.job.ExeDir = c.exe_dir;
    forms.job.ExeDirWritable = true;
    // Both edits are seeded with other text. An expected empty Edit1 then proves the command
    // cleared it, and an expected "earlier" in Edit2 proves Open left it alone.
    view.edit1 = "earlier archive";
    view.edit2 = "earlier";
    // Seeded with the opposite of the expected value, so the check below fails if the command
    // leaves the second row as it found it.
    view.second_row_visible = !c.second_row;
    // The count before the command is kept, so each command must maximize the dialog exactly once,
    // whatever Forms did at creation.
    const int maximized = view.maximized;

    RunCommand(forms.main, c.command);

    EXPECT_EQ(forms.job.Mode, c.mode);
    EXPECT_EQ(view.edit1, c.edit1);
    EXPECT_EQ(view.edit2, c.edit2);
    EXPECT_EQ(view.label1, c.label1);
    if (c.label2) {
      EXPECT_EQ(view.label2, c.label2);
    }
    EXPECT_EQ(view.second_row_visible, c.second_row);
    // One maximize per command: with a starting count of 2, the view must report 3 afterwards.
    EXPECT_EQ(view.maximized, maximized + 1);
    EXPECT_EQ(view.shown_count, 1);
    // A command only sets the dialog up. It shows no message and starts no job; a job starts only
    // after the dialog is shown.
    EXPECT_TRUE(forms.dialogs.messages.empty());
    EXPECT_EQ(forms.started, 0);
  }
}

// An installed program's folder (/usr/bin, Program Files) is no place for
// the user's archive or extracted files: New and Extract start in the
// user's own folder when the program's cannot be written.
TEST(MainFormTest, AnInstalledProgramStartsInTheUsersFolder) {
  // writable feeds ExeDirWritable. An empty user_dir stands for no known folder of the user's,
  // which makes the program's folder the fallback even when it cannot be written.
  struct Case {
    const char* rules;
    bool writable;
    const char* user_dir;
    const char* new_edit1;
    const char* extract_edit2;
  };
  const Case cases[] = {
      {"Linux", false, "/home/ann", "/home/ann/project1.kvt", "/home/ann/tmp"},
      {"Linux", true, "/home/ann", "/usr/bin/project1.kvt", "/usr/bin/tmp"},
      // No folder of the user's known: the program's, as ever.
      {"Linux", false, "", "/usr/bin/project1.kvt", "/usr/bin/tmp"},
      {"Windows", false, "C:\\Users\\ann\\Documents", "C:\\Users\\ann\\Documents\\project1.kvt",
       "C:\\Users\\ann\\Documents\\tmp"},
  };
  // New and Extract run on the same Forms, one after the other. New's result is read from Edit1
  // and Extract's from Edit2.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + (c.writable ? ", writable" : ", not writable") + ", user dir " +
                 c.user_dir);
    const bool linux_rules = std::string(c.rules) == "Linux";
    Forms forms(linux_rules ? LinuxFormRules() : WindowsFormRules());
    forms.job.ExeDir = linux_rules ? "/usr/bin" : "C:\\Program Files\\KVT";
    forms.job.ExeDirWritable = c.writable;
    forms.job.UserDir = c.user_dir;
    RunCommand(forms.main, Command::kNew);
    EXPECT_EQ(forms.job_view.edit1, c.new_edit1);
    RunCommand(forms.main, Command::kExtract);
    EXPECT_EQ(forms.job_view.edit2, c.extract_edit2);
  }
}

// Runs against the real file system. A fresh temporary directory can be written, a path inside it
// that does not exist cannot, and the test machine must report some user folder.
TEST(MainFormTest, WhetherAFolderCanBeWrittenIsAskedOfTheSystem) {
  kvt::test::ScopedTempDir tmp;
  EXPECT_TRUE(CanWriteIn(tmp.path()));
  EXPECT_FALSE(CanWriteIn(tmp / "missing"));
  EXPECT_FALSE(UserFolder().empty());
}

TEST(MainFormTest, AboutBox) {
  Forms forms;
  forms.main.About1Click();
  // The About box must be the only message, sent through the fake dialogs. The job dialog stays
  // unshown.
  ASSERT_EQ(forms.dialogs.messages.size(), 1u);
  const MessageRequest& about = forms.dialogs.messages[0];
  // The program's file name, without ".exe" on Windows.
  EXPECT_EQ(about.title, kProgramName);
  EXPECT_EQ(about.text, std::string(KVTTitle()) + ' ' + KVTVersion() +
                            "\r\nA super tool for manipulating KVT files.\r\n" + KVTAuthor());
  EXPECT_EQ(about.icon, Icon::kNone);
  EXPECT_EQ(about.buttons, std::vector<Answer>{Answer::kOk});
  EXPECT_EQ(forms.job_view.shown_count, 0);
}

TEST(MainFormTest, ExitClosesTheMainWindowButNotWhileTheJobDialogIsShown) {
  Forms forms;
  // Start values that the expectations reject, so the test fails if modal_body never ran while the
  // dialog was shown.
  bool closable_while_shown = true;
  int closed_while_shown = -1;
  forms.job_view.modal_body = [&] {
    closable_while_shown = forms.main.CloseRequested();
    forms.main.Exit1Click();
    closed_while_shown = forms.main_view.closed_count;
    // Closing the dialog from inside the body is what lets Open1Click return with the job dialog
    // hidden.
    forms.job.Button4Click();  // Close
  };
  forms.main.Open1Click();
  EXPECT_FALSE(closable_while_shown);
  EXPECT_EQ(closed_while_shown, 0);
  EXPECT_FALSE(forms.job_view.shown);

  // Once the dialog is hidden, closing is allowed, and Exit closes the main window exactly once.
  EXPECT_TRUE(forms.main.CloseRequested());
  forms.main.Exit1Click();
  EXPECT_EQ(forms.main_view.closed_count, 1);
}

TEST(MainFormTest, CaptionsPlacesAndSizes) {
  for (const NamedRules& r : BothRules()) {
    SCOPED_TRACE(r.name);
    Forms forms(*r.rules);  // creates both windows
    const bool windows = std::string(r.name) == "Windows";
    EXPECT_EQ(forms.main_view.caption, ExpectedCaption());
    EXPECT_EQ(forms.main_view.caption, "KVT tool  v0.6  written by the KVT archiver team");
    // The main window is placed once, at (1, 1).
    EXPECT_EQ(forms.main_view.places, (std::vector<std::pair<int, int>>{{1, 1}}));
    FakeJobView& view = forms.job_view;
    EXPECT_EQ(view.caption, ExpectedCaption());
    // Linux gives the dialog a normal size to return to; Windows keeps its own.
    const FakeJobView::Placement expected = windows ? FakeJobView::Placement{1, 1, 0, 0}
                                                    : FakeJobView::Placement{1, 1, 750, 550};
    EXPECT_EQ(view.places, std::vector<FakeJobView::Placement>{expected});
    // Headers and widths pair up by position: "File name" is 250 wide and both offsets are 135
    // wide.
    EXPECT_EQ(view.Header(), (std::vector<std::string>{"File name", "Destination", "Size (bytes)",
                                                       "ID #", "Start offset", "End offset"}));
    EXPECT_EQ(view.widths, (std::vector<int>{250, 200, 100, 80, 135, 135}));

    // Windows returns the dialog to maximized whenever it shows or is activated.
    const int before = view.maximized;
    forms.job.FormShow();
    // For example, from a count of 4, Windows expects 5 after FormShow and 6 after FormActivate,
    // while Linux stays at 4 both times.
    EXPECT_EQ(view.maximized, before + (windows ? 1 : 0));
    forms.job.FormActivate();
    EXPECT_EQ(view.maximized, before + (windows ? 2 : 0));
  }
}

TEST(MainFormTest, ExeDirIsTheProgramsDirectory) {
#ifdef _WIN32
  // ProgramPath names the executable file, which on Windows ends in ".exe".
  const std::string program = std::string(kProgramName) + ".exe";
#else
  const std::string program = kProgramName;
#endif
  Forms forms;  // the build's own rules
  const std::string& dir = forms.job.ExeDir;
  ASSERT_FALSE(dir.empty());
  const kvt::PathRules& rules = *NativeFormRules().paths;
  // ExeDir carries no trailing separator. AddTrailingSeparator restores exactly one before the
  // program name, so "/opt/kvt" becomes "/opt/kvt/" plus the name.
  EXPECT_NE(dir.back(), rules.separator);
  EXPECT_EQ(kvt::AddTrailingSeparator(dir, rules) + program, kvt::platform::ProgramPath());
}

}  // namespace
}  // namespace kvtgui::test
