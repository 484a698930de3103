#include "dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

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
