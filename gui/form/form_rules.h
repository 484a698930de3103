// Where the windows differ between Windows and Linux, as values, so that the
// logic runs with either platform's rules on any host.
#ifndef KVT_GUI_FORM_FORM_RULES_H_
#define KVT_GUI_FORM_FORM_RULES_H_

#include <string>
#include <string_view>

#include "path_rules.h"

namespace kvtgui {

struct FormRules {
  const kvt::PathRules* paths;
  // Windows: the job dialog returns to maximized whenever it is shown or
  // activated.
  bool maximize_on_show;
  // Linux: the job dialog's normal size (0: the design size).
  int normal_width;
  int normal_height;
  // Bytes that are not UTF-8, read in the system's 8-bit code page.
  std::string (*eight_bit_to_utf8)(std::string_view bytes);
};

const FormRules& LinuxFormRules();
const FormRules& WindowsFormRules();
// The rules of the build that is running.
const FormRules& NativeFormRules();

// The window captions: title, version and author, a blank between each.
std::string Caption();
// The About box's three lines, parted by CR LF.
std::string AboutText();
// The program's file name without its extension: the message boxes' title.
std::string ApplicationTitle();

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_FORM_RULES_H_
