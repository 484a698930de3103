// Where New and Extract start when the program's own folder is no place for
// the user's files: an installed kvt lives in /usr/bin or under Program
// Files, which a user cannot write.
#ifndef KVT_GUI_FORM_USER_FOLDERS_H_
#define KVT_GUI_FORM_USER_FOLDERS_H_

#include <string>

namespace kvtgui {

// Whether this process can make files in the directory.
bool CanWriteIn(const std::string& dir);

// The user's own folder: $HOME (else the password database's) on Linux,
// the Documents folder on Windows; empty when the system tells none.
std::string UserFolder();

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_USER_FOLDERS_H_
