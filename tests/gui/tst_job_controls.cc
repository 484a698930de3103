// The job dialog's wiring, in tables: each control or event reaches its
// handler of the form, also while a job runs; each command of the main
// window reaches its own; each view call of the form reaches its widget.
// Then what Qt alone does: Tab leaves the grid, and a row's lower edge drags
// to resize it.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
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

// An extraction that ends at once with one problem: Details has a text.
kvtgui::JobEngine WithAProblem() {
  kvtgui::JobEngine engine;
  engine.extract = [](const char*, const char*, const kvt::ProgressFn&, kvt::Report* report,
                      kvt::JobControl*) {
    report->problems.push_back({kvt::ProblemKind::kUnsafeMember, 1, "../x", 0, 0, 0, "../x"});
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
  // dialogs or the view (the rules themselves are tests/form's). A row runs
  // in the Extract dialog with no destination, where Start is refused (no
  // job, a status line), or during a job that runs until it is stopped.
  void controlsReachTheirHandlers() {
    struct Wire {
      const char* control;  // or event
      const char* handler;  // of kvtgui::JobForm
      bool during_job;
      std::function<void(Program&)> act;
      // What the handler made the face do, checked after act; finished
      // counts the jobs that ended since the dialog showed.
      std::function<bool(Program&, QSignalSpy& finished)> seen;
    };
    const QString refused = QStringLiteral("Nothing extracted: choose a destination directory first.");
    auto enter = [](QLineEdit* edit) {
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_Return);
    };
    auto escape = [](TCreateKVTForm* d) {
      QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
    };
    // Refused Start's line; the dialog stays, so no default button took the
    // key as well (Close would have closed it).
    auto refused_seen = [refused](Program& p, QSignalSpy&) {
      return p.job->StatusLabel->toolTip() == refused && p.job->isVisible();
    };
    auto closed = [](Program& p, QSignalSpy&) { return !p.job->isVisible(); };
    // The job stopped without a question, and the window stays.
    auto stopped = [](Program& p, QSignalSpy& finished) {
      return QTest::qWaitFor([&] { return finished.count() == 1; }, 10000) &&
             p.dialogs.messages.empty() && p.job->isVisible();
    };
    const Wire wires[] = {
        {"Button1", "Button1Click", false, [](Program& p) { p.job->Button1->click(); },
         [](Program& p, QSignalSpy&) {
           const auto& f = p.dialogs;
           return f.file_requests.size() == 1 && f.file_requests[0].first == kvtgui::kOpenFilter &&
                  f.file_requests[0].second == kvtgui::kDefaultExt;
         }},
        {"Button2", "Button2Click", false, [](Program& p) { p.job->Button2->click(); },
         [](Program& p, QSignalSpy&) {
           const auto& f = p.dialogs;
           return f.directory_requests.size() == 1 && f.directory_requests[0].first == "Output directory";
         }},
        {"Button3", "Button3Click -> SetStatus", false, [](Program& p) { p.job->Button3->click(); },
         refused_seen},
        {"Enter in Edit1", "EnterPressed -> SetStatus", false,
         [enter](Program& p) { enter(p.job->Edit1); }, refused_seen},
        {"Enter in Edit2", "EnterPressed -> SetStatus", false,
         [enter](Program& p) { enter(p.job->Edit2); }, refused_seen},
        {"Button5", "Button5Click -> ClearRows, SetStatus", false,
         [](Program& p) {
           p.job->Button3->click();         // a status line to clear
           p.job->SetCell(1, 0, "a row");  // and a row
           p.job->Button5->click();
         },
         [](Program& p, QSignalSpy&) {
           return p.job->StatusLabel->toolTip().isEmpty() && p.job->isVisible() &&
                  p.GridEmptyBelowHeader() && p.HeaderIntact();
         }},
        {"DetailsButton", "DetailsClick -> Dialogs::Details", false,
         [](Program& p) {
           p.job->Form().Engine = WithAProblem();
           p.job->Edit2->setText(QStringLiteral("out"));
           p.ClickAndWait(p.job->Button3);
           p.job->DetailsButton->click();
         },
         [](Program& p, QSignalSpy&) {
           return p.dialogs.details.size() == 1 && p.dialogs.messages.empty();
         }},
        {"Button4", "Button4Click -> CloseWindow", false, [](Program& p) { p.job->Button4->click(); },
         closed},
        {"Escape", "EscapePressed -> CloseWindow", false,
         [](Program& p) { QTest::keyClick(p.job->Edit1, Qt::Key_Escape); }, closed},
        {"close control", "CloseRequested -> CloseWindow", false, [](Program& p) { p.job->close(); },
         closed},
        {"Button4 during a job", "Button4Click -> StopJob", true,
         [](Program& p) { QTest::mouseClick(p.job->Button4, Qt::LeftButton); }, stopped},
        {"Escape during a job", "EscapePressed -> StopJob", true,
         [escape](Program& p) { escape(p.job.get()); }, stopped},
        {"close control during a job", "CloseRequested -> Dialogs::Message", true,
         [](Program& p) { p.job->close(); },
         [](Program& p, QSignalSpy& finished) {
           // Asked, and No (the box closed): the job and the window stay.
           return p.dialogs.messages.size() == 1 && p.job->isVisible() && p.job->Busy() &&
                  finished.count() == 0;
         }},
    };
    for (const Wire& wire : wires) {
      std::atomic<bool> let_go{false};
      Program program;
      if (wire.during_job) program.job->Form().Engine = UntilStopped(let_go);
      bool reached = false;
      QVERIFY2(program.InDialog(program.main->Extract1, [&] {
        TCreateKVTForm* d = program.job.get();
        // Whatever fails below, a job ends before the dialog closes.
        auto guard = qScopeGuard([&] { let_go = true; });
        QSignalSpy finished(d, &TCreateKVTForm::JobFinished);
        d->Edit2->clear();
        if (wire.during_job) {
          d->Edit2->setText(QStringLiteral("out"));
          d->Button3->click();
          QVERIFY2(d->Busy(), wire.control);
        }
        wire.act(program);
        reached = wire.seen(program, finished);
      }), wire.control);
      QVERIFY2(reached, qPrintable(QStringLiteral("%1 did not reach %2")
                                       .arg(QLatin1String(wire.control), QLatin1String(wire.handler))));
    }
  }

  // The other half of the wiring: the view calls of kvtgui::JobView whose
  // widgets no other test here looks at, each with texts of the test's own,
  // and the widget it must reach. (FormCreate's calls show in
  // tst_job_dialog's gridAndSizeAfterCreation, the inputs and the focus
  // around a job in its inputsDisabledWhileAJobRuns, ShowFirstRow and the
  // dimmed rows in tests of their own there.)
  void viewCallsReachTheirWidgets() {
    struct Wire {
      const char* call;    // of kvtgui::JobView
      const char* widget;  // of the dialog
      std::function<void(kvtgui::JobView&)> call_it;
      std::function<bool(Program&)> seen;
    };
    const QChar ellipsis(0x2026);
    const Wire wires[] = {
        {"SetEdit2, Edit2Text", "Edit2",
         [](kvtgui::JobView& v) { v.SetEdit2("/typed/by/the/test"); },
         [](Program& p) {
           return p.job->Edit2->text() == QStringLiteral("/typed/by/the/test") &&
                  p.job->Edit2Text() == "/typed/by/the/test";
         }},
        {"SetLabel2", "Label2", [](kvtgui::JobView& v) { v.SetLabel2("second heading"); },
         [](Program& p) { return p.job->Label2->text() == QStringLiteral("second heading"); }},
        {"SetSecondRowVisible(true)", "Label2, Edit2 and Button2",
         [](kvtgui::JobView& v) { v.SetSecondRowVisible(true); },
         [](Program& p) {
           return p.job->Label2->isVisible() && p.job->Edit2->isVisible() &&
                  p.job->Button2->isVisible();
         }},
        {"SetSecondRowVisible(false)", "Label2, Edit2 and Button2",
         [](kvtgui::JobView& v) {
           v.SetSecondRowVisible(true);
           v.SetSecondRowVisible(false);
         },
         [](Program& p) {
           return !p.job->Label2->isVisible() && !p.job->Edit2->isVisible() &&
                  !p.job->Button2->isVisible() && p.job->Edit1->isVisible();
         }},
        {"SetCell", "the grid's item (row - 1, column), UTF-8 read as such",
         [](kvtgui::JobView& v) {
           for (int column = 0; column < kvtgui::kColumns; ++column)
             v.SetCell(1, column, "cell " + std::to_string(column));
           v.SetCell(2, 1, "caf\xc3\xa9");
           v.SetCell(499, 5, "last");
         },
         [](Program& p) {
           const QStringList row1 = {"cell 0", "cell 1", "cell 2", "cell 3", "cell 4", "cell 5"};
           return p.Row(1) == row1 &&
                  p.Row(2) == QStringList({"", QString::fromUtf8("caf\xc3\xa9"), "", "", "", ""}) &&
                  p.Cell(499, 5) == QStringLiteral("last");
         }},
        {"SetButton4Caption", "Button4", [](kvtgui::JobView& v) { v.SetButton4Caption("&Wait"); },
         [](Program& p) { return p.job->Button4->text() == QStringLiteral("&Wait"); }},
        {"SetStatus with details", "StatusLabel, DetailsButton",
         [](kvtgui::JobView& v) { v.SetStatus("a line of the test", true); },
         [](Program& p) {
           return p.job->StatusLabel->toolTip() == QStringLiteral("a line of the test") &&
                  p.job->DetailsButton->isEnabled();
         }},
        {"SetStatus without details", "StatusLabel, DetailsButton",
         [](kvtgui::JobView& v) {
           v.SetStatus("a line of the test", true);
           v.SetStatus("another", false);
         },
         [](Program& p) {
           return p.job->StatusLabel->toolTip() == QStringLiteral("another") &&
                  !p.job->DetailsButton->isEnabled();
         }},
        {"SetProgress", "ProgressBar1", [](kvtgui::JobView& v) { v.SetProgress(375, "3 of 8"); },
         [](Program& p) {
           QProgressBar* bar = p.job->ProgressBar1;
           return bar->value() == 375 && bar->text() == QStringLiteral("3 of 8");
         }},
        {"SetProgress without a text", "ProgressBar1, empty",
         [](kvtgui::JobView& v) {
           v.SetProgress(375, "3 of 8");
           v.SetProgress(0, "");
         },
         [](Program& p) {
           QProgressBar* bar = p.job->ProgressBar1;
           return bar->value() < bar->minimum() && bar->text().isEmpty();
         }},
        // Cut to one line, which the bar's height would clip otherwise.
        {"SetProgress with a text wider than the bar", "ProgressBar1, cut",
         [](kvtgui::JobView& v) { v.SetProgress(500, std::string(300, 'x')); },
         [ellipsis](Program& p) {
           QProgressBar* bar = p.job->ProgressBar1;
           const QString text = bar->text();
           return bar->value() == 500 && text.endsWith(ellipsis) &&
                  text.startsWith(QStringLiteral("xxx")) &&
                  bar->fontMetrics().horizontalAdvance(text) <= bar->width();
         }},
    };
    for (const Wire& wire : wires) {
      Program program;
      bool reached = false;
      QVERIFY2(program.InDialog(program.main->Open1, [&] {
        wire.call_it(*program.job);
        reached = wire.seen(program);
      }), wire.call);
      QVERIFY2(reached, qPrintable(QStringLiteral("%1 did not reach %2")
                                       .arg(QLatin1String(wire.call), QLatin1String(wire.widget))));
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
