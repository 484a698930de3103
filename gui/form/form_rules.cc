/*
 * Gives each platform's FormRules as a function-local static, built once on the first call;
 * NativeFormRules picks between the two by whether _WIN32 is defined. Also assembles the caption,
 * the About text and the message-box title from the program's title, version, author and path.
 */
#include "form_rules.h"

#include "kvt_abi.h"
#include "platform/system.h"
#include "shown_text.h"

namespace kvtgui {

const FormRules& LinuxFormRules() {
  static const FormRules rules{&kvt::PosixRules(), false, 750, 550, Latin1ToUtf8};
  return rules;
}

const FormRules& WindowsFormRules() {
  static const FormRules rules{&kvt::WindowsRules(), true, 0, 0, AnsiToUtf8};
  return rules;
}

const FormRules& NativeFormRules() {
#ifdef _WIN32
  static const FormRules rules{&kvt::NativeRules(), true, 0, 0, AnsiToUtf8};
#else
  static const FormRules rules{&kvt::NativeRules(), false, 750, 550, Latin1ToUtf8};
#endif
  return rules;
}

std::string Caption() {
  return std::string(KVTTitle()) + ' ' + KVTVersion() + ' ' + KVTAuthor();
}

std::string AboutText() {
  return std::string(KVTTitle()) + ' ' + KVTVersion() + "\r\nA super tool for manipulating KVT files.\r\n" +
         KVTAuthor();
}

std::string ApplicationTitle() {
  std::string name = kvt::FileNamePart(kvt::platform::ProgramPath());
  // Only the last dot goes: "kvtgui.exe" gives "kvtgui", "a.b.c" gives "a.b", and a name with no
  // dot is kept whole.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace kvtgui
