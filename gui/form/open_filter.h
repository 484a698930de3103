// The open-file dialog's filter, written once as "Name|pattern|Name|pattern"
// (kOpenFilter), in the form each toolkit's dialog takes it.
#ifndef KVT_GUI_FORM_OPEN_FILTER_H_
#define KVT_GUI_FORM_OPEN_FILTER_H_

#include <string>
#include <string_view>

namespace kvtgui {

// Qt's name filters: "Name (pattern pattern);;Name (pattern)". Patterns
// parted by ';' are parted by blanks; "*.*" becomes "*", since Qt's "*.*"
// passes over a name without a dot.
std::string NameFilters(std::string_view filter);

// GetOpenFileName's lpstrFilter: each text ended by a NUL, and one NUL more
// at the end.
std::string NulSeparatedFilter(std::string_view filter);

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_OPEN_FILTER_H_
