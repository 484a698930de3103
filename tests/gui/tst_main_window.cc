// The main window: its make-up, the three commands that set up the job
// dialog, About and Exit.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "gui_fixture.h"
#include "job_status.h"
#include "kvt_abi.h"

namespace {

QString Caption() {
  return QString::fromLatin1(KVTTitle()) + ' ' + KVTVersion() + ' ' + KVTAuthor();
}

// The dialog's state as one line, for comparing with a table row.
struct DialogState {
  int mode;
  QString edit1, edit2, label1, label2;
  bool second_row_shown;
};

DialogState Snapshot(TCreateKVTForm* d) {
  const bool shown = d->Edit2->isVisible();
  // The three controls of the second row are shown or hidden together.
  if (d->Label2->isVisible() != shown || d->Button2->isVisible() != shown)
    return {-1, {}, {}, {}, {}, false};
  return {d->Form().Mode,
          d->Edit1->text(),
          d->Edit2->text(),
          d->Label1->text(),
          shown ? d->Label2->text() : QString(),
          shown};
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { program_ = std::make_unique<Program>(); }
  void cleanup() { program_.reset(); }

  void placeSizeAndCaption() {
    TMainForm* form = program_->main.get();
    QCOMPARE(form->pos(), QPoint(1, 1));
    QCOMPARE(form->size(), QSize(546, 329));
    QCOMPARE(form->windowState(), Qt::WindowNoState);
    QCOMPARE(form->windowTitle(),
             QStringLiteral("KVT tool  v0.6  written by the KVT archiver team"));
    QCOMPARE(form->windowTitle(), Caption());
    QCOMPARE(program_->job->windowTitle(), form->windowTitle());
    QCOMPARE(QString::fromStdString(program_->job->Form().ExeDir), QCoreApplication::applicationDirPath());
  }

  void menuAndToolBarShareOneActionPerCommand() {
    TMainForm* form = program_->main.get();
    QCOMPARE(form->menuBar(), form->findChild<QMenuBar*>("MainMenu1"));
    const QList<QAction*> menus = form->MainMenu1->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->menu(), form->findChild<QMenu*>("Feile1"));
    QCOMPARE(menus[0]->text(), QStringLiteral("&File      "));
    QCOMPARE(menus[1]->menu(), form->findChild<QMenu*>("N1"));
    QCOMPARE(menus[1]->text(), QStringLiteral("&Help    "));

    QStringList file_items;
    for (QAction* a : form->Feile1->actions())
      file_items << a->objectName() + '=' + (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(file_items, QStringList({"New1=&New ..", "Open1=&Open ...", "N3=-",
                                      "Extract1=&Extract ...", "N2=-", "Exit1=E&xit"}));
    QCOMPARE(form->N1->actions(), QList<QAction*>({form->findChild<QAction*>("About1")}));
    QCOMPARE(form->About1->text(), QStringLiteral("&About ..."));

    QFrame* bar = form->findChild<QFrame*>("ToolBar1");
    QVERIFY(bar);
    QCOMPARE(bar->height(), 29);
    QCOMPARE(bar->mapTo(form, QPoint(0, 0)).y(), form->menuBar()->geometry().bottom() + 1);
    struct Expected {
      const char* name;
      QAction* action;
      const char* caption;
      int left;
    } buttons[] = {{"NewButton", form->New1, "New ...", 3},
                   {"OpenButton", form->Open1, "Open ...", 83},
                   {"ExtractButton", form->Extract1, "Extract ...", 163},
                   {"ExitButton", form->Exit1, "Exit", 243}};
    for (const Expected& e : buttons) {
      auto* button = bar->findChild<QToolButton*>(e.name);
      QVERIFY2(button, e.name);
      QCOMPARE(button->defaultAction(), e.action);
      QCOMPARE(button->text(), QString::fromLatin1(e.caption));
      QCOMPARE(button->geometry(), QRect(e.left, 4, 80, 22));
      // Its glyph: a normal and a different disabled picture of 16 x 16.
      const QIcon icon = button->icon();
      const QImage normal = icon.pixmap(16, QIcon::Normal).toImage();
      const QImage disabled = icon.pixmap(16, QIcon::Disabled).toImage();
      QCOMPARE(normal.size(), QSize(16, 16));
      QCOMPARE(disabled.size(), QSize(16, 16));
      QVERIFY2(normal != disabled, e.name);
      QVERIFY2(normal.pixelColor(7, 7).alpha() > 0 || normal.pixelColor(8, 8).alpha() > 0, e.name);
    }
  }

  // Each row: an earlier use of the dialog (a command and what the user
  // typed there), then the command under test and what the dialog shows.
  void commandsSetUpTheDialog_data() {
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed1");
    QTest::addColumn<QString>("typed2");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("label2");

    const QString exe = QCoreApplication::applicationDirPath();
    const QString create = QStringLiteral("Create a new KVT archive ");
    const QString spec = QStringLiteral("File specifications for KVT creation ");
    const QString open = QStringLiteral("Open (and list contents of) KVT    ");
    const QString extract = QStringLiteral("Extract files from KVT    ");
    const QString destination = QStringLiteral("Destination directory ");
    struct Earlier {
      QString exe_dir, command, typed1, typed2;
    };
    auto add = [](const char* tag, const Earlier& earlier, const QString& command, int mode,
                  const QString& edit1, const QString& edit2, const QString& label1,
                  const QString& label2) {
      QTest::newRow(tag) << earlier.exe_dir << earlier.command << earlier.typed1 << earlier.typed2
                         << command << mode << edit1 << edit2 << label1 << label2;
    };
    const Earlier fresh;
    const Earlier in_root{"/", "", "", ""};

    add("New", fresh, "New1", 1, exe + "/project1.kvt", exe + "/*", create, spec);
    add("New by its button", fresh, "NewButton", 1, exe + "/project1.kvt", exe + "/*", create,
        spec);
    add("New after the user edited both fields",
        {"", "New1", "/elsewhere/mine.kvt", "/elsewhere/*.txt"}, "New1", 1, exe + "/project1.kvt",
        exe + "/*", create, spec);
    add("Open", fresh, "Open1", 2, "", "", open, "");
    add("Open after New keeps the New text, hidden", {"", "New1", "", ""}, "OpenButton", 2, "",
        exe + "/*", open, "");
    add("Open keeps what the user typed in Edit2", {"", "Extract1", "a.kvt", "/typed/target"},
        "Open1", 2, "", "/typed/target", open, "");
    add("Extract", fresh, "Extract1", 3, "", exe + "/tmp", extract, destination);
    add("Extract resets Edit2 after New", {"", "New1", "x.kvt", "/typed/*"}, "ExtractButton", 3, "",
        exe + "/tmp", extract, destination);
    add("New with the program in the root", in_root, "New1", 1, "/project1.kvt", "/*", create,
        spec);
    add("Extract with the program in the root", in_root, "Extract1", 3, "", "/tmp", extract,
        destination);
  }

  void commandsSetUpTheDialog() {
    QFETCH(QString, exeDir);
    QFETCH(QString, before);
    QFETCH(QString, typed1);
    QFETCH(QString, typed2);
    QFETCH(QString, command);
    QFETCH(int, mode);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(QString, label1);
    QFETCH(QString, label2);

    TMainForm* form = program_->main.get();
    if (!exeDir.isEmpty()) program_->job->Form().ExeDir = exeDir.toStdString();
    if (!before.isEmpty()) {
      QVERIFY(program_->InDialog(form->findChild<QAction*>(before), [&] {
        if (!typed1.isEmpty()) {
          program_->job->Edit1->clear();
          QTest::keyClicks(program_->job->Edit1, typed1);
        }
        if (!typed2.isEmpty()) {
          program_->job->Edit2->clear();
          QTest::keyClicks(program_->job->Edit2, typed2);
        }
      }));
    }

    DialogState seen{};
    bool maximized = false, main_blocked = false, focused = false;
    auto look = [&] {
      seen = Snapshot(program_->job.get());
      maximized = program_->job->windowState() & Qt::WindowMaximized;
      main_blocked = QApplication::activeModalWidget() == program_->job.get() && program_->job->isModal();
      focused = program_->job->focusWidget() == program_->job->Edit1;
    };
    if (QAction* action = form->findChild<QAction*>(command))
      QVERIFY(program_->InDialog(action, look));
    else
      QVERIFY(program_->InDialog(form->findChild<QToolButton*>(command), look));

    QCOMPARE(seen.mode, mode);
    QCOMPARE(seen.edit1, edit1);
    QCOMPARE(program_->job->Edit2->text(), edit2);
    QCOMPARE(seen.edit2, edit2);
    QCOMPARE(seen.label1, label1);
    QCOMPARE(seen.second_row_shown, !label2.isEmpty());
    QCOMPARE(seen.label2, label2);
    QVERIFY(maximized);
    QVERIFY(main_blocked);
    QVERIFY(focused);
  }

  void exitClosesTheWindowButNotWhileTheDialogIsOpen() {
    TMainForm* form = program_->main.get();
    bool still_open = false;
    QVERIFY(program_->InDialog(form->Open1, [&] {
      form->close();
      still_open = form->isVisible();
    }));
    QVERIFY(still_open);
    QTest::mouseClick(form->ExitButton, Qt::LeftButton);
    QVERIFY(!form->isVisible());
  }

 private:
  std::unique_ptr<Program> program_;
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
