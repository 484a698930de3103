// The job dialog's Qt face: its grid and the widgets under it, each kind of
// job once through the whole chain with real archives and files, rows of an
// earlier job drawn dimmed, a status line cut to fit, long paths, and the
// inputs while a job runs. What each job writes where, and in which words,
// is the form's to decide and tests/form's to hold.
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "extract.h"
#include "gui_fixture.h"
#include "qt_text.h"

namespace {

using kvt::test::RawMember;

void SetEdits(TCreateKVTForm* d, const QString& edit1, const QString& edit2) {
  d->Edit1->setText(edit1);
  d->Edit2->setText(edit2);
}

// The status line shows the whole line, or as much of its start as fits
// followed by an ellipsis; the tooltip holds the whole line.
bool StatusShows(TCreateKVTForm* d, const QString& line) {
  const ElidedLabel* label = d->StatusLabel;
  const QString shown = label->text();
  if (label->toolTip() != line) return false;
  if (shown == line) return true;
  const QChar ellipsis(0x2026);
  return shown.endsWith(ellipsis) && line.startsWith(shown.chopped(1)) &&
         label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width();
}

}  // namespace

class JobDialogTest : public QObject {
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

  void gridAndSizeAfterCreation() {
    TCreateKVTForm* d = program_->job.get();
    QTableWidget* grid = d->StringGrid1;
    // FormCreate's Place and Maximize reach the window.
    const kvtgui::FormRules& rules = kvtgui::NativeFormRules();
    QCOMPARE(d->size(), QSize(rules.normal_width, rules.normal_height));
    QCOMPARE(d->pos(), QPoint(1, 1));
    QVERIFY(d->windowState() & Qt::WindowMaximized);
    QCOMPARE(grid->geometry(), QRect(8, 128, 730, 400));
    // Row 0 is the header, which stays when the rows scroll; rows 1 to 499
    // below it. Columns and rows can be resized; no lines between rows.
    QCOMPARE(grid->rowCount(), 499);
    QCOMPARE(grid->columnCount(), 6);
    QVERIFY(!grid->horizontalHeader()->isHidden());
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(!grid->showGrid());
    // SetHeader's texts and widths reach the header.
    QVERIFY(program_->HeaderIntact());
    QVERIFY(program_->GridEmptyBelowHeader());
    for (int column = 0; column < kvtgui::kColumns; ++column)
      QCOMPARE(grid->columnWidth(column), kvtgui::kColumnWidths[column]);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The status line and the progress bar lie under the grid.
    QVERIFY(d->StatusLabel->geometry().top() > grid->geometry().bottom());
    QVERIFY(d->ProgressBar1->geometry().top() > grid->geometry().bottom());
    QCOMPARE(d->Button3->text(), QStringLiteral("&Start"));
    QCOMPARE(d->Button4->text(), QStringLiteral("&Close"));
    QCOMPARE(d->Button5->text(), QStringLiteral("Clear"));
    QCOMPARE(d->Button1->text(), QStringLiteral("Browse ..."));
    QCOMPARE(d->Button2->text(), QStringLiteral("Browse ..."));

    // Shown, the grid follows the dialog's size.
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      d->resize(900, 700);
      QTRY_COMPARE(grid->size(), QSize(880, 550));
    }));
  }

  // Each kind of job once through the whole chain with real files: the
  // command and Start in Qt, the form, the job on its thread, the engine,
  // and what it reports back in the grid. A name in UTF-8 shows as its
  // character.
  void listingEndToEnd() {
    const QString archive = dir_ + "/three.kvt";
    WriteRawArchive(archive, {{"first.bin", "\\", "abc"},
                              {"caf\xc3\xa9.txt", "/docs", "hello"},
                              {"last", "/docs/old", ""}});
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      SetEdits(program_->job.get(), archive, QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(program_->Cell(1, 0), QStringLiteral("first.bin"));
      QCOMPARE(program_->Cell(2, 0), QString::fromUtf8("caf\xc3\xa9.txt"));
      QCOMPARE(program_->Cell(3, 0), QStringLiteral("last"));
    }));
  }

  void creationEndToEnd() {
    WriteFile(dir_ + "/src/a.txt", "abc");
    WriteFile(dir_ + "/src/docs/b.txt", "hello");
    const QString archive = dir_ + "/made.kvt";
    QVERIFY(program_->InDialog(program_->main->New1, [&] {
      SetEdits(program_->job.get(), archive, dir_ + "/src/*");
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QVERIFY(program_->RowOf("a.txt") > 0);
      QVERIFY(program_->RowOf("b.txt") > 0);
    }));
    // The archive made gives both files back.
    kvt::Report report;
    QCOMPARE(kvt::ExtractArchive(kvtgui::ToEngine(archive).c_str(),
                                 kvtgui::ToEngine(dir_ + "/back").c_str(), nullptr, &report),
             2);
    QCOMPARE(ReadFile(dir_ + "/back/a.txt"), QByteArray("abc"));
    QCOMPARE(ReadFile(dir_ + "/back/docs/b.txt"), QByteArray("hello"));
  }

  void extractionEndToEnd() {
    WriteFile(dir_ + "/src/a.txt", "abc");
    WriteFile(dir_ + "/src/docs/b.txt", "hello");
    QCOMPARE(MakeArchive(dir_ + "/two.kvt", dir_ + "/src"), 2);
    QVERIFY(QDir().mkpath(dir_ + "/out"));
    QVERIFY(program_->InDialog(program_->main->Extract1, [&] {
      SetEdits(program_->job.get(), dir_ + "/two.kvt", dir_ + "/out");
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QVERIFY(program_->RowOf("a.txt") > 0);
      QVERIFY(program_->RowOf("b.txt") > 0);
    }));
    QCOMPARE(ReadFile(dir_ + "/out/a.txt"), QByteArray("abc"));
    QCOMPARE(ReadFile(dir_ + "/out/docs/b.txt"), QByteArray("hello"));
  }

  // A new job shows the grid from its first row, nothing selected
  // (ShowFirstRow reaches the scroll bar and the selection).
  void aNewJobShowsTheGridFromItsFirstRow() {
    WriteRawArchive(dir_ + "/two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      SetEdits(program_->job.get(), dir_ + "/two.kvt", QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QTableWidget* grid = program_->job->StringGrid1;
      grid->scrollToBottom();
      grid->selectRow(300);
      QVERIFY(grid->verticalScrollBar()->value() > 0);
      QVERIFY(!grid->selectionModel()->selectedIndexes().isEmpty());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(grid->verticalScrollBar()->value(), 0);
      QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());
    }));
  }

  // Rows left from an earlier job are drawn in the disabled text colour, as
  // the form's RowDimmed tells; a row written again is drawn plainly again.
  void rowsOfAnEarlierJobAreDrawnDimmed() {
    WriteRawArchive(dir_ + "/two.kvt", {{"a", "\\", "1"}, {"b", "\\", "2"}});
    WriteRawArchive(dir_ + "/one.kvt", {{"x", "\\", "1"}});
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      TCreateKVTForm* d = program_->job.get();
      QTableWidget* grid = d->StringGrid1;
      const QBrush dim = d->palette().brush(QPalette::Disabled, QPalette::Text);
      // The texts' brushes of a grid row; a cell without a text has none to
      // compare, and shows as red.
      auto brushes = [grid](int row) {
        QList<QBrush> seen;
        for (int column = 0; column < grid->columnCount(); ++column) {
          const QTableWidgetItem* item = grid->item(row - 1, column);
          seen << (item ? item->foreground() : QBrush(Qt::red));
        }
        return seen;
      };
      SetEdits(d, dir_ + "/two.kvt", QString());
      QVERIFY(program_->ClickAndWait(d->Button3));
      SetEdits(d, dir_ + "/one.kvt", QString());
      QVERIFY(program_->ClickAndWait(d->Button3));
      QVERIFY(!d->Form().RowDimmed(1));
      QVERIFY(d->Form().RowDimmed(2));
      QCOMPARE(brushes(1), QList<QBrush>(6, QBrush()));
      QCOMPARE(brushes(2), QList<QBrush>(6, dim));
      QCOMPARE(program_->Cell(2, 0), QStringLiteral("b"));

      SetEdits(d, dir_ + "/two.kvt", QString());
      QVERIFY(program_->ClickAndWait(d->Button3));
      QVERIFY(!d->Form().RowDimmed(2));
      QCOMPARE(brushes(2), QList<QBrush>(6, QBrush()));
    }));
  }

  // A line longer than the room for it: cut with an ellipsis, and cut
  // again to the new width when the window is resized.
  void longStatusIsCut() {
    const QString missing = dir_ + "/" + QString(150, 'x') + ".kvt";
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      TCreateKVTForm* d = program_->job.get();
      SetEdits(program_->job.get(), missing, QString());
      QVERIFY(program_->ClickAndWait(d->Button3));
      const QString line = d->StatusLabel->toolTip();
      QVERIFY2(line.contains(missing), qPrintable(line));
      const QString wide = d->StatusLabel->text();
      QVERIFY2(wide.endsWith(QChar(0x2026)) && wide.size() < line.size(), qPrintable(wide));
      QVERIFY(StatusShows(program_->job.get(), line));
      d->resize(d->width() - 150, d->height());
      QTRY_VERIFY(d->StatusLabel->text().size() < wide.size());
      QVERIFY(StatusShows(program_->job.get(), line));
    }));
  }

  // Paths longer than 259 characters cross the edits to the engine whole in
  // every mode: the archive is made where Edit1 says, and the Destination
  // column, which the form works out from Edit2's text, shows "/docs".
  void longPathsPassWhole() {
    const QString deep =
        dir_ + "/" + QString(90, 'd') + "/" + QString(90, 'e') + "/" + QString(90, 'f');
    WriteFile(deep + "/src/a.txt", "abc");
    WriteFile(deep + "/src/docs/b.txt", "hello");
    QVERIFY(QDir().mkpath(deep + "/out"));
    const QString archive = deep + "/made.kvt";
    QVERIFY(archive.size() > 259);
    QVERIFY(program_->InDialog(program_->main->New1, [&] {
      SetEdits(program_->job.get(), archive, deep + "/src/*");
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(program_->Cell(program_->RowOf("b.txt"), 1), QStringLiteral("/docs"));
    }));
    QVERIFY(QFileInfo::exists(archive));
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      SetEdits(program_->job.get(), archive, QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QVERIFY(program_->RowOf("a.txt") > 0);
      QVERIFY(program_->RowOf("b.txt") > 0);
    }));
    QVERIFY(program_->InDialog(program_->main->Extract1, [&] {
      SetEdits(program_->job.get(), archive, deep + "/out");
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(program_->Cell(program_->RowOf("b.txt"), 1), QStringLiteral("/docs"));
    }));
    QCOMPARE(ReadFile(deep + "/out/a.txt"), QByteArray("abc"));
    QCOMPARE(ReadFile(deep + "/out/docs/b.txt"), QByteArray("hello"));
  }

  // A job held after its first member: the real extraction, whose progress
  // callback waits for the test once member 1 is written. Meanwhile member
  // 1's row shows (posted from the job's thread through Qt's event loop),
  // the six inputs are disabled, Button4 is not, and the grid holds the
  // focus; released, the job ends, the inputs come back and the focus goes
  // to Edit1.
  void inputsDisabledWhileAJobRuns() {
    WriteRawArchive(dir_ + "/two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
    QVERIFY(QDir().mkpath(dir_ + "/out"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    program_->job->Form().Engine.extract = [released](const char* archive, const char* target,
                                                      const kvt::ProgressFn& progress,
                                                      kvt::Report* report, kvt::JobControl* control) {
      return kvt::ExtractArchive(
          archive, target,
          [&](const char* path, const TArchiveHeader* header, int32_t index, int32_t size,
              int32_t written) {
            int32_t r = progress(path, header, index, size, written);
            if (index == 1 && written >= 0) released.wait();
            return r;
          },
          report, control);
    };

    QVERIFY(program_->InDialog(program_->main->Extract1, [&] {
      TCreateKVTForm* d = program_->job.get();
      // Whatever fails below, the job is let go before the dialog closes.
      bool let_go = false;
      auto release_once = [&] {
        if (!let_go) release.set_value();
        let_go = true;
      };
      auto guard = qScopeGuard(release_once);
      const QList<QWidget*> inputs = {d->Edit1,   d->Edit2,   d->Button1,
                                      d->Button2, d->Button3, d->Button5};
      SetEdits(program_->job.get(), dir_ + "/two.kvt", dir_ + "/out");
      QSignalSpy finished(d, &TCreateKVTForm::JobFinished);
      d->Button3->setFocus();
      QTest::mouseClick(d->Button3, Qt::LeftButton);
      QVERIFY(d->Busy());
      QCOMPARE(d->focusWidget(), d->StringGrid1);
      // Member 1's row appears while the job still runs.
      QTRY_COMPARE(program_->Cell(1, 0), QStringLiteral("a.txt"));
      QVERIFY(d->Busy());
      QCOMPARE(finished.count(), 0);
      for (QWidget* input : inputs) QVERIFY2(!input->isEnabled(), qPrintable(input->objectName()));
      // Button4 stops the job instead (tst_job_controls).
      QVERIFY(d->Button4->isEnabled());

      release_once();
      QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
      QVERIFY(!d->Busy());
      for (QWidget* input : inputs) QVERIFY2(input->isEnabled(), qPrintable(input->objectName()));
      QCOMPARE(d->focusWidget(), d->Edit1);
    }));
    QCOMPARE(ReadFile(dir_ + "/out/b.txt"), QByteArray("hello"));
  }

 private:
  std::unique_ptr<Program> program_;
  std::unique_ptr<QTemporaryDir> scratch_;
  QString dir_;
};

QTEST_MAIN(JobDialogTest)
#include "tst_job_dialog.moc"
