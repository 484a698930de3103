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
#include <atomic>
#include <chrono>
#include <thread>

#include "gui_fixture.h"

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
    FakeDialogs& dialogs = program_->dialogs;
    dialogs.answers = {QMessageBox::No};
    QVERIFY(InDialog(program_->main->Extract1, [&] {
      TCreateKVTForm* d = CreateKVTForm;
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
      QCOMPARE(dialogs.messages.size(), 1);
      QVERIFY(dialogs.messages.first().text.contains(QStringLiteral("Stop it and close the window?")));
      QVERIFY(d->isVisible());
      QVERIFY(d->Busy());

      if (escape) {
        QWidget* focus = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyClick(focus, Qt::Key_Escape);
      } else {
        QTest::mouseClick(d->Button4, Qt::LeftButton);
      }
      QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
      QCOMPARE(dialogs.messages.size(), 1);  // no second question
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
    QVERIFY(InDialog(program_->main->findChild<QAction*>(command), [&] {
      TCreateKVTForm* d = CreateKVTForm;
      d->Edit1->setText(dir_ + "/two.kvt");
      d->Edit2->setText(dir_ + "/out");
      QSignalSpy started(d, &TCreateKVTForm::JobStarted);
      QSignalSpy finished(d, &TCreateKVTForm::JobFinished);
      auto* line = d->findChild<QLineEdit*>(edit);
      line->setFocus();
      QTest::keyClick(line, Qt::Key_Return);
      QCOMPARE(started.count(), 1);
      QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
      QCOMPARE(Row(2, 2), QStringList({"b.txt", "\\"}));
      // Enter clicked no button as well: Close would have closed the window.
      still_shown = d->isVisible();
    }));
    QVERIFY(still_shown);
  }

  void tabLeavesTheGrid() {
    WriteRawArchive(dir_ + "/two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
    QWidget* after_tab = nullptr;
    QVERIFY(InDialog(program_->main->Open1, [&] {
      TCreateKVTForm* d = CreateKVTForm;
      d->Edit1->setText(dir_ + "/two.kvt");
      QVERIFY(ClickAndWait(d->Button3));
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
    QVERIFY(InDialog(program_->main->Open1, [&] {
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
