// The job dialog's path rules, with the rules of either platform.
#include <QTest>
#include <initializer_list>

#include "gui_paths.h"
#include "qt_text.h"

namespace {

// One row of a table whose cells are all texts.
void AddRow(const char* tag, std::initializer_list<const char*> cells) {
  // QTest::newRow returns the row just added; each cell streamed into it fills the next column
  // declared by addColumn, so the number and order of cells must match those columns, all of them
  // QString.
  QTestData& row = QTest::newRow(tag);
  for (const char* cell : cells) row << QString::fromUtf8(cell);
}

// Only the text "win" picks the Windows rules; "posix" and any other text get the POSIX rules.
const kvt::PathRules& Rules(const QString& platform) {
  return platform == "win" ? kvt::WindowsRules() : kvt::PosixRules();
}
}  // namespace

class GuiPathsTest : public QObject {
  Q_OBJECT

 private slots:
  // The columns are filled in the order platform, path, directory, name, which is the order the
  // cells are listed in each AddRow below.
  void splitsPaths_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    AddRow("win file in a directory", {"win", "C:\\dir\\a.txt", "C:\\dir", "a.txt"});
    AddRow("win file in a root", {"win", "C:\\a.txt", "C:\\", "a.txt"});
    // With no separator after the drive, the split falls just after the colon, and the directory
    // keeps "C:" with nothing after it.
    AddRow("win drive-relative", {"win", "C:a.txt", "C:", "a.txt"});
    // Both backslashes of a doubled pair stay in the directory part; only the name after them is
    // split off.
    AddRow("win doubled separator", {"win", "C:\\dir\\\\a.txt", "C:\\dir\\\\", "a.txt"});
    AddRow("win slash is no separator", {"win", "C:/dir/a.txt", "C:", "/dir/a.txt"});
    AddRow("posix file in the root", {"posix", "/a", "/", "a"});
    AddRow("posix file in a directory", {"posix", "/tmp/x/a.txt", "/tmp/x", "a.txt"});
    // A path ending in its separator gives an empty name, and the directory loses that one
    // separator.
    AddRow("posix trailing separator", {"posix", "/tmp/out/", "/tmp/out", ""});
    AddRow("posix doubled root", {"posix", "//a", "//", "a"});
    // Under POSIX rules a colon is an ordinary character, so the path has no directory part and
    // all of it is the name.
    AddRow("posix colon is no drive", {"posix", "c:a.txt", "", "c:a.txt"});
    AddRow("posix backslash is no separator", {"posix", "a\\b", "", "a\\b"});
    AddRow("no delimiter", {"posix", "a.txt", "", "a.txt"});
  }

  void splitsPaths() {
    QFETCH(QString, platform);
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QFETCH(QString, name);
    // The path is converted to bytes once, and both calls below split those same bytes.
    const std::string p = path.toStdString();
    QCOMPARE(QString::fromStdString(kvtgui::DirectoryOf(p, Rules(platform))), directory);
    QCOMPARE(QString::fromStdString(kvt::FileNamePart(p, Rules(platform))), name);
  }

  // Edit2's text (a filespec or a destination directory) and the
  // path the engine reports, to the Destination column.
  void showsMemberDirectories_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("jobDir");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    // A member at the top of the job directory shows as a single backslash; deeper members show a
    // leading "/" and forward slashes, under both platforms' rules.
    AddRow("win create, top", {"win", "C:\\data\\*.*", "C:\\data\\a.txt", "\\"});
    AddRow("win create, subdirectory", {"win", "C:\\data\\*.*", "C:\\data\\docs\\b.txt", "/docs"});
    AddRow("win create, two levels",
           {"win", "C:\\data\\*.*", "C:\\data\\docs\\old\\c", "/docs/old"});
    AddRow("win extract, top", {"win", "C:\\out", "C:\\out\\a.txt", "\\"});
    AddRow("win extract, subdirectory", {"win", "C:\\out", "C:\\out\\docs\\b.txt", "/docs"});
    // When the job directory ends in a separator, a subdirectory shows without the leading slash,
    // as "docs".
    AddRow("win extract into C:\\out\\, top", {"win", "C:\\out\\", "C:\\out\\a.txt", "\\"});
    AddRow("win extract into C:\\out\\, subdirectory",
           {"win", "C:\\out\\", "C:\\out\\docs\\b.txt", "docs"});
    AddRow("posix create, top", {"posix", "/srv/data/*", "/srv/data/a", "\\"});
    AddRow("posix create, two levels",
           {"posix", "/srv/data/*", "/srv/data/docs/old/c", "/docs/old"});
    // The root's separator is the directory part itself, and goes with it.
    AddRow("posix create from the root", {"posix", "/*", "/docs/b", "docs"});
    AddRow("posix extract, top", {"posix", "/tmp/out", "/tmp/out/a", "\\"});
    AddRow("posix extract, subdirectory", {"posix", "/tmp/out", "/tmp/out/docs/b", "/docs"});
    AddRow("posix extract into /tmp/out/", {"posix", "/tmp/out/", "/tmp/out/docs/b", "docs"});
  }

  void showsMemberDirectories() {
    QFETCH(QString, platform);
    QFETCH(QString, jobDir);
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(kvtgui::MemberDestination(jobDir.toStdString(),
                                                              path.toStdString(), Rules(platform))),
             shown);
  }

  void textsCrossWhole() {
    // 300 one-byte 'x' characters plus é, which is two bytes in UTF-8, make 302 bytes from 301
    // characters.
    const QString long_text = QString(300, 'x') + QString::fromUtf8("\xc3\xa9");
    const std::string bytes = kvtgui::ToEngine(long_text);
    QCOMPARE(bytes.size(), size_t{302});
    QCOMPARE(kvtgui::FromEngine(bytes), long_text);
  }
};

// The tests here only call functions and build no widgets, so no QApplication is created.
QTEST_APPLESS_MAIN(GuiPathsTest)
#include "tst_gui_paths.moc"
