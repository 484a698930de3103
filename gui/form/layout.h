// Where the windows' controls stand and what they say: one table that both
// faces build their widgets from.
#ifndef KVT_GUI_FORM_LAYOUT_H_
#define KVT_GUI_FORM_LAYOUT_H_

namespace kvtgui {

struct Rect {
  int left, top, width, height;
};

// The main window.
constexpr int kMainWidth = 546, kMainHeight = 329;
constexpr int kToolBarHeight = 29;
struct ToolButtonPlace {
  const char* name;
  const char* caption;
  const char* glyph;  // icons/<glyph>.xpm: 32 x 16, normal then disabled
  Rect place;
};
constexpr ToolButtonPlace kToolButtons[] = {
    {"NewButton", "New ...", "new", {3, 4, 80, 22}},
    {"OpenButton", "Open ...", "open", {83, 4, 80, 22}},
    {"ExtractButton", "Extract ...", "extract", {163, 4, 80, 22}},
    {"ExitButton", "Exit", "exit", {243, 4, 80, 22}},
};
// Menu captions; the ampersand marks the mnemonic.
constexpr const char* kFileMenu = "&File      ";
constexpr const char* kHelpMenu = "&Help    ";
constexpr const char* kNewItem = "&New ..";
constexpr const char* kOpenItem = "&Open ...";
constexpr const char* kExtractItem = "&Extract ...";
constexpr const char* kExitItem = "E&xit";
constexpr const char* kAboutItem = "&About ...";

// The job dialog, in its design size; the positions inside the group box
// are the group box's own.
constexpr int kJobWidth = 632, kJobHeight = 566;
constexpr Rect kGroupBox{8, 8, 617, 113};
struct ControlPlace {
  const char* name;
  const char* caption;  // buttons' captions; "" for the others
  Rect place;
};
constexpr ControlPlace kLabel1{"Label1", "", {16, 8, 353, 16}};
constexpr ControlPlace kEdit1{"Edit1", "", {16, 24, 353, 23}};
constexpr ControlPlace kButton1{"Button1", "Browse ...", {376, 24, 73, 25}};
constexpr ControlPlace kButton3{"Button3", "&Start", {456, 24, 75, 25}};
constexpr ControlPlace kButton5{"Button5", "Clear", {536, 24, 75, 25}};
constexpr ControlPlace kLabel2{"Label2", "", {16, 56, 353, 16}};
constexpr ControlPlace kEdit2{"Edit2", "", {16, 72, 353, 23}};
constexpr ControlPlace kButton2{"Button2", "Browse ...", {376, 72, 73, 25}};
constexpr ControlPlace kButton4{"Button4", "&Close", {536, 72, 75, 25}};
// Button4's caption while a job runs: it stops the job.
constexpr const char* kStopCaption = "&Stop";
constexpr const char* kDetailsCaption = "&Details ...";

// The grid follows the dialog's size; under it, the status line on the
// left, the Details button and the progress bar on the right.
inline Rect GridPlace(int width, int height) { return {8, 128, width - 20, height - 150}; }
constexpr int kStripHeight = 18, kProgressWidth = 200, kDetailsWidth = 80;
inline Rect ProgressPlace(int width, int height) {
  const Rect grid = GridPlace(width, height);
  return {grid.left + grid.width - kProgressWidth, height - 20, kProgressWidth, kStripHeight};
}
inline Rect DetailsPlace(int width, int height) {
  const Rect bar = ProgressPlace(width, height);
  return {bar.left - 8 - kDetailsWidth, bar.top, kDetailsWidth, kStripHeight};
}
inline Rect StatusPlace(int width, int height) {
  const Rect details = DetailsPlace(width, height);
  const int right = details.left - 8;
  return {8, details.top, right > 8 ? right - 8 : 0, kStripHeight};
}

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_LAYOUT_H_
