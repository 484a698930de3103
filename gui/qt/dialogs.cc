/*
 * Implements kvtgui::Dialogs with Qt's standard dialogs. Each runs modally with exec() over
 * Owner(), the window that is currently up. Message maps the kvtgui Answer and Icon values to
 * QMessageBox values and back. OpenFile and SelectDirectory give nullopt when cancelled. Details
 * builds a read-only text window sized to its text within the screen.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "open_filter.h"
#include "qt_text.h"

namespace kvtgui {
namespace {

// The dialogs' owner: the modal window if one is up, else the active one.
QWidget* Owner() {
  QWidget* modal = QApplication::activeModalWidget();
  // When no window is active, this gives null, and the dialog opens with no parent.
  return modal ? modal : QApplication::activeWindow();
}

// Each of the four answers maps to one standard button. The trailing return is reached only by a
// value outside those cases.
QMessageBox::StandardButton ToQt(Answer answer) {
  switch (answer) {
    case Answer::kOk: return QMessageBox::Ok;
    case Answer::kYes: return QMessageBox::Yes;
    case Answer::kNo: return QMessageBox::No;
    case Answer::kCancel: return QMessageBox::Cancel;
  }
  return QMessageBox::Cancel;
}

// kNone, and any value not listed, gives NoIcon.
QMessageBox::Icon ToQt(Icon icon) {
  switch (icon) {
    case Icon::kQuestion: return QMessageBox::Question;
    case Icon::kInformation: return QMessageBox::Information;
    case Icon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

Answer QtDialogs::Message(const MessageRequest& request) {
  QMessageBox box(ToQt(request.icon), FromShown(request.title), FromShown(request.text),
                  QMessageBox::NoButton, Owner());
  for (Answer answer : request.buttons) box.addButton(ToQt(answer));
  // exec() returns the standard button that was clicked, which is matched back to the first answer
  // that maps to it. For buttons {kYes, kNo, kCancel}, a click on No returns kNo.
  const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (Answer answer : request.buttons)
    if (ToQt(answer) == chosen) return answer;
  // Closed without a choice: the last button.
  return request.buttons.empty() ? Answer::kOk : request.buttons.back();
}

// NameFilters turns the engine's filter text into Qt's filter syntax. The default suffix is added
// to a typed name that has none: "backup" with "kvt" becomes backup.kvt.
std::optional<std::string> QtDialogs::OpenFile(const std::string& filter,
                                               const std::string& default_ext) {
  QFileDialog dialog(Owner());
  // A name may be typed that does not exist yet: New writes the archive.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(FromEngine(NameFilters(filter)));
  dialog.setDefaultSuffix(FromEngine(default_ext));
  // Cancel or an empty selection gives nullopt. Otherwise only the first selected path is
  // returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToEngine(dialog.selectedFiles().first());
}

std::optional<std::string> QtDialogs::SelectDirectory(const std::string& caption,
                                                      const std::string& root) {
  // caption becomes the title, root the starting directory, and ShowDirsOnly hides files.
  QFileDialog dialog(Owner(), FromEngine(caption), FromEngine(root));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToEngine(dialog.selectedFiles().first());
}

void QtDialogs::Details(const std::string& shown_title, const std::string& shown_text) {
  QWidget* parent = Owner();
  const QString title = FromShown(shown_title);
  const QString text = FromShown(shown_text);
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("DetailsDialog"));
  dialog.setWindowTitle(title);
  dialog.setSizeGripEnabled(true);
  auto* lines = new QPlainTextEdit(&dialog);
  lines->setObjectName(QStringLiteral("DetailsText"));
  lines->setReadOnly(true);
  lines->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Selectable from the keyboard too, so that Ctrl+A and Ctrl+C copy it.
  lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lines->setPlainText(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // In a layout, the Close button stays in view however the window is sized.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(lines);
  layout->addWidget(buttons);

  // As large as the text asks, but never more than most of the screen.
  const QFontMetrics metrics(lines->font());
  // The widest line of the text, in pixels of the text box's font.
  int widest = 0;
  const QStringList all = text.split(QLatin1Char('\n'));
  for (const QString& line : all) widest = std::max(widest, metrics.horizontalAdvance(line));
  // The frame and the document margin on both sides, the vertical scroll bar's width, and 24 more
  // pixels.
  const int chrome = 2 * lines->frameWidth() + 2 * static_cast<int>(lines->document()->documentMargin()) +
                     lines->verticalScrollBar()->sizeHint().width() + 24;
  // Width is widest + chrome + both layout margins. Height is one line spacing per line + chrome +
  // the button row + spacing + both margins. For 3 lines at 16 pixels, the text part is 48.
  const QSize wanted(widest + chrome + 2 * layout->contentsMargins().left(),
                     metrics.lineSpacing() * static_cast<int>(all.size()) + chrome +
                         buttons->sizeHint().height() + layout->spacing() +
                         2 * layout->contentsMargins().top());
  // Uses the owner's screen, else the primary one. With no screen at all, an 800 x 600 area is
  // assumed.
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  // Nine tenths of the available area: 1920 x 1080 gives 1728 x 972.
  const QSize most(room.width() * 9 / 10, room.height() * 9 / 10);
  // At least 320 x 160, then capped. boundedTo comes last, so the cap wins on a small screen.
  // Wanted 200 x 1200 on 1728 x 972 becomes 320 x 972.
  dialog.resize(wanted.expandedTo(QSize(320, 160)).boundedTo(most));
  // The text has the focus from the start, so Ctrl+A and Ctrl+C work at once.
  lines->setFocus();
  dialog.exec();
}

}  // namespace kvtgui
