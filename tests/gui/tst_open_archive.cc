// An archive opened from outside the menus: a file dropped on the main
// window, and the archive that main() hands on from the command line. The job
// dialog comes up as File > Open leaves it and lists the archive.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "gui_fixture.h"
#include "qt_text.h"

namespace {

// The job dialog when its job has ended.
struct Listing {
  bool ended = false;
  bool modal = false;
  int mode = 0;
  QString edit1, label1, status;
  bool second_row_shown = true;
  bool edit1_focused = false;
  QList<QStringList> rows;  // 1 to 4
};

// Records the dialog when its job ends, then closes it.
class ListingWatch {
 public:
  explicit ListingWatch(Program& program) : dialog_(program.job.get()) {
    TCreateKVTForm* d = dialog_;
    connection_ = QObject::connect(d, &TCreateKVTForm::JobFinished, d, [this, d, &program] {
      seen_.ended = true;
      seen_.modal = QApplication::activeModalWidget() == d;
      seen_.mode = d->Form().Mode;
      seen_.edit1 = d->Edit1->text();
      seen_.label1 = d->Label1->text();
      seen_.status = d->StatusLabel->text();
      seen_.second_row_shown =
          d->Edit2->isVisible() || d->Label2->isVisible() || d->Button2->isVisible();
      seen_.edit1_focused = d->focusWidget() == d->Edit1;
      for (int row = 1; row <= 4; ++row) seen_.rows << program.Row(row);
      QTimer::singleShot(0, d, [d] { d->close(); });
    });
  }
  ~ListingWatch() { QObject::disconnect(connection_); }
  const Listing& seen() const { return seen_; }
  // Runs events until the job has ended and the dialog has closed; false
  // when that takes longer than timeout_ms.
  bool Wait(int timeout_ms = 30000) {
    return QTest::qWaitFor([this] { return seen_.ended && !dialog_->isVisible(); },
                           timeout_ms);
  }

 private:
  TCreateKVTForm* dialog_;
  QMetaObject::Connection connection_;
  Listing seen_;
};

// Shows of the job dialog while it lives; a dialog shown is closed again, so
// that a test that did not expect it goes on.
class ShowWatch : public QObject {
 public:
  explicit ShowWatch(TCreateKVTForm* dialog) : dialog_(dialog) { dialog_->installEventFilter(this); }
  ~ShowWatch() override { dialog_->removeEventFilter(this); }
  int shows = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Show) {
      ++shows;
      QTimer::singleShot(0, dialog_, [d = dialog_] { d->close(); });
    }
    return false;
  }

 private:
  TCreateKVTForm* dialog_;
};

QMimeData* Urls(const QList<QUrl>& urls) {
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

// A drag of data entering the main window, then dropped there: whether each
// event was accepted.
struct DropResult {
  bool entered, dropped;
};
DropResult DragAndDrop(QWidget* window, const QMimeData* data) {
  const QPoint at = window->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
  drop.setAccepted(false);
  QApplication::sendEvent(window, &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

const QList<QStringList> kThreeRows = {
    {"a.txt", "\\", "3", "1", "175", "178"},
    {"b.txt", "/docs", "5", "2", "178", "183"},
    {"empty", "/docs/old", "0", "3", "183", "183"},
    {"", "", "", "", "", ""},
};

}  // namespace

class OpenArchiveTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    program_ = std::make_unique<Program>();
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    dir_ = scratch_->path();
    WriteRawArchive(dir_ + "/three.kvt", {{"a.txt", "\\", "abc"},
                                          {"b.txt", "/docs", "hello"},
                                          {"empty", "/docs/old", ""}});
  }
  void cleanup() {
    program_.reset();
    scratch_.reset();
  }

  void theMainWindowTakesDrops() { QVERIFY(program_->main->acceptDrops()); }

  void aDroppedFileIsOpenedAndListed() {
    const QString archive = dir_ + "/three.kvt";
    std::unique_ptr<QMimeData> data(Urls({QUrl::fromLocalFile(archive)}));
    ListingWatch watch(*program_);
    const DropResult result = DragAndDrop(program_->main.get(), data.get());
    QVERIFY(result.entered);
    QVERIFY(result.dropped);
    // The drop returns first: the drag's source is not held by the dialog.
    QVERIFY(!watch.seen().ended);

    QVERIFY(watch.Wait());
    const Listing& seen = watch.seen();
    QVERIFY(seen.modal);
    QCOMPARE(seen.mode, 2);
    QCOMPARE(seen.edit1, archive);
    QCOMPARE(seen.label1, QStringLiteral("Open (and list contents of) KVT    "));
    QVERIFY(!seen.second_row_shown);
    QCOMPARE(seen.status, QStringLiteral("3 member(s) listed."));
    QCOMPARE(seen.rows, kThreeRows);
    // The job took the focus from Edit1 while it ran and gave it back.
    QVERIFY(seen.edit1_focused);
  }

  void dropsThatOpenNothing_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");  // dragged text instead, when there are no URLs
    const QUrl archive = QUrl::fromLocalFile(dir_ + "/three.kvt");
    QTest::newRow("two files") << QList<QUrl>{archive, archive} << QString();
    QTest::newRow("a directory") << QList<QUrl>{QUrl::fromLocalFile(dir_)} << QString();
    QTest::newRow("a web address") << QList<QUrl>{QUrl("https://example.org/three.kvt")}
                                   << QString();
    QTest::newRow("a file that is not there")
        << QList<QUrl>{QUrl::fromLocalFile(dir_ + "/missing.kvt")} << QString();
    QTest::newRow("text") << QList<QUrl>{} << dir_ + "/three.kvt";
  }

  void dropsThatOpenNothing() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    std::unique_ptr<QMimeData> data(Urls(urls));
    if (!text.isEmpty()) data->setText(text);
    ShowWatch shows(program_->job.get());
    const DropResult result = DragAndDrop(program_->main.get(), data.get());
    QTest::qWait(100);
    QVERIFY(!result.entered);
    QVERIFY(!result.dropped);
    QCOMPARE(shows.shows, 0);
  }

  // main() hands on the first argument that is no option; a relative one is
  // taken from the current directory.
  void anArchiveNamedAtStartIsOpenedAndListed() {
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_));
    const QString here = QDir::currentPath();
    ListingWatch watch(*program_);
    program_->main->Form().OpenArchiveArgument({kvtgui::ToEngine(QStringLiteral("three.kvt"))});
    QVERIFY(!watch.seen().ended);
    const bool listed = watch.Wait();
    QDir::setCurrent(before);
    QVERIFY(listed);
    const Listing& seen = watch.seen();
    QCOMPARE(seen.edit1, here + "/three.kvt");
    QCOMPARE(seen.mode, 2);
    QCOMPARE(seen.status, QStringLiteral("3 member(s) listed."));
    QCOMPARE(seen.rows, kThreeRows);
  }

 private:
  std::unique_ptr<Program> program_;
  std::unique_ptr<QTemporaryDir> scratch_;
  QString dir_;
};

QTEST_MAIN(OpenArchiveTest)
#include "tst_open_archive.moc"
