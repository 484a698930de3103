// Whole trees through the job dialog with the real engine: a tree whose
// folders hold only folders, archived and extracted into a nested target
// that is not there yet; and a creation that leaves out the files an
// archive cannot hold, counts them on the status line and names each in
// the details.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "path_rules.h"
#include "report.h"
#include "shown_text.h"

namespace kvtgui::test {
namespace {

using kvt::test::Exists;
using kvt::test::Snapshot;
using kvt::test::TreeSnapshot;
using kvt::test::WithoutDirectories;

std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// A file of the tree: where it lies below the source, as the grid shows its
// name and directory, and its bytes.
struct TreeFile {
  std::string relative;
  std::string name;
  std::string destination;
  std::string bytes;
};

class JobTreeTest : public FormTest {
 protected:
  void WriteFiles(const std::vector<TreeFile>& files) {
    for (const TreeFile& f : files) WriteTree("src/" + f.relative, f.bytes);
  }

  // The grid's filled rows by file name, with their first four columns;
  // every row's number is its row, and no row is left from an earlier job.
  std::map<std::string, Cells> FilledRows() const {
    std::map<std::string, Cells> rows;
    for (int row = 1; row < kRows; ++row) {
      if (view_.cells[row][0].empty()) continue;
      EXPECT_EQ(view_.cells[row][3], std::to_string(row)) << view_.cells[row][0];
      EXPECT_TRUE(rows.emplace(view_.cells[row][0], view_.Row(row, 4)).second)
          << "two rows for " << view_.cells[row][0];
    }
    EXPECT_TRUE(view_.DimmedRows().empty());
    return rows;
  }

  // The rows that files should have, their numbers taken from the grid.
  std::map<std::string, Cells> ExpectedRows(const std::vector<TreeFile>& files) const {
    std::map<std::string, Cells> rows;
    for (const TreeFile& f : files) {
      const int row = RowOf(f.name);
      rows[f.name] = Cells{f.name, f.destination, std::to_string(f.bytes.size()),
                           row > 0 ? std::to_string(row) : "(no row)"};
    }
    return rows;
  }

  static uint64_t TotalBytes(const std::vector<TreeFile>& files) {
    uint64_t total = 0;
    for (const TreeFile& f : files) total += f.bytes.size();
    return total;
  }

  // The snapshot files should give below a directory, without directories.
  static TreeSnapshot Expected(const std::vector<TreeFile>& files) {
    TreeSnapshot snapshot;
    for (const TreeFile& f : files) snapshot[f.relative] = f.bytes;
    return snapshot;
  }
};

// Directories a, x and x/y/z hold no file of their own: the members in
// them need directories made on their way, below a target whose two parents
// are missing too.
TEST_F(JobTreeTest, TreeOfFoldersComesBackIntoANewNestedTarget) {
  const std::vector<TreeFile> files = {
      {"top.txt", "top.txt", "\\", "at the top\n"},
      {"a/b/c.txt", "c.txt", "/a/b", "two folders down\n"},
      {"x/y/z/w.bin", "w.bin", "/x/y/z", kvt::test::Content(3000, 7)},
      {"x/y/v.txt", "v.txt", "/x/y", "beside z\n"},
  };
  WriteFiles(files);
  const std::string archive = Path("tree.kvt");
  const std::string target = Path("out/new/nested");
  ASSERT_FALSE(Exists(Path("out")));
  const std::string bytes = HumanBytes(TotalBytes(files));

  EnterInputs(kModeCreate, archive, AllIn(Path("src")));
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_EQ(view_.status, "4 file(s) archived.");
  EXPECT_FALSE(view_.has_details);
  const std::map<std::string, Cells> created = FilledRows();
  EXPECT_EQ(created, ExpectedRows(files));

  EnterInputs(kModeExtract, archive, target);
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_EQ(view_.status, "4 file(s) extracted.");
  EXPECT_FALSE(view_.has_details);
  EXPECT_TRUE(forms_.ends.back().report.problems.empty());
  EXPECT_EQ(forms_.ends.back().result, 4);
  // Each member in the row, and under the number, that creation gave it.
  EXPECT_EQ(FilledRows(), created);
  EXPECT_EQ(view_.progress, 1000);
  EXPECT_EQ(view_.progress_text, bytes + " of " + bytes);
  EXPECT_TRUE(forms_.dialogs.messages.empty());

  // The same folders, the same files byte for byte, and nothing else.
  const TreeSnapshot source = Snapshot(Path("src"));
  ASSERT_EQ(WithoutDirectories(source), Expected(files));
  ASSERT_TRUE(Exists(target));
  EXPECT_EQ(Snapshot(target), source);
}

// A name of 30 characters, and a file in a directory of 15 (16 with its
// leading slash), are left out; those just within the limits (29, and 13
// with 14 stored) are archived with the others.
TEST_F(JobTreeTest, CreationLeavesOutWhatDoesNotFitAndNamesItInTheDetails) {
  const std::string name29 = std::string(25, 'n') + ".txt";
  const std::string name30 = std::string(26, 'n') + ".txt";
  const std::string dir13(13, 'd'), dir15(15, 'd');
  const std::vector<TreeFile> fitting = {
      {"good.txt", "good.txt", "\\", "good"},
      {name29, name29, "\\", "a name of 29"},
      {dir13 + "/edge.txt", "edge.txt", "/" + dir13, "in a directory of 13"},
  };
  const std::vector<TreeFile> unfit = {
      {name30, name30, "\\", "a name of 30"},
      {dir15 + "/in.txt", "in.txt", "/" + dir15, "in a directory of 15"},
  };
  WriteFiles(fitting);
  WriteFiles(unfit);
  const std::string archive = Path("some.kvt");

  EnterInputs(kModeCreate, archive, AllIn(Path("src")));
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_EQ(forms_.ends.back().result, 3);
  // The first left out (by path) named, the other counted.
  EXPECT_EQ(view_.status, "3 file(s) archived. " + Path("src/" + dir15 + "/in.txt") +
                              ": relative directory longer than 14 characters; left out; 1 more "
                              "in Details.");
  EXPECT_TRUE(view_.has_details);
  // Rows for the files archived, none for those left out.
  EXPECT_EQ(FilledRows(), ExpectedRows(fitting));
  for (const TreeFile& f : unfit) EXPECT_EQ(RowOf(f.name), -1) << f.name;
  EXPECT_EQ(view_.progress, 1000);

  EXPECT_EQ(Sorted(DetailsLines()),
            Sorted({Path("src/" + name30) + ": file name longer than 29 characters; left out",
                    Path("src/" + dir15 + "/in.txt") +
                        ": relative directory longer than 14 characters; left out"}));

  // The archive holds the fitting files, as they were, and only those.
  EnterInputs(kModeExtract, archive, Path("out"));
  ASSERT_TRUE(forms_.StartAndWait());
  EXPECT_EQ(view_.status, "3 file(s) extracted.");
  EXPECT_EQ(WithoutDirectories(Snapshot(Path("out"))), Expected(fitting));
}

}  // namespace
}  // namespace kvtgui::test
