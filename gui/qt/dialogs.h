// kvtgui::Dialogs on Qt: QMessageBox, QFileDialog and the Details window,
// over the window that is active (as the Win32 face's are). The texts shown
// are UTF-8; the paths go to and from the engine in the 8-bit character set.
#ifndef KVT_GUI_QT_DIALOGS_H_
#define KVT_GUI_QT_DIALOGS_H_

#include <optional>
#include <string>

#include "ports.h"

namespace kvtgui {

class QtDialogs : public Dialogs {
 public:
  KVTGUI_DIALOGS_OVERRIDES
};

}  // namespace kvtgui

#endif  // KVT_GUI_QT_DIALOGS_H_
