// The recursive walk: order, stop rule, separators and links, first over a
// directory tree held in memory (under either platform's rules), then on disk.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "path_rules.h"
#include "search.h"
#include "test_support.h"

namespace kvt {
namespace {

using platform::kAttrDirectory;
using test::MemoryTree;

// One callback as the tests record it: the path passed, whether the entry's attributes carry the
// directory bit, and the size it reported.
struct Seen {
  std::string path;
  bool directory;
  uint64_t size;
};

// Walks with a callback that records what it sees and returns nonzero for
// the paths in stop_at.
std::vector<std::string> Walk(const std::string& dir, MemoryTree& tree, const PathRules& rules,
                              const std::vector<std::string>& stop_at = {}) {
  std::vector<std::string> seen;
  SearchRecursive(
      dir,
      [&](const std::string& path, const TSearchRec&) {
        seen.push_back(path);
        // Any nonzero result exercises the stop rule, so 7 serves as well as 1; std::count gives 0
        // for every path not in stop_at, so those entries let the walk go on.
        return std::count(stop_at.begin(), stop_at.end(), path) ? 7 : 0;
      },
      rules, tree.Enumerator());
  return seen;
}

// root: a, d1/ (x, d2/ (y, w), z), b
MemoryTree PosixTree() {
  MemoryTree t;
  t.Add("/r/", {MemoryTree::File("a"), MemoryTree::Dir("d1"), MemoryTree::File("b")});
  t.Add("/r/d1/", {MemoryTree::File("x"), MemoryTree::Dir("d2"), MemoryTree::File("z")});
  t.Add("/r/d1/d2/", {MemoryTree::File("y"), MemoryTree::File("w")});
  return t;
}

TEST(SearchRecursiveMemoryTreeTest, DepthFirstPreOrderInListingOrder) {
  MemoryTree tree = PosixTree();
  EXPECT_EQ(Walk("/r", tree, PosixRules()),
            (std::vector<std::string>{"/r/a", "/r/d1", "/r/d1/x", "/r/d1/d2", "/r/d1/d2/y",
                                      "/r/d1/d2/w", "/r/d1/z", "/r/b"}));
  // Exactly one listing per directory, in the order they were entered, so no directory is read
  // twice.
  EXPECT_EQ(tree.listed, (std::vector<std::string>{"/r/*", "/r/d1/*", "/r/d1/d2/*"}));
}

TEST(SearchRecursiveMemoryTreeTest, NonzeroResultEndsOnlyTheDirectoryBeingRead) {
  struct Case {
    std::vector<std::string> stop_at;
    std::vector<std::string> expected;
  };
  // Trace of the third case: the callback for "/r/d1" returns nonzero, so d1 is neither listed nor
  // entered and the root's own listing stops there, leaving "/r/b" unseen.
  const Case cases[] = {
      // A file deep down: d2 ends, d1 and the root go on.
      {{"/r/d1/d2/y"}, {"/r/a", "/r/d1", "/r/d1/x", "/r/d1/d2", "/r/d1/d2/y", "/r/d1/z", "/r/b"}},
      // A file in d1: d1 ends before d2 is met, the root goes on.
      {{"/r/d1/x"}, {"/r/a", "/r/d1", "/r/d1/x", "/r/b"}},
      // A directory: never entered, and its parent's listing ends there.
      {{"/r/d1"}, {"/r/a", "/r/d1"}},
      {{"/r/d1/d2"}, {"/r/a", "/r/d1", "/r/d1/x", "/r/d1/d2", "/r/b"}},
      // A file of the root: the walk is over.
      {{"/r/a"}, {"/r/a"}},
      // The last entry of a directory: nothing is lost after it.
      {{"/r/d1/z"}, {"/r/a", "/r/d1", "/r/d1/x", "/r/d1/d2", "/r/d1/d2/y", "/r/d1/d2/w", "/r/d1/z",
                     "/r/b"}},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case, so listed holds only this walk's patterns.
    MemoryTree tree = PosixTree();
    EXPECT_EQ(Walk("/r", tree, PosixRules(), c.stop_at), c.expected) << "stop at " << c.stop_at[0];
  }
  MemoryTree tree = PosixTree();
  // The table compares paths only; here the listings show that d1 was never opened.
  Walk("/r", tree, PosixRules(), {"/r/d1"});
  EXPECT_EQ(tree.listed, std::vector<std::string>{"/r/*"}) << "a refused directory is never listed";
}

TEST(SearchRecursiveMemoryTreeTest, TrailingSeparatorsAreStrippedOneAfterTheOther) {
  for (const char* dir : {"/r", "/r/", "/r//", "/r/\\/", "/r\\"}) {
    MemoryTree tree = PosixTree();
    std::vector<std::string> seen = Walk(dir, tree, PosixRules());
    ASSERT_EQ(seen.size(), 8u) << dir;
    EXPECT_EQ(seen.front(), "/r/a") << dir;
    EXPECT_EQ(tree.listed.front(), "/r/*") << dir;
  }
}

TEST(SearchRecursiveMemoryTreeTest, SeparatorsOnlyWalkTheRoot) {
  struct Case {
    const char* dir;
    const PathRules& rules;
    const char* root;  // the root's enumeration prefix
    std::vector<TSearchRec> top;
    const char* sub;  // the prefix of its directory
    std::vector<TSearchRec> below;
    std::vector<std::string> walked;
    const char* first_listed;
  };
  const Case cases[] = {
      {"//", PosixRules(), "/", {MemoryTree::File("etc.txt"), MemoryTree::Dir("home")}, "/home/",
       {MemoryTree::File("u")}, {"/etc.txt", "/home", "/home/u"}, "/*"},
      {"\\", WindowsRules(), "\\", {MemoryTree::File("boot.ini"), MemoryTree::Dir("WINDOWS")},
       "\\WINDOWS\\", {MemoryTree::File("win.ini")},
       {"\\boot.ini", "\\WINDOWS", "\\WINDOWS\\win.ini"}, "\\*.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    MemoryTree tree;
    // Only the root and one subdirectory are in the tree, so the three walked paths cover both
    // levels.
    tree.Add(c.root, c.top);
    tree.Add(c.sub, c.below);
    EXPECT_EQ(Walk(c.dir, tree, c.rules), c.walked);
    ASSERT_FALSE(tree.listed.empty());
    EXPECT_EQ(tree.listed.front(), c.first_listed);
  }
}

// Windows rules join with a backslash, list with "*.*" and strip a mixed trailing run such as
// "/\\"; names keep the case they were listed with, as "b.TXT" shows.
TEST(SearchRecursiveMemoryTreeTest, WindowsRulesBuildPathsWithBackslashAndListWithStarDotStar) {
  MemoryTree tree;
  tree.Add("C:\\data\\",
           {MemoryTree::File("a.txt", 5), MemoryTree::Dir("docs"), MemoryTree::File("b.TXT", 6)});
  tree.Add("C:\\data\\docs\\", {MemoryTree::Dir("old"), MemoryTree::File("c.txt", 7)});
  tree.Add("C:\\data\\docs\\old\\", {MemoryTree::File("d.txt", 8)});
  const std::vector<std::string> expected = {"C:\\data\\a.txt",          "C:\\data\\docs",
                                             "C:\\data\\docs\\old",      "C:\\data\\docs\\old\\d.txt",
                                             "C:\\data\\docs\\c.txt",    "C:\\data\\b.TXT"};
  for (const char* dir : {"C:\\data", "C:\\data\\", "C:\\data/\\"}) {
    // A copy for each spelling, so each walk's listed starts empty.
    MemoryTree t = tree;
    EXPECT_EQ(Walk(dir, t, WindowsRules()), expected) << dir;
    EXPECT_EQ(t.listed, (std::vector<std::string>{"C:\\data\\*.*", "C:\\data\\docs\\*.*",
                                                  "C:\\data\\docs\\old\\*.*"}))
        << dir;
  }
}

TEST(SearchRecursiveMemoryTreeTest, EntriesArePassedAsListedAndUnenterableDirectoriesAreSkipped) {
  MemoryTree tree;
  // Dir("link", false) is a directory that must be reported but not entered; "/r/link/" is filled
  // so that entering it would show up as "/r/link/never".
  tree.Add("/r/", {MemoryTree::File("f", 1234), MemoryTree::Dir("link", /*enter=*/false),
                   MemoryTree::Dir("real"), MemoryTree::Dir(".hidden")});
  tree.Add("/r/link/", {MemoryTree::File("never")});
  tree.Add("/r/real/", {MemoryTree::File("g", 1)});
  tree.Add("/r/.hidden/", {MemoryTree::File("h", 2)});
  std::vector<Seen> seen;
  SearchRecursive(
      "/r",
      [&](const std::string& path, const TSearchRec& e) {
        seen.push_back({path, (e.attributes & kAttrDirectory) != 0, e.size});
        return 0;
      },
      PosixRules(), tree.Enumerator());
  // Six calls: f, link, real, real/g, .hidden and .hidden/h; a name starting with a dot is walked
  // like any other.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].path, "/r/f");
  EXPECT_FALSE(seen[0].directory);
  // Size and directory bit come from the listing entry unchanged.
  EXPECT_EQ(seen[0].size, 1234u);
  EXPECT_EQ(seen[1].path, "/r/link");
  EXPECT_TRUE(seen[1].directory);
  EXPECT_EQ(seen[2].path, "/r/real");
  EXPECT_EQ(seen[3].path, "/r/real/g");
  EXPECT_EQ(seen[4].path, "/r/.hidden");
  EXPECT_EQ(seen[5].path, "/r/.hidden/h");
  // The unenterable directory's pattern never appears among the listings.
  EXPECT_EQ(std::count(tree.listed.begin(), tree.listed.end(), "/r/link/*"), 0);
}

TEST(SearchRecursiveMemoryTreeTest, WithoutCallbackTheTreeIsStillWalked) {
  MemoryTree tree = PosixTree();
  // An empty FoundFn cannot stop anything, so all three directories are still listed.
  SearchRecursive("/r", FoundFn(), PosixRules(), tree.Enumerator());
  EXPECT_EQ(tree.listed, (std::vector<std::string>{"/r/*", "/r/d1/*", "/r/d1/d2/*"}));
}

// On disk.

using test::MakeDirs;
using test::Native;
using test::ScopedTempDir;
using test::WriteFile;

// Walks the real disk with the default rules; only the path equal to stop_at gets 1, and the empty
// default matches no path the walk produces.
std::vector<Seen> WalkDisk(const std::string& dir, const std::string& stop_at = "") {
  std::vector<Seen> seen;
  SearchRecursive(dir, [&](const std::string& path, const TSearchRec& e) {
    seen.push_back({path, (e.attributes & kAttrDirectory) != 0, e.size});
    return path == stop_at ? 1 : 0;
  });
  return seen;
}

std::vector<std::string> Paths(const std::vector<Seen>& seen) {
  std::vector<std::string> out;
  for (const Seen& s : seen) out.push_back(s.path);
  return out;
}

TEST(SearchRecursiveDiskTest, EmptyOrMissingDirectoryGivesNoCallback) {
  ScopedTempDir tmp;
  MakeDirs(tmp / "empty");
  EXPECT_TRUE(WalkDisk(tmp / "empty").empty());
  EXPECT_TRUE(WalkDisk(tmp / "missing").empty());
  WriteFile(tmp / "plain", "x");
  EXPECT_TRUE(WalkDisk(tmp / "plain").empty()) << "a file is not a directory to walk";
}

TEST(SearchRecursiveDiskTest, WalksEveryEntryOnceWithSizesAndDirectoryBits) {
  ScopedTempDir tmp;
  const std::string root = tmp / "root";
  MakeDirs(root + Native("/sub/deeper"));
  MakeDirs(root + Native("/emptydir"));
  WriteFile(root + Native("/a.txt"), "12345");
  WriteFile(root + Native("/.hidden"), "");
  WriteFile(root + Native("/sub/b.bin"), std::string(3000, 'b'));
  WriteFile(root + Native("/sub/deeper/c"), "c");
  // Seven entries: sub, sub/deeper, emptydir, a.txt, .hidden, sub/b.bin and sub/deeper/c. The
  // disk's listing order is not fixed, so the map is used for attributes and only relative
  // positions are checked.
  std::vector<Seen> seen = WalkDisk(root);
  std::map<std::string, Seen> by_path;
  for (const Seen& s : seen) by_path[s.path] = s;
  ASSERT_EQ(seen.size(), 7u);
  ASSERT_EQ(by_path.size(), 7u) << "no path twice";
  EXPECT_EQ(by_path[root + Native("/a.txt")].size, 5u);
  EXPECT_EQ(by_path[root + Native("/sub/b.bin")].size, 3000u);
  EXPECT_FALSE(by_path[root + Native("/.hidden")].directory);
  EXPECT_TRUE(by_path[root + Native("/sub")].directory);
  EXPECT_TRUE(by_path[root + Native("/emptydir")].directory);
  EXPECT_TRUE(by_path[root + Native("/sub/deeper")].directory);
  EXPECT_FALSE(by_path[root + Native("/sub/deeper/c")].directory);
  // Pre-order: a directory comes before its contents, and its whole subtree
  // comes before its next sibling.
  std::vector<std::string> order = Paths(seen);
  auto pos = [&](const std::string& p) {
    return std::find(order.begin(), order.end(), p) - order.begin();
  };
  EXPECT_LT(pos(root + Native("/sub")), pos(root + Native("/sub/b.bin")));
  EXPECT_LT(pos(root + Native("/sub/deeper")), pos(root + Native("/sub/deeper/c")));
  std::vector<long> subtree;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i].rfind(root + Native("/sub"), 0) == 0) subtree.push_back(static_cast<long>(i));
  ASSERT_EQ(subtree.size(), 4u);
  // Four positions spanning exactly 3 means nothing from outside sub falls between them.
  EXPECT_EQ(subtree.back() - subtree.front(), 3) << "the subtree of sub is contiguous";
}

TEST(SearchRecursiveDiskTest, TrailingSeparatorsGiveTheSamePaths) {
  ScopedTempDir tmp;
  MakeDirs(tmp / "t/sub");
  WriteFile(tmp / "t/a", "a");
  WriteFile(tmp / "t/sub/b", "b");
  // Three paths: a, sub and sub/b; each trailing spelling must reproduce them in the same order.
  const std::vector<std::string> plain = Paths(WalkDisk(tmp / "t"));
  ASSERT_EQ(plain.size(), 3u);
  for (const std::string& dir : {tmp / "t/", tmp / "t///", tmp / "t/\\"}) {
    EXPECT_EQ(Paths(WalkDisk(dir)), plain) << dir;
  }
}

TEST(SearchRecursiveDiskTest, NonzeroForAFileInASubdirectoryEndsThatSubdirectoryOnly) {
  ScopedTempDir tmp;
  const std::string root = tmp / "r";
  MakeDirs(root + Native("/sub"));
  for (const char* f : {"f1", "f2", "f3", "f4"}) WriteFile(root + Native("/sub/") + f, "x");
  for (const char* f : {"r1", "r2", "r3"}) WriteFile(root + Native("/") + f, "x");
  std::vector<std::string> seen;
  SearchRecursive(root, [&](const std::string& path, const TSearchRec&) {
    seen.push_back(path);
    // Whichever file of sub the disk lists first returns 1, which ends sub's listing while the
    // root's listing goes on.
    return path.rfind(root + Native("/sub/"), 0) == 0 ? 1 : 0;  // stop at the first file of sub
  });
  size_t in_sub = std::count_if(seen.begin(), seen.end(),
                                [&](const std::string& p) { return p.rfind(root + Native("/sub/"), 0) == 0; });
  EXPECT_EQ(in_sub, 1u);
  for (const char* f : {"r1", "r2", "r3", "sub"})
    EXPECT_EQ(std::count(seen.begin(), seen.end(), root + Native("/") + f), 1) << f;
  // Five calls: r1, r2, r3, sub and one file of sub; the other three files of sub are never seen.
  EXPECT_EQ(seen.size(), 5u);
}

TEST(SearchRecursiveDiskTest, NonzeroForADirectoryKeepsOutAndEndsItsParent) {
  ScopedTempDir tmp;
  const std::string root = tmp / "r";
  MakeDirs(root + Native("/sub"));
  WriteFile(root + Native("/sub/inside"), "x");
  for (const char* f : {"r1", "r2", "r3", "r4", "r5"}) WriteFile(root + Native("/") + f, "x");
  // Seven paths: sub, sub/inside and r1 to r5.
  const std::vector<std::string> full = Paths(WalkDisk(root));
  ASSERT_EQ(full.size(), 7u);
  const std::string sub = root + Native("/sub");
  // The root's own listing, in its order, up to and including sub.
  std::vector<std::string> expected;
  // The stopping walk is expected to meet the root's entries in the same order as this full one,
  // so the expectation is the full list cut just after sub, with sub's child dropped because sub
  // is never entered.
  for (const std::string& p : full) {
    if (p == root + Native("/sub/inside")) continue;
    expected.push_back(p);
    if (p == sub) break;
  }
  EXPECT_EQ(Paths(WalkDisk(root, sub)), expected);
}

#ifndef _WIN32
// POSIX symbolic links; reparse points on Windows are in win32_rules_test.cc.
TEST(SearchRecursiveDiskTest, SymbolicLinksNeverMakeTheWalkLoop) {
  ScopedTempDir tmp;
  const std::string root = tmp / "r";
  MakeDirs(root + Native("/sub"));
  WriteFile(root + Native("/sub/data"), std::string(77, 'd'));
  // self points at r, up points back at r from inside sub, and alias points at sub, so following
  // any of them would re-enter a directory already being walked; dangling points at nothing.
  ASSERT_EQ(::symlink(".", (root + Native("/self")).c_str()), 0);
  ASSERT_EQ(::symlink("..", (root + Native("/sub/up")).c_str()), 0);
  ASSERT_EQ(::symlink("sub", (root + Native("/alias")).c_str()), 0);
  ASSERT_EQ(::symlink("sub/data", (root + Native("/datalink")).c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (root + Native("/dangling")).c_str()), 0);
  std::vector<Seen> seen;
  {
    test::Deadline deadline(30);  // a walk that follows the links runs for minutes
    seen = WalkDisk(root);
  }
  std::map<std::string, Seen> by_path;
  for (const Seen& s : seen) by_path[s.path] = s;
  EXPECT_EQ(seen.size(), 7u) << "each entry once: sub, sub/data, sub/up, self, alias, datalink, dangling";
  // Links to directories are reported as directories but never entered.
  for (const std::string& link : {root + Native("/self"), root + Native("/alias"), root + Native("/sub/up")}) {
    ASSERT_TRUE(by_path.count(link)) << link;
    EXPECT_TRUE(by_path[link].directory) << link;
    // The trailing "/" makes the prefix match only paths below the link, not the link itself.
    for (const Seen& s : seen) EXPECT_NE(s.path.rfind(link + "/", 0), 0u) << s.path << " entered " << link;
  }
  // A link to a file carries its target's size.
  ASSERT_TRUE(by_path.count(root + Native("/datalink")));
  EXPECT_FALSE(by_path[root + Native("/datalink")].directory);
  EXPECT_EQ(by_path[root + Native("/datalink")].size, 77u);
  ASSERT_TRUE(by_path.count(root + Native("/dangling")));
  // A dangling link is still reported once, as a non-directory.
  EXPECT_FALSE(by_path[root + Native("/dangling")].directory);
}
#endif  // !_WIN32

}  // namespace
}  // namespace kvt
