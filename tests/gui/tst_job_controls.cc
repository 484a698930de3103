// The job dialog from the keyboard and the mouse: Escape and Stop end a
// running job and keep the window, the window's close control asks first,
// Enter in an edit starts a job, Tab leaves the grid, and a row's lower edge
// drags to resize it.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui_fixture.h"
#include "job_form.h"

namespace {

// An extraction that does nothing until it is asked to stop, or let go by
// the test (when stopping is broken).
kvtgui::JobEngine UntilStopped(const std::atomic<bool>& let_go) {
  kvtgui::JobEngine engine;
  engine.extract = [&let_go](const char*, const char*, const kvt::ProgressFn&, kvt::Report*,
                             kvt::JobControl* control) {
    while (!(control && control->Stopped()) && !let_go)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  };
  return engine;
}

// Sends a move of the mouse with no button down, as the pointer passing by.
void Hover(QWidget* widget, QPoint pos) {
  QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

}  // namespace

class JobControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    program_ = std::make_unique<Program>();
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    dir_ = scratch_->path();
  }
  void cleanup() {
    program_.reset();
    scratch_.reset();
  }

  // The wiring, one row per control or event of the job dialog: the form's
  // handler it must reach, seen by what that handler does through the
  // dialogs or the view (the rules themselves are tests/form's).
  void controlsReachTheirHandlers() {
    struct Wire {
      const char* control;  // or event
      const char* handler;  // of kvtgui::JobForm
      std::function<void(TCreateKVTForm*)> act;
      // What the handler made the face do, checked after act.
      std::function<bool(TCreateKVTForm*, const kvtgui::test::FakeDialogs&)> seen;
    };
    const QString refused = QStringLiteral("Nothing extracted: choose a destination directory first.");
    auto enter = [](QLineEdit* edit) {
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_Return);
    };
    const Wire wires[] = {
        {"Button1", "Button1Click", [](TCreateKVTForm* d) { d->Button1->click(); },
         [](TCreateKVTForm*, const kvtgui::test::FakeDialogs& f) {
           return f.file_requests.size() == 1 && f.file_requests[0].first == kvtgui::kOpenFilter &&
                  f.file_requests[0].second == kvtgui::kDefaultExt;
         }},
        {"Button2", "Button2Click", [](TCreateKVTForm* d) { d->Button2->click(); },
         [](TCreateKVTForm*, const kvtgui::test::FakeDialogs& f) {
           return f.directory_requests.size() == 1 && f.directory_requests[0].first == "Output directory";
         }},
        {"Button3", "Button3Click -> SetStatus", [](TCreateKVTForm* d) { d->Button3->click(); },
         [refused](TCreateKVTForm* d, const kvtgui::test::FakeDialogs&) {
           return d->StatusLabel->toolTip() == refused;
         }},
        {"Enter in Edit1", "EnterPressed -> SetStatus", [enter](TCreateKVTForm* d) { enter(d->Edit1); },
         [refused](TCreateKVTForm* d, const kvtgui::test::FakeDialogs&) {
           return d->StatusLabel->toolTip() == refused;
         }},
        {"Enter in Edit2", "EnterPressed -> SetStatus", [enter](TCreateKVTForm* d) { enter(d->Edit2); },
         [refused](TCreateKVTForm* d, const kvtgui::test::FakeDialogs&) {
           return d->StatusLabel->toolTip() == refused;
         }},
        {"Button5", "Button5Click -> ClearRows, SetStatus",
         [](TCreateKVTForm* d) {
           d->Button3->click();  // a status line to clear
           d->Button5->click();
         },
         [](TCreateKVTForm* d, const kvtgui::test::FakeDialogs&) {
           return d->StatusLabel->toolTip().isEmpty() && d->isVisible();
         }},
        {"Button4", "Button4Click -> CloseWindow", [](TCreateKVTForm* d) { d->Button4->click(); },
         [](TCreateKVTForm* d, const kvtgui::test::FakeDialogs&) { return !d->isVisible(); }},
        {"Escape", "EscapePressed -> CloseWindow",
         [](TCreateKVTForm* d) { QTest::keyClick(d->Edit1, Qt::Key_Escape); },
         [](TCreateKVTForm* d, const kvtgui::test::FakeDialogs&) { return !d->isVisible(); }},
        {"close control", "CloseRequested -> CloseWindow", [](TCreateKVTForm* d) { d->close(); },
         [](TCreateKVTForm* d, const kvtgui::test::FakeDialogs&) { return !d->isVisible(); }},
    };
    for (const Wire& wire : wires) {
      Program program;
      bool reached = false;
      QVERIFY2(program.InDialog(program.main->Extract1, [&] {
        TCreateKVTForm* d = program.job.get();
        d->Edit2->clear();  // Start is refused: no job, a status line
        wire.act(d);
        reached = wire.seen(d, program.dialogs);
      }), wire.control);
      QVERIFY2(reached, qPrintable(QStringLiteral("%1 did not reach %2")
                                       .arg(QLatin1String(wire.control), QLatin1String(wire.handler))));
    }
  }

  // The main window's commands, from the menu and the tool bar: each reaches
  // its MainForm handler, which sets the job dialog up (Prepare -> SetLabel1)
  // or asks the dialogs.
  void commandsReachTheirHandlers() {
    struct Wire {
      const char* control;
      const char* label1;  // what the handler's Prepare puts there
    };
    const Wire wires[] = {{"New1", "Create a new KVT archive "},
                          {"NewButton", "Create a new KVT archive "},
                          {"Open1", "Open (and list contents of) KVT    "},
                          {"OpenButton", "Open (and list contents of) KVT    "},
                          {"Extract1", "Extract files from KVT    "},
                          {"ExtractButton", "Extract files from KVT    "}};
    for (const Wire& wire : wires) {
      Program program;
      QString label;
      auto look = [&] { label = program.job->Label1->text(); };
      if (auto* action = program.main->findChild<QAction*>(wire.control))
        QVERIFY2(program.InDialog(action, look), wire.control);
      else
        QVERIFY2(program.InDialog(program.main->findChild<QToolButton*>(wire.control), look), wire.control);
      QCOMPARE(label, QLatin1String(wire.label1));
    }
    Program program;
    program.main->About1->trigger();  // About1Click -> Dialogs::Message
    QCOMPARE(int(program.dialogs.messages.size()), 1);
    QTest::mouseClick(program.main->ExitButton, Qt::LeftButton);  // Exit1Click -> CloseWindow
    QVERIFY(!program.main->isVisible());
  }

  void stoppingAJobKeepsTheWindow_data() {
    QTest::addColumn<bool>("escape");  // else the Stop button
    QTest::newRow("Escape") << true;
    QTest::newRow("Stop button") << false;
  }

  // The window's close control asks before it stops a job; Escape and Stop
  // stop it without a question, and the window stays with its inputs back.
  void stoppingAJobKeepsTheWindow() {
    QFETCH(bool, escape);
    std::atomic<bool> let_go{false};
    program_->job->Form().Engine = UntilStopped(let_go);
    kvtgui::test::FakeDialogs& dialogs = program_->dialogs;
    dialogs.answers = {kvtgui::Answer::kNo};
    QVERIFY(program_->InDialog(program_->main->Extract1, [&] {
      TCreateKVTForm* d = program_->job.get();
      // Whatever fails below, the job ends before the dialog closes.
      auto guard = qScopeGuard([&] { let_go = true; });
      d->Edit1->setText(dir_ + "/any.kvt");
      d->Edit2->setText(dir_ + "/out");
      QSignalSpy finished(d, &TCreateKVTForm::JobFinished);
      QTest::mouseClick(d->Button3, Qt::LeftButton);
      QVERIFY(d->Busy());
      QVERIFY(d->Button4->isEnabled());
      QCOMPARE(d->Button4->text(), QStringLiteral("&Stop"));

      d->close();  // the title bar's close control: asked, and No
      QCOMPARE(int(dialogs.messages.size()), 1);
      QVERIFY(Shown(dialogs.messages.front().text).contains(QStringLiteral("Stop it and close the window?")));
      QVERIFY(d->isVisible());
      QVERIFY(d->Busy());

      if (escape) {
        QWidget* focus = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyClick(focus, Qt::Key_Escape);
      } else {
        QTest::mouseClick(d->Button4, Qt::LeftButton);
      }
      QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
      QCOMPARE(int(dialogs.messages.size()), 1);  // no second question
      QVERIFY(d->isVisible());
      QCOMPARE(d->Button4->text(), QStringLiteral("&Close"));
      QVERIFY(d->Edit1->isEnabled() && d->Button3->isEnabled());
      QCOMPARE(d->focusWidget(), d->Edit1);
    }));
  }

  void enterInAnEditStartsAJob_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("edit");
    QTest::newRow("Open, Enter in Edit1") << "Open1" << "Edit1";
    QTest::newRow("Extract, Enter in Edit2") << "Extract1" << "Edit2";
  }

  void enterInAnEditStartsAJob() {
    QFETCH(QString, command);
    QFETCH(QString, edit);
    WriteRawArchive(dir_ + "/two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
    QVERIFY(QDir().mkpath(dir_ + "/out"));
    bool still_shown = false;
    QVERIFY(program_->InDialog(program_->main->findChild<QAction*>(command), [&] {
      TCreateKVTForm* d = program_->job.get();
      d->Edit1->setText(dir_ + "/two.kvt");
      d->Edit2->setText(dir_ + "/out");
      QSignalSpy started(d, &TCreateKVTForm::JobStarted);
      QSignalSpy finished(d, &TCreateKVTForm::JobFinished);
      auto* line = d->findChild<QLineEdit*>(edit);
      line->setFocus();
      QTest::keyClick(line, Qt::Key_Return);
      QCOMPARE(started.count(), 1);
      QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
      QCOMPARE(program_->Row(2, 2), QStringList({"b.txt", "\\"}));
      // Enter clicked no button as well: Close would have closed the window.
      still_shown = d->isVisible();
    }));
    QVERIFY(still_shown);
  }

  void tabLeavesTheGrid() {
    WriteRawArchive(dir_ + "/two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
    QWidget* after_tab = nullptr;
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      TCreateKVTForm* d = program_->job.get();
      d->Edit1->setText(dir_ + "/two.kvt");
      QVERIFY(program_->ClickAndWait(d->Button3));
      d->StringGrid1->setFocus();
      d->StringGrid1->setCurrentCell(0, 0);
      QCOMPARE(d->focusWidget(), d->StringGrid1);
      QTest::keyClick(d->StringGrid1, Qt::Key_Tab);
      after_tab = d->focusWidget();
    }));
    QVERIFY(after_tab != nullptr);
    QVERIFY(after_tab != program_->job->StringGrid1);
  }

  // No row header; a row's lower edge in the grid shows the resize cursor
  // and drags to a new height, never below a few pixels.
  void dragARowsLowerEdge() {
    QTableWidget* grid = program_->job->StringGrid1;
    QVERIFY(grid->verticalHeader()->isHidden());
    QWidget* viewport = grid->viewport();
    struct Seen {
      Qt::CursorShape on_edge, mid_row;
      int row3, row2, dragged_up;
      int selected;
    } seen{};
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      const int height = grid->rowHeight(2);
      const int edge = grid->rowViewportPosition(2) + height;  // grid row 3's lower edge
      Hover(viewport, QPoint(40, edge - 2));
      seen.on_edge = viewport->cursor().shape();
      Hover(viewport, QPoint(40, edge - height / 2));
      seen.mid_row = viewport->cursor().shape();

      QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(40, edge - 1));
      QTest::mouseMove(viewport, QPoint(40, edge + 10));
      QTest::mouseMove(viewport, QPoint(40, edge + 29));
      QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(40, edge + 29));
      seen.row3 = grid->rowHeight(2);
      seen.row2 = grid->rowHeight(1);
      seen.selected = static_cast<int>(grid->selectedItems().size() +
                                       grid->selectionModel()->selectedIndexes().size());

      const int new_edge = grid->rowViewportPosition(2) + grid->rowHeight(2);
      QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(40, new_edge));
      QTest::mouseMove(viewport, QPoint(40, new_edge - 200));
      QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(40, new_edge - 200));
      seen.dragged_up = grid->rowHeight(2);
    }));
    QCOMPARE(seen.on_edge, Qt::SplitVCursor);
    QVERIFY(seen.mid_row != Qt::SplitVCursor);
    QCOMPARE(seen.row3, 20 + 30);
    QCOMPARE(seen.row2, 20);
    QCOMPARE(seen.selected, 0);
    QVERIFY2(seen.dragged_up > 0 && seen.dragged_up <= 8, qPrintable(QString::number(seen.dragged_up)));
  }

 private:
  std::unique_ptr<Program> program_;
  std::unique_ptr<QTemporaryDir> scratch_;
  QString dir_;
};

QTEST_MAIN(JobControlsTest)
#include "tst_job_controls.moc"
