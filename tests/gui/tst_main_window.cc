// The main window: its make-up, its caption and place as the form gives
// them, the job dialog each command shows, and closing. What each command
// puts in the dialog is the form's (tests/form); that each command reaches
// its handler, tst_job_controls' table holds.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include "form_rules.h"
#include "gui_fixture.h"

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { program_ = std::make_unique<Program>(); }
  void cleanup() { program_.reset(); }

  // Both windows' SetCaption and the main window's Place reach Qt.
  void placeSizeAndCaption() {
    TMainForm* form = program_->main.get();
    QCOMPARE(form->pos(), QPoint(1, 1));
    QCOMPARE(form->size(), QSize(546, 329));
    QCOMPARE(form->windowState(), Qt::WindowNoState);
    QCOMPARE(form->windowTitle(), QString::fromStdString(kvtgui::Caption()));
    QCOMPARE(program_->job->windowTitle(), form->windowTitle());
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

  void commandsShowTheDialog_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("New") << "New1";
    QTest::newRow("Open") << "Open1";
    QTest::newRow("Extract") << "Extract1";
  }

  // Each command shows the job dialog modal over the main window (ShowModal),
  // maximized (Maximize, which Qt would drop on a resize), with the focus in
  // Edit1 (FormShow from Qt's show event, then FocusEdit1).
  void commandsShowTheDialog() {
    QFETCH(QString, command);
    TCreateKVTForm* d = program_->job.get();
    bool maximized = false, main_blocked = false, focused = false;
    QVERIFY(program_->InDialog(program_->main->findChild<QAction*>(command), [&] {
      maximized = d->windowState() & Qt::WindowMaximized;
      main_blocked = QApplication::activeModalWidget() == d && d->isModal();
      focused = d->focusWidget() == d->Edit1;
    }));
    QVERIFY(maximized);
    QVERIFY(main_blocked);
    QVERIFY(focused);
  }

  // The main window's close event asks the form (CloseRequested): not while
  // the job dialog is shown, and once it has closed.
  void closingTheMainWindowWaitsForTheDialog() {
    TMainForm* form = program_->main.get();
    bool still_open = false;
    QVERIFY(program_->InDialog(form->Open1, [&] {
      form->close();
      still_open = form->isVisible();
    }));
    QVERIFY(still_open);
    form->close();
    QVERIFY(!form->isVisible());
  }

 private:
  std::unique_ptr<Program> program_;
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
