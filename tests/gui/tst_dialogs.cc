// The Qt side of the dialogs: the boxes and file dialogs that the program
// shows, answered from a timer as a person would.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "dialogs.h"
#include "job_form.h"
#include "open_filter.h"
#include "qt_text.h"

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
  // The form's request as a box: its title, text, icon and buttons, and the
  // button chosen (Escape: the last one) as the form's answer.
  void messageBoxShowsWhatIsAsked_data() {
    QTest::addColumn<int>("icon");  // kvtgui::Icon
    QTest::addColumn<QList<int>>("buttons");  // kvtgui::Answer
    QTest::addColumn<int>("click");  // NoButton: Escape
    QTest::addColumn<int>("result");  // kvtgui::Answer
    using kvtgui::Answer;
    const QList<int> ync{int(Answer::kYes), int(Answer::kNo), int(Answer::kCancel)};
    QTest::newRow("question, No") << int(kvtgui::Icon::kQuestion) << ync << int(QMessageBox::No)
                                  << int(Answer::kNo);
    QTest::newRow("question, Yes")
        << int(kvtgui::Icon::kQuestion) << ync << int(QMessageBox::Yes) << int(Answer::kYes);
    QTest::newRow("question, Escape cancels")
        << int(kvtgui::Icon::kQuestion) << ync << int(QMessageBox::NoButton) << int(Answer::kCancel);
    QTest::newRow("plain box, one OK") << int(kvtgui::Icon::kNone) << QList<int>{int(Answer::kOk)}
                                       << int(QMessageBox::NoButton) << int(Answer::kOk);
  }

  void messageBoxShowsWhatIsAsked() {
    QFETCH(int, icon);
    QFETCH(QList<int>, buttons);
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
    kvtgui::QtDialogs dialogs;
    kvtgui::MessageRequest request{"kvt", "Overwrite existing file /caf\xc3\xa9.kvt?",
                                   static_cast<kvtgui::Icon>(icon), {}};
    for (int b : buttons) request.buttons.push_back(static_cast<kvtgui::Answer>(b));
    QCOMPARE(int(dialogs.Message(request)), result);
    QCOMPARE(title, QStringLiteral("kvt"));
    // The text is UTF-8, as the form makes what it shows.
    QCOMPARE(text, QString::fromUtf8("Overwrite existing file /caf\xc3\xa9.kvt?"));
    QCOMPARE(seen_icon, int(icon == int(kvtgui::Icon::kQuestion) ? QMessageBox::Question
                                                                 : QMessageBox::NoIcon));
    const QMap<int, QMessageBox::StandardButton> qt{{int(kvtgui::Answer::kOk), QMessageBox::Ok},
                                                    {int(kvtgui::Answer::kYes), QMessageBox::Yes},
                                                    {int(kvtgui::Answer::kNo), QMessageBox::No},
                                                    {int(kvtgui::Answer::kCancel), QMessageBox::Cancel}};
    QList<QMessageBox::StandardButton> asked;
    for (int b : buttons) asked << qt[b];
    std::sort(seen_buttons.begin(), seen_buttons.end());
    std::sort(asked.begin(), asked.end());
    QCOMPARE(seen_buttons, asked);
  }

  // The form's filter reaches Qt's dialog converted (NameFilters), with the
  // default extension.
  void openFileDialogCarriesTheFilter() {
    QTemporaryDir dir;
    QFile file(dir.filePath("a.kvt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    kvtgui::QtDialogs dialogs;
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
    const std::optional<std::string> chosen = dialogs.OpenFile(kvtgui::kOpenFilter, kvtgui::kDefaultExt);
    QVERIFY(chosen.has_value());
    QCOMPARE(kvtgui::FromEngine(*chosen), dir.filePath("a.kvt"));
    // The filter as NameFilters converts it, one entry per name.
    QCOMPARE(filters.join(QStringLiteral(";;")),
             QString::fromStdString(kvtgui::NameFilters(kvtgui::kOpenFilter)));
    QCOMPARE(filters.size(), 2);
    QCOMPARE(suffix, QString::fromLatin1(kvtgui::kDefaultExt));
  }

  void dialogsReportCancel() {
    kvtgui::QtDialogs dialogs;
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    QVERIFY(!dialogs.OpenFile("All files|*.*", "").has_value());
    WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    QVERIFY(!dialogs.SelectDirectory("Output directory", ".").has_value());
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
    kvtgui::QtDialogs dialogs;
    const std::optional<std::string> chosen = dialogs.SelectDirectory("Output directory", ".");
    QDir::setCurrent(before);
    QCOMPARE(caption, QStringLiteral("Output directory"));
    QCOMPARE(start, QDir(dir.path()).canonicalPath());
    QVERIFY(directories_only);
    QVERIFY(chosen.has_value());
    QCOMPARE(QDir(kvtgui::FromEngine(*chosen)).canonicalPath(), QDir(dir.filePath("sub")).canonicalPath());
  }

  // The whole outcome of a job: a window that fits the screen however long
  // the text, which scrolls, can be copied whole, and whose Close button
  // shows at any size.
  void detailsWindow_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("escape");  // closed with Escape, else with Close
    QTest::newRow("2048 lines, Close") << 2048 << false;
    QTest::newRow("2048 lines, Escape") << 2048 << true;
    QTest::newRow("3 lines, Close") << 3 << false;
  }

  void detailsWindow() {
    QFETCH(int, lines);
    QFETCH(bool, escape);
    QStringList list;
    for (int i = 1; i <= lines; ++i)
      list << QStringLiteral("/tmp/out/dir/member%1.txt: cannot create the file: Not a directory; "
                             "member #%1 skipped").arg(i);
    const QString text = list.join(QLatin1Char('\n'));
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QString title, copied;
    QRect frame, close_place, close_place_small;
    int scroll_max = -1;
    Qt::TextInteractionFlags flags;
    bool closed = false;
    WhenShown<QDialog>([&](QDialog* dialog) {
      title = dialog->windowTitle();
      frame = dialog->frameGeometry();
      auto* edit = dialog->findChild<QPlainTextEdit*>();
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      QVERIFY(edit && buttons);
      QAbstractButton* close = buttons->button(QDialogButtonBox::Close);
      QVERIFY(close);
      scroll_max = edit->verticalScrollBar()->maximum();
      flags = edit->textInteractionFlags();
      QApplication::clipboard()->clear();
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
      copied = QApplication::clipboard()->text();
      close_place = QRect(close->mapTo(dialog, QPoint(0, 0)), close->size());
      dialog->resize(260, 140);
      QTRY_COMPARE(dialog->size(), QSize(260, 140));
      close_place_small = QRect(close->mapTo(dialog, QPoint(0, 0)), close->size());
      if (escape)
        QTest::keyClick(edit, Qt::Key_Escape);
      else
        QTest::mouseClick(close, Qt::LeftButton);
      closed = !dialog->isVisible();
    });
    kvtgui::QtDialogs dialogs;
    dialogs.Details("kvt", text.toStdString());
    QCOMPARE(title, QStringLiteral("kvt"));
    QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("frame %1x%2 at %3,%4")
                                                  .arg(frame.width()).arg(frame.height())
                                                  .arg(frame.x()).arg(frame.y())));
    QVERIFY(flags & Qt::TextSelectableByMouse);
    QVERIFY(flags & Qt::TextSelectableByKeyboard);
    QVERIFY(!(flags & Qt::TextEditable));
    QCOMPARE(copied, text);
    if (lines > 100) {
      QVERIFY(scroll_max > 0);
    } else {
      // A short text is shown whole, in a window smaller than the screen.
      QCOMPARE(scroll_max, 0);
      QVERIFY(frame.width() < room.width() * 9 / 10 && frame.height() < room.height() * 9 / 10);
    }
    QVERIFY(QRect(QPoint(0, 0), frame.size()).contains(close_place));
    QVERIFY(QRect(0, 0, 260, 140).contains(close_place_small));
    QVERIFY(closed);
  }

  // The 8-bit texts of the edits and paths cross to the engine whole.
  void textsCrossWhole() {
    const QString long_text = QString(300, 'x') + QString::fromUtf8("\xc3\xa9");
    const std::string bytes = kvtgui::ToEngine(long_text);
    QCOMPARE(bytes.size(), size_t{302});
    QCOMPARE(kvtgui::FromEngine(bytes), long_text);
  }
};

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
