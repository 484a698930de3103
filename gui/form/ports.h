// What the windows' logic needs from a face (the Qt one on Linux, the Win32
// one on Windows): the two windows' views, the message box and file
// dialogs, and a queue to the GUI thread. The edits' texts are 8-bit strings,
// as the engine takes and gives them; what is only shown (cells, the status
// line, the progress text, Details and message boxes) is UTF-8, made safe to
// show by the form (shown_text.h). Each face converts them for its widgets.
#ifndef KVT_GUI_FORM_PORTS_H_
#define KVT_GUI_FORM_PORTS_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvtgui {

enum class Icon { kNone, kQuestion, kInformation };
enum class Answer { kOk, kYes, kNo, kCancel };

struct MessageRequest {
  std::string title;
  std::string text;
  Icon icon = Icon::kNone;
  std::vector<Answer> buttons;  // in the order shown
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The button chosen; when the box is closed without a choice, its last
  // button (Cancel, or the only one).
  virtual Answer Message(const MessageRequest& request) = 0;
  // The chosen file's full path, or nothing when cancelled. filter is in
  // the form "Name|pattern|Name|pattern"; default_ext has no dot.
  virtual std::optional<std::string> OpenFile(const std::string& filter,
                                              const std::string& default_ext) = 0;
  // The chosen directory, or nothing when cancelled.
  virtual std::optional<std::string> SelectDirectory(const std::string& caption,
                                                     const std::string& root) = 0;
  // A list too long for a message box: a resizable window no larger than the
  // screen, its text (lines parted by "\n") scrollable and selectable for
  // copying, and a Close button that always shows. Returns when it closes.
  virtual void Details(const std::string& title, const std::string& text) = 0;
};

// The declarations of Dialogs' functions in a face's class.
#define KVTGUI_DIALOGS_OVERRIDES                                                              \
  Answer Message(const MessageRequest& request) override;                                     \
  std::optional<std::string> OpenFile(const std::string& filter,                              \
                                      const std::string& default_ext) override;               \
  std::optional<std::string> SelectDirectory(const std::string& caption,                      \
                                             const std::string& root) override;               \
  void Details(const std::string& title, const std::string& text) override;

// Runs functions on the GUI thread, later, in the order they were posted.
// Post may be called from any thread.
class UiQueue {
 public:
  virtual ~UiQueue() = default;
  virtual void Post(std::function<void()> fn) = 0;
};

// The job dialog's controls. Rows are the grid's: 0 the fixed header, 1 to
// 499 the members.
class JobView {
 public:
  virtual ~JobView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  // Puts the window at left, top; with width 0 it keeps its size.
  virtual void Place(int left, int top, int width, int height) = 0;
  virtual void Maximize() = 0;
  virtual std::string Edit1Text() const = 0;
  virtual void SetEdit1(const std::string& text) = 0;
  virtual std::string Edit2Text() const = 0;
  virtual void SetEdit2(const std::string& text) = 0;
  virtual void SetLabel1(const std::string& text) = 0;
  virtual void SetLabel2(const std::string& text) = 0;
  // Label2, Edit2 and Button2, shown or hidden together.
  virtual void SetSecondRowVisible(bool visible) = 0;
  // The header texts and the columns' widths in pixels.
  virtual void SetHeader(const std::vector<std::string>& texts, const std::vector<int>& widths) = 0;
  virtual void SetCell(int row, int column, const std::string& text) = 0;
  // A row shown dimmed still holds its texts: it is left from an earlier job.
  // Which rows are dimmed the form keeps (JobForm::RowDimmed); this only
  // tells the face to draw the row again.
  virtual void SetRowDimmed(int row, bool dimmed) = 0;
  // Empties rows 1 to 499 (none is dimmed then); the header stays.
  virtual void ClearRows() = 0;
  // Scrolls the grid to row 1 and drops any selection of rows.
  virtual void ShowFirstRow() = 0;
  // Edit1, Edit2, Button1, Button2, Button3 and Button5. Button4 stays
  // enabled: while a job runs it stops the job.
  virtual void SetInputsEnabled(bool enabled) = 0;
  // Button4's caption: "&Close", or "&Stop" while a job runs.
  virtual void SetButton4Caption(const std::string& caption) = 0;
  // Put the keyboard focus in Edit1, or on the grid (when the window is next
  // active, if it is not now).
  virtual void FocusEdit1() = 0;
  virtual void FocusGrid() = 0;
  // The line under the grid, and whether the whole outcome can be opened.
  virtual void SetStatus(const std::string& line, bool has_details) = 0;
  // The bar under the grid: thousandths, and the text shown on it.
  virtual void SetProgress(int thousandths, const std::string& text) = 0;
  // Shows the dialog modally (JobForm::FormShow once it is up); returns when
  // it has closed.
  virtual void ShowModal() = 0;
  // Closes the dialog (ShowModal returns).
  virtual void CloseWindow() = 0;
  virtual bool IsShown() const = 0;
};

// The declarations of JobView's functions in a face's class.
#define KVTGUI_JOB_VIEW_OVERRIDES                                                               \
  void SetCaption(const std::string& caption) override;                                       \
  void Place(int left, int top, int width, int height) override;                              \
  void Maximize() override;                                                                   \
  std::string Edit1Text() const override;                                                     \
  void SetEdit1(const std::string& text) override;                                            \
  std::string Edit2Text() const override;                                                     \
  void SetEdit2(const std::string& text) override;                                            \
  void SetLabel1(const std::string& text) override;                                           \
  void SetLabel2(const std::string& text) override;                                           \
  void SetSecondRowVisible(bool visible) override;                                            \
  void SetHeader(const std::vector<std::string>& texts, const std::vector<int>& widths) override; \
  void SetCell(int row, int column, const std::string& text) override;                        \
  void SetRowDimmed(int row, bool dimmed) override;                                           \
  void ClearRows() override;                                                                  \
  void ShowFirstRow() override;                                                               \
  void SetInputsEnabled(bool enabled) override;                                               \
  void SetButton4Caption(const std::string& caption) override;                                \
  void FocusEdit1() override;                                                                 \
  void FocusGrid() override;                                                                  \
  void SetStatus(const std::string& line, bool has_details) override;                         \
  void SetProgress(int thousandths, const std::string& text) override;                        \
  void ShowModal() override;                                                                  \
  void CloseWindow() override;                                                                \
  bool IsShown() const override;

class MainView {
 public:
  virtual ~MainView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void Place(int left, int top) = 0;
  virtual void CloseWindow() = 0;
};

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_PORTS_H_
