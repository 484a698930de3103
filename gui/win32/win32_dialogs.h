// kvtgui::Dialogs on Win32: MessageBoxW (the texts are UTF-8),
// GetOpenFileNameA and SHBrowseForFolderA (the paths go to the engine as
// they are) and the Details window, owned by the thread's active window.
#ifndef KVT_GUI_WIN32_WIN32_DIALOGS_H_
#define KVT_GUI_WIN32_WIN32_DIALOGS_H_

#include <optional>
#include <string>
#include <vector>

#include "ports.h"

namespace kvtwin {

class Win32Dialogs : public kvtgui::Dialogs {
 public:
  using Answer = kvtgui::Answer;
  using MessageRequest = kvtgui::MessageRequest;
  KVTGUI_DIALOGS_OVERRIDES
};

}  // namespace kvtwin

#endif  // KVT_GUI_WIN32_WIN32_DIALOGS_H_
