// The Qt side of the dialogs: the boxes and file dialogs that the program
// shows, answered from a timer as a person would.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "dialogs.h"

namespace {

// A file dialog is ready once its model has read the directory it shows;
// what is selected before that may be undone by the reading.
bool Ready(QWidget* dialog) {
  auto* files = qobject_cast<QFileDialog*>(dialog);
  if (!files) return true;
  auto* model = files->findChild<QFileSystemModel*>();
  return model && model->rowCount(model->index(files->directory().absolutePath())) > 0;
}

// Runs act on the modal dialog of type T once it shows and is ready. A
// dialog that act leaves open is closed after a while, so that a fault
// fails the test instead of hanging it.
template <typename T>
void WhenShown(const std::function<void(T*)>& act) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !Ready(dialog)) return;
    poll->stop();
    poll->deleteLater();
    act(dialog);
    QTimer::singleShot(5000, dialog, [dialog] {
      qWarning("the dialog was left open");
      static_cast<QDialog*>(dialog)->reject();
    });
  });
  poll->start(10);
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void messageBoxShowsWhatIsAsked_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<QList<QMessageBox::StandardButton>>("buttons");
    QTest::addColumn<int>("click");  // NoButton: Escape
    QTest::addColumn<int>("result");
    const QList<QMessageBox::StandardButton> ync{QMessageBox::Yes, QMessageBox::No,
                                                 QMessageBox::Cancel};
    QTest::newRow("question, No") << int(QMessageBox::Question) << ync << int(QMessageBox::No)
                                  << int(QMessageBox::No);
    QTest::newRow("question, Yes")
        << int(QMessageBox::Question) << ync << int(QMessageBox::Yes) << int(QMessageBox::Yes);
    QTest::newRow("question, Escape cancels")
        << int(QMessageBox::Question) << ync << int(QMessageBox::NoButton)
        << int(QMessageBox::Cancel);
    QTest::newRow("plain box, one OK")
        << int(QMessageBox::NoIcon) << QList<QMessageBox::StandardButton>{QMessageBox::Ok}
        << int(QMessageBox::NoButton) << int(QMessageBox::Ok);
  }

  void messageBoxShowsWhatIsAsked() {
    QFETCH(int, icon);
    QFETCH(QList<QMessageBox::StandardButton>, buttons);
    QFETCH(int, click);
    QFETCH(int, result);
    QString title, text;
    int seen_icon = -1;
    QList<QMessageBox::StandardButton> seen_buttons;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      seen_icon = box->icon();
      for (QAbstractButton* b : box->buttons()) seen_buttons << box->standardButton(b);
      if (click == QMessageBox::NoButton)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        box->button(static_cast<QMessageBox::StandardButton>(click))->click();
    });
    QtDialogs dialogs;
    const MessageRequest request{QStringLiteral("kvt"),
                                 QStringLiteral("Overwrite existing file /a.kvt?"),
                                 static_cast<QMessageBox::Icon>(icon), buttons};
    QCOMPARE(int(dialogs.Message(nullptr, request)), result);
    QCOMPARE(title, QStringLiteral("kvt"));
    QCOMPARE(text, request.text);
    QCOMPARE(seen_icon, icon);
    std::sort(seen_buttons.begin(), seen_buttons.end());
    std::sort(buttons.begin(), buttons.end());
    QCOMPARE(seen_buttons, buttons);
  }

  void openFileDialogCarriesTheFilter() {
    QTemporaryDir dir;
    QFile file(dir.filePath("a.kvt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QtDialogs dialogs;
    TOpenDialog open(dialogs, nullptr);
    QStringList filters;
    QString suffix;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      suffix = dialog->defaultSuffix();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(dir.filePath("a"));         // the default suffix completes it
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    });
    open.Filter = QStringLiteral("KVT files|*.kvt|All files|*.*");
    open.DefaultExt = QStringLiteral("kvt");
    QVERIFY(open.Execute(nullptr));
    QCOMPARE(open.FileName, dir.filePath("a.kvt"));
    QCOMPARE(filters, QStringList({"KVT files (*.kvt)", "All files (*)"}));
    QCOMPARE(suffix, QStringLiteral("kvt"));
  }

  void dialogsReportCancel() {
    QtDialogs dialogs;
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(dialogs.OpenFile(nullptr, QStringLiteral("All files (*)"), QString()), std::nullopt);
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(
        dialogs.SelectDirectory(nullptr, QStringLiteral("Output directory"), QStringLiteral(".")),
        std::nullopt);
  }

  void directoryDialogStartsAtTheRoot() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString caption, start;
    bool directories_only = false;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      caption = dialog->windowTitle();
      start = dialog->directory().absolutePath();
      directories_only = dialog->fileMode() == QFileDialog::Directory;
      // Typed, as a person would.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(dir.filePath("sub"));
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    });
    QtDialogs dialogs;
    const std::optional<QString> chosen =
        dialogs.SelectDirectory(nullptr, QStringLiteral("Output directory"), QStringLiteral("."));
    QDir::setCurrent(before);
    QCOMPARE(caption, QStringLiteral("Output directory"));
    QCOMPARE(start, QDir(dir.path()).canonicalPath());
    QVERIFY(directories_only);
    QVERIFY(chosen.has_value());
    QCOMPARE(QDir(*chosen).canonicalPath(), QDir(dir.filePath("sub")).canonicalPath());
  }

  void filterConversion_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    // clang-format off
    QTest::newRow("the program's")    << "KVT files|*.kvt|All files|*.*" << "KVT files (*.kvt);;All files (*)";
    QTest::newRow("several patterns") << "Texts|*.txt;*.log"             << "Texts (*.txt *.log)";
    QTest::newRow("empty")            << ""                              << "";
    // clang-format on
  }

  void filterConversion() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QtDialogs dialogs;
    TOpenDialog open(dialogs, nullptr);
    open.Filter = filter;
    QCOMPARE(open.QtFilter(), qt);
  }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
