// The job dialog: its grid, the three jobs with real archives and files,
// Browse, Clear and closing, the overwrite question, the status line and
// progress bar, and the inputs while a job runs.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <future>

#include "extract.h"
#include "gui_fixture.h"
#include "gui_paths.h"

namespace {

using kvt::test::Numbered;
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
    QCOMPARE(d->size(), QSize(750, 550));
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
    QVERIFY(program_->HeaderIntact());
    QVERIFY(program_->GridEmptyBelowHeader());
    QList<int> widths;
    for (int column = 0; column < 6; ++column) widths << grid->columnWidth(column);
    QCOMPARE(widths, QList<int>({250, 200, 100, 80, 135, 135}));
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

  void listingFillsAllSixColumns() {
    // Sizes above 2^31 show as the unsigned numbers they are.
    const QString archive = dir_ + "/big.kvt";
    WriteRawArchive(archive, {{"first.bin", "\\", "", 3000000000},
                              {"caf\xc3\xa9.txt", "/docs", "", 7},
                              {"last", "/docs/old", "", 0}});
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      SetEdits(program_->job.get(), archive, QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(program_->Row(1), QStringList({"first.bin", "\\", "3000000000", "1", "175", "3000000175"}));
      QCOMPARE(program_->Row(2), QStringList({QString::fromUtf8("caf\xc3\xa9.txt"), "/docs", "7", "2",
                                    "3000000175", "3000000182"}));
      QCOMPARE(program_->Row(3), QStringList({"last", "/docs/old", "0", "3", "3000000182", "3000000182"}));
      QCOMPARE(program_->Row(4), QStringList(6, QString()));
      QCOMPARE(program_->job->StatusLabel->text(), QStringLiteral("3 member(s) listed."));
      QCOMPARE(program_->job->ProgressBar1->value(), program_->job->ProgressBar1->maximum());
      QCOMPARE(program_->job->ProgressBar1->text(), QStringLiteral("3 of 3 members"));
    }));
  }

  void shorterListingLeavesOldRowsBelow() {
    std::vector<RawMember> ten, three;
    for (int i = 1; i <= 10; ++i) ten.push_back({Numbered("old", i), "\\", "", 1});
    for (int i = 1; i <= 3; ++i) three.push_back({Numbered("new", i), "/n", "", 2});
    WriteRawArchive(dir_ + "/ten.kvt", ten);
    WriteRawArchive(dir_ + "/three.kvt", three);
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      SetEdits(program_->job.get(), dir_ + "/ten.kvt", QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      SetEdits(program_->job.get(), dir_ + "/three.kvt", QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      for (int row = 1; row <= 3; ++row) QCOMPARE(program_->Cell(row, 0), QStringLiteral("new%1").arg(row));
      for (int row = 4; row <= 10; ++row) QCOMPARE(program_->Cell(row, 0), QStringLiteral("old%1").arg(row));
      QCOMPARE(program_->Cell(11, 0), QString());
    }));
  }

  void moreMembersThanRows() {
    std::vector<RawMember> members;
    for (int i = 1; i <= 600; ++i) members.push_back({Numbered("m", i), "\\", "", 1});
    WriteRawArchive(dir_ + "/many.kvt", members);
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      SetEdits(program_->job.get(), dir_ + "/many.kvt", QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(program_->job->StringGrid1->rowCount(), 499);
      QCOMPARE(program_->Row(1, 4), QStringList({"m1", "\\", "1", "1"}));
      QCOMPARE(program_->Row(499, 4), QStringList({"m499", "\\", "1", "499"}));
      QCOMPARE(program_->RowOf("m500"), -1);
      QVERIFY(program_->HeaderIntact());
      QVERIFY(StatusShows(program_->job.get(), QStringLiteral("600 member(s) listed. The grid shows members 1 to 499.")));
      // A new job shows the grid from its first row, nothing selected.
      QTableWidget* grid = program_->job->StringGrid1;
      grid->scrollToBottom();
      grid->selectRow(300);
      QVERIFY(grid->verticalScrollBar()->value() > 0);
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(grid->verticalScrollBar()->value(), 0);
      QVERIFY(grid->selectionModel()->selectedIndexes().isEmpty());
    }));
  }

  // Creation shows each member's directory relative to the filespec.
  void createFillsFourColumns() {
    WriteFile(dir_ + "/src/a.txt", "abc");
    WriteFile(dir_ + "/src/docs/b.txt", "hello");
    WriteFile(dir_ + "/src/docs/old/c.txt", "");
    const QString archive = dir_ + "/made.kvt";
    QVERIFY(program_->InDialog(program_->main->New1, [&] {
      SetEdits(program_->job.get(), archive, dir_ + "/src/*");
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QVERIFY(program_->dialogs.messages.empty());  // nothing to overwrite
      const int a = program_->RowOf("a.txt"), b = program_->RowOf("b.txt"), c = program_->RowOf("c.txt");
      QVERIFY(a > 0 && b > 0 && c > 0);
      QCOMPARE(program_->Row(a), QStringList({"a.txt", "\\", "3", QString::number(a), "", ""}));
      QCOMPARE(program_->Row(b), QStringList({"b.txt", "/docs", "5", QString::number(b), "", ""}));
      QCOMPARE(program_->Row(c), QStringList({"c.txt", "/docs/old", "0", QString::number(c), "", ""}));
      QCOMPARE(program_->job->StatusLabel->text(), QStringLiteral("3 file(s) archived."));
      QCOMPARE(program_->job->ProgressBar1->value(), program_->job->ProgressBar1->maximum());
      QCOMPARE(program_->job->ProgressBar1->text(), QStringLiteral("8 B of 8 B"));
    }));
    QVERIFY(QFileInfo(archive).size() > 16);
  }

  void extractShowsDestinations_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("topShows");
    QTest::addColumn<QString>("docsShows");
    // clang-format off
    QTest::newRow("target without separator")     << "out"  << "\\" << "/docs";
    QTest::newRow("target ending in a separator") << "out/" << "\\" << "docs";
    // clang-format on
  }

  void extractShowsDestinations() {
    QFETCH(QString, target);
    QFETCH(QString, topShows);
    QFETCH(QString, docsShows);
    WriteFile(dir_ + "/src/a.txt", "abc");
    WriteFile(dir_ + "/src/docs/b.txt", "hello");
    QCOMPARE(MakeArchive(dir_ + "/two.kvt", dir_ + "/src"), 2);
    QVERIFY(QDir().mkpath(dir_ + "/out"));
    QVERIFY(program_->InDialog(program_->main->Extract1, [&] {
      SetEdits(program_->job.get(), dir_ + "/two.kvt", dir_ + "/" + target);
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      const int a = program_->RowOf("a.txt"), b = program_->RowOf("b.txt");
      QVERIFY(a > 0 && b > 0);
      QCOMPARE(program_->Row(a), QStringList({"a.txt", topShows, "3", QString::number(a), "", ""}));
      QCOMPARE(program_->Row(b), QStringList({"b.txt", docsShows, "5", QString::number(b), "", ""}));
      QCOMPARE(program_->job->StatusLabel->text(), QStringLiteral("2 file(s) extracted."));
      QCOMPARE(program_->job->ProgressBar1->text(), QStringLiteral("8 B of 8 B"));
      QCOMPARE(program_->job->ProgressBar1->value(), program_->job->ProgressBar1->maximum());
    }));
    QCOMPARE(ReadFile(dir_ + "/out/a.txt"), QByteArray("abc"));
    QCOMPARE(ReadFile(dir_ + "/out/docs/b.txt"), QByteArray("hello"));
  }

  // How a job ended, in words, when it did not do all it was asked.
  void statusTellsWhatFailed_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("edit1");  // relative to the scratch directory
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QString>("status");  // %1 stands for the scratch directory

    // clang-format off
    QTest::newRow("missing archive") << 2 << "missing.kvt" << ""
        << "Nothing listed: %1/missing.kvt: cannot open the archive: No such file or directory.";
    QTest::newRow("not an archive") << 2 << "short.kvt" << ""
        << "Nothing listed: %1/short.kvt: not a KVT archive: the 16-byte header cannot be read: "
           "the file is too short.";
    QTest::newRow("member that cannot be written") << 3 << "two.kvt" << "blocked"
        << "1 file(s) extracted. %1/blocked/a.txt: cannot create the file: Is a directory; "
           "member #1 skipped.";
    QTest::newRow("extraction from a missing archive") << 3 << "missing.kvt" << "out"
        << "Nothing extracted: %1/missing.kvt: cannot open the archive: No such file or directory.";
    QTest::newRow("no file fits") << 1 << "none.kvt" << "src/*.none"
        << "0 file(s) archived: no file fits %1/src/*.none; no archive written.";
    QTest::newRow("archive cannot be written") << 1 << "nodir/x.kvt" << "src/*"
        << "No archive written: %1/nodir/x.kvt: cannot write the archive: No such file or "
           "directory; any earlier archive of that name is unchanged.";
    // clang-format on
  }

  void statusTellsWhatFailed() {
    QFETCH(int, mode);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(QString, status);
    WriteFile(dir_ + "/src/a.txt", "abc");
    WriteRawArchive(dir_ + "/two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
    WriteFile(dir_ + "/short.kvt", "KVT");
    // A directory where member 1's file would go.
    QVERIFY(QDir().mkpath(dir_ + "/blocked/a.txt"));
    QVERIFY(QDir().mkpath(dir_ + "/out"));

    QAction* command = mode == 1   ? program_->main->New1
                       : mode == 2 ? program_->main->Open1
                                   : program_->main->Extract1;
    QVERIFY(program_->InDialog(command, [&] {
      SetEdits(program_->job.get(), dir_ + "/" + edit1, edit2.isEmpty() ? QString() : dir_ + "/" + edit2);
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QVERIFY2(StatusShows(program_->job.get(), status.arg(dir_)), qPrintable(program_->job->StatusLabel->toolTip()));
      if (QTest::currentDataTag() == QByteArray("member that cannot be written")) {
        // The skipped member's row stays empty; the next one is shown.
        QCOMPARE(program_->Row(1), QStringList(6, QString()));
        QCOMPARE(program_->Row(2, 2), QStringList({"b.txt", "\\"}));
        // The whole outcome opens from the Details button.
        QVERIFY(program_->job->DetailsButton->isEnabled());
        QTest::mouseClick(program_->job->DetailsButton, Qt::LeftButton);
        QVERIFY(program_->dialogs.messages.empty());
        QCOMPARE(int(program_->dialogs.details.size()), 1);
        QVERIFY(Shown(program_->dialogs.details.back().second).contains(
            dir_ + "/blocked/a.txt: cannot create the file: Is a directory"));
      } else {
        QVERIFY(!program_->job->DetailsButton->isEnabled());
        QVERIFY(program_->GridEmptyBelowHeader());
      }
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
      QVERIFY2(line.contains(missing) && line.contains(QStringLiteral("No such file or directory")),
               qPrintable(line));
      const QString wide = d->StatusLabel->text();
      QVERIFY2(wide.endsWith(QChar(0x2026)) && wide.size() < line.size(), qPrintable(wide));
      QVERIFY(StatusShows(program_->job.get(), line));
      d->resize(d->width() - 150, d->height());
      QTRY_VERIFY(d->StatusLabel->text().size() < wide.size());
      QVERIFY(StatusShows(program_->job.get(), line));
    }));
  }

  void clearAndClosingEmptyTheGrid_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Clear") << "Clear";
    QTest::newRow("Close button") << "Close";
    QTest::newRow("window's close control") << "close event";
    QTest::newRow("Escape") << "Escape";
  }

  void clearAndClosingEmptyTheGrid() {
    QFETCH(QString, how);
    WriteRawArchive(dir_ + "/three.kvt", {{"a", "\\", "", 1}, {"b", "\\", "", 2}, {"c", "/d", "", 3}});
    bool emptied = false, header = false, still_shown = false;
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      SetEdits(program_->job.get(), dir_ + "/three.kvt", QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(program_->Cell(3, 0), QStringLiteral("c"));
      if (how == "Clear")
        QTest::mouseClick(program_->job->Button5, Qt::LeftButton);
      else if (how == "Close")
        QTest::mouseClick(program_->job->Button4, Qt::LeftButton);
      else if (how == "close event")
        program_->job->close();
      else
        QTest::keyClick(program_->job->Edit1, Qt::Key_Escape);
      emptied = program_->GridEmptyBelowHeader();
      header = program_->HeaderIntact();
      still_shown = program_->job->isVisible();
    }));
    QVERIFY(emptied);
    QVERIFY(header);
    QCOMPARE(still_shown, how == "Clear");
    // The next showing starts with an empty grid too.
    QVERIFY(program_->InDialog(program_->main->Open1, [&] { emptied = program_->GridEmptyBelowHeader(); }));
    QVERIFY(emptied);
  }

  // Paths longer than 259 characters reach the engine whole in every mode.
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
      QCOMPARE(program_->job->StatusLabel->text(), QStringLiteral("2 file(s) archived."));
      QCOMPARE(program_->Cell(program_->RowOf("b.txt"), 1), QStringLiteral("/docs"));
    }));
    QVERIFY(program_->InDialog(program_->main->Open1, [&] {
      SetEdits(program_->job.get(), archive, QString());
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(program_->job->StatusLabel->text(), QStringLiteral("2 member(s) listed."));
    }));
    QVERIFY(program_->InDialog(program_->main->Extract1, [&] {
      SetEdits(program_->job.get(), archive, deep + "/out");
      QVERIFY(program_->ClickAndWait(program_->job->Button3));
      QCOMPARE(program_->job->StatusLabel->text(), QStringLiteral("2 file(s) extracted."));
      QCOMPARE(program_->Cell(program_->RowOf("b.txt"), 1), QStringLiteral("/docs"));
    }));
    QCOMPARE(ReadFile(deep + "/out/docs/b.txt"), QByteArray("hello"));
  }

  // A job held after its first member: the real extraction, whose progress
  // callback waits for the test once member 1 is written. Meanwhile member
  // 1's row shows, every input is disabled, the dialog does not close and no
  // second job starts; released, the job ends and the inputs come back.
  void inputsDisabledWhileAJobRuns() {
    WriteRawArchive(dir_ + "/two.kvt", {{"a.txt", "\\", "abc"}, {"b.txt", "\\", "hello"}});
    QVERIFY(QDir().mkpath(dir_ + "/out"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0}, inside{0}, most_inside{0};
    program_->job->Form().Engine.extract = [&, released](const char* archive, const char* target,
                                                         const kvt::ProgressFn& progress,
                                                         kvt::Report* report, kvt::JobControl* control) {
      ++calls;
      most_inside = std::max(most_inside.load(), ++inside);
      int32_t result = kvt::ExtractArchive(
          archive, target,
          [&](const char* path, const TArchiveHeader* header, int32_t index, int32_t size,
              int32_t written) {
            int32_t r = progress(path, header, index, size, written);
            if (index == 1 && written >= 0) released.wait();
            return r;
          },
          report, control);
      --inside;
      return result;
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
      SetEdits(program_->job.get(), dir_ + "/two.kvt", dir_ + "/out");
      QSignalSpy started(d, &TCreateKVTForm::JobStarted);
      QSignalSpy finished(d, &TCreateKVTForm::JobFinished);
      d->Button3->setFocus();
      QTest::mouseClick(d->Button3, Qt::LeftButton);
      QCOMPARE(started.count(), 1);
      QVERIFY(d->focusWidget() != d->Button3);
      // Member 1's row appears while the job still runs.
      QTRY_COMPARE(program_->Cell(1, 0), QStringLiteral("a.txt"));
      QVERIFY(d->Busy());
      QCOMPARE(finished.count(), 0);
      for (QWidget* input : {static_cast<QWidget*>(d->Edit1), static_cast<QWidget*>(d->Edit2),
                             static_cast<QWidget*>(d->Button1), static_cast<QWidget*>(d->Button2),
                             static_cast<QWidget*>(d->Button3), static_cast<QWidget*>(d->Button5)})
        QVERIFY2(!input->isEnabled(), qPrintable(input->objectName()));
      // Button4 stops the job instead (tst_job_controls).
      QVERIFY(d->Button4->isEnabled());
      QTest::mouseClick(d->Button3, Qt::LeftButton);
      QTest::mouseClick(d->Button5, Qt::LeftButton);
      d->close();  // asked, and no answer given
      QVERIFY(d->isVisible());
      QCOMPARE(started.count(), 1);
      QCOMPARE(program_->Cell(1, 0), QStringLiteral("a.txt"));
      QCOMPARE(program_->Cell(2, 0), QString());
      QCOMPARE(d->StatusLabel->text(), QStringLiteral("Extracting ..."));
      // The total is known from the start: the bar does not go back.
      QTRY_COMPARE(d->ProgressBar1->text(), QStringLiteral("3 B of 8 B"));

      release_once();
      QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
      QVERIFY(!d->Busy());
      QCOMPARE(program_->Row(2, 4), QStringList({"b.txt", "\\", "5", "2"}));
      QCOMPARE(d->StatusLabel->text(), QStringLiteral("2 file(s) extracted."));
      QCOMPARE(d->ProgressBar1->text(), QStringLiteral("8 B of 8 B"));
      QVERIFY(d->Edit1->isEnabled() && d->Button3->isEnabled() && d->Button4->isEnabled());
      // The focus, moved off the disabled Start, goes to Edit1.
      QCOMPARE(d->focusWidget(), d->Edit1);
    }));
    QCOMPARE(calls.load(), 1);
    QCOMPARE(most_inside.load(), 1);
    QCOMPARE(ReadFile(dir_ + "/out/b.txt"), QByteArray("hello"));
  }

 private:
  std::unique_ptr<Program> program_;
  std::unique_ptr<QTemporaryDir> scratch_;
  QString dir_;
};

QTEST_MAIN(JobDialogTest)
#include "tst_job_dialog.moc"
