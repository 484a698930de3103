// Names from archives as the windows show them: control characters escaped
// by kvttool's rule, UTF-8 kept, other bytes read in the 8-bit code page;
// in the grid, the status line and Details alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_fixture.h"
#include "shown_text.h"

namespace kvtgui::test {
namespace {

TEST(ShownTextTest, ControlsEscapedAndBytesDecoded) {
  struct Case {
    const char* what;
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"plain", "readme.txt", "readme.txt"},
      {"UTF-8 kept", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"Latin-1 decoded", "caf\xe9.txt", "caf\xc3\xa9.txt"},
      {"a line break cannot start a line", "a\nb.txt", "a\\x0ab.txt"},
      {"carriage return, tab, escape, DEL", "\r\t\x1b[2J\x7f", "\\x0d\\x09\\x1b[2J\\x7f"},
      {"a C1 control as one byte", "x\x9by", "x\\x9by"},
      {"a C1 control in UTF-8", "x\xc2\x9by", "x\\xc2\\x9by"},
      {"Latin-1 beside a control", "\xe9\n", "\xc3\xa9\\x0a"},
  };
  for (const NamedRules& r : BothRules())
    for (const Case& c : cases)
      EXPECT_EQ(ShownText(c.bytes, *r.rules), c.shown) << r.name << ": " << c.what;
}

// A crafted name cannot forge a line of Details or hide in the grid.
TEST_F(FormTest, HostileNamesAreShownEscapedEverywhere) {
  WriteArchive("hostile.kvt", {{"ok.txt", "\\", "a"},
                               {"a\nb.txt forged", "\\", "b"},
                               {"caf\xe9", "\\", "c"},
                               {"../\x1b[31m\nred", "\\", "d"}});
  EnterInputs(kModeList, Path("hostile.kvt"));
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_EQ(view_.Row(2)[0], "a\\x0ab.txt forged");
  EXPECT_EQ(view_.Row(3)[0], "caf\xc3\xa9");
  EXPECT_EQ(view_.Row(4)[0], "../\\x1b[31m\\x0ared");

  // One member refused for its name, which holds a line break.
  WriteArchive("unsafe.kvt", {{"../\x1b[31m\nred", "\\", "d"}});
  EnterInputs(kModeExtract, Path("unsafe.kvt"), Path("out"));
  ASSERT_TRUE(forms_.StartAndWait());
  const std::string line = Path("unsafe.kvt") +
                           ": stored name \"../\\x1b[31m\\x0ared\" leads outside the target "
                           "directory; member #1 skipped";
  EXPECT_EQ(DetailsLines(), std::vector<std::string>{line}) << "one problem, one line";
  EXPECT_EQ(view_.status.rfind("0 file(s) extracted. " + line + ".", 0), 0u) << view_.status;
}

}  // namespace
}  // namespace kvtgui::test
