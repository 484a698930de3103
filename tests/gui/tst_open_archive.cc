// An archive dropped on the main window: Qt's drag and drop events reach the
// form (which files open is its rule, tests/form's), and the job dialog
// comes up and lists the archive once the drop has returned. The archive
// named on the command line takes the same way from the form on.
#include <QApplication>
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

namespace {

// The job dialog when its job has ended.
struct Listing {
  bool ended = false;
  bool modal = false;
  QString edit1;
  QString first_row;  // column 0 of row 1
};

// Records the dialog when its job ends, then closes it.
class ListingWatch {
 public:
  explicit ListingWatch(Program& program) : dialog_(program.job.get()) {
    TCreateKVTForm* d = dialog_;
    connection_ = QObject::connect(d, &TCreateKVTForm::JobFinished, d, [this, d, &program] {
      seen_.ended = true;
      seen_.modal = QApplication::activeModalWidget() == d;
      seen_.edit1 = d->Edit1->text();
      seen_.first_row = program.Cell(1, 0);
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
    // The URL's local file, whole, and the archive listed from it.
    QCOMPARE(seen.edit1, archive);
    QCOMPARE(seen.first_row, QStringLiteral("a.txt"));
  }

  // What the face makes of a drag that carries no local file: a web address
  // goes to the form as no file, dragged text as no item; the form refuses
  // both, and Qt's events are not accepted.
  void dropsThatOpenNothing_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");  // dragged text instead, when there are no URLs
    QTest::newRow("a web address") << QList<QUrl>{QUrl("https://example.org/three.kvt")}
                                   << QString();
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

 private:
  std::unique_ptr<Program> program_;
  std::unique_ptr<QTemporaryDir> scratch_;
  QString dir_;
};

QTEST_MAIN(OpenArchiveTest)
#include "tst_open_archive.moc"
