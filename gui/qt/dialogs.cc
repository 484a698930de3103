#include "dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

QMessageBox::StandardButton QtDialogs::Message(QWidget* parent, const MessageRequest& request) {
  QMessageBox box(request.icon, request.title, request.text, QMessageBox::NoButton, parent);
  for (QMessageBox::StandardButton button : request.buttons) box.addButton(button);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> QtDialogs::OpenFile(QWidget* parent, const QString& filter,
                                           const QString& default_suffix) {
  QFileDialog dialog(parent);
  // A name may be typed that does not exist yet: New writes the archive.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(default_suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::SelectDirectory(QWidget* parent, const QString& caption,
                                                  const QString& root) {
  QFileDialog dialog(parent, caption, root);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

void QtDialogs::Details(QWidget* parent, const QString& title, const QString& text) {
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
  int widest = 0;
  const QStringList all = text.split(QLatin1Char('\n'));
  for (const QString& line : all) widest = std::max(widest, metrics.horizontalAdvance(line));
  const int chrome = 2 * lines->frameWidth() + 2 * static_cast<int>(lines->document()->documentMargin()) +
                     lines->verticalScrollBar()->sizeHint().width() + 24;
  const QSize wanted(widest + chrome + 2 * layout->contentsMargins().left(),
                     metrics.lineSpacing() * static_cast<int>(all.size()) + chrome +
                         buttons->sizeHint().height() + layout->spacing() +
                         2 * layout->contentsMargins().top());
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const QSize most(room.width() * 9 / 10, room.height() * 9 / 10);
  dialog.resize(wanted.expandedTo(QSize(320, 160)).boundedTo(most));
  lines->setFocus();
  dialog.exec();
}

TOpenDialog::TOpenDialog(Dialogs& dialogs, QObject* parent) : QObject(parent), dialogs_(dialogs) {}

QString TOpenDialog::QtFilter() const {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // "*.*" names every file where the name may lack a dot as well.
    for (QString& pattern : patterns)
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute(QWidget* parent) {
  std::optional<QString> chosen = dialogs_.OpenFile(parent, QtFilter(), DefaultExt);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
