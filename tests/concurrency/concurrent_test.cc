// Several threads use the kvtunit shared library at once: each lists, parses
// and extracts one archive that all of them read at the same time, and its
// own archive, into targets of its own (absolute paths throughout), while one
// more thread creates archives and another watches the current directory,
// which no call may change. Every result, every callback and every extracted
// file is checked. Then sixteen threads create one archive name at once, in
// rounds, and the archive left in place is read back. Built for every preset;
// under ThreadSanitizer a data race in the library stops the program.
#include <gtest/gtest.h>
#include <kvtunit.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kvt::test::Content;
using kvt::test::List;
using kvt::test::Listing;
using kvt::test::ReadFile;
using kvt::test::ReadFileIfAny;
using kvt::test::ScopedTempDir;
using kvt::test::WriteFile;

constexpr int kWorkers = 8;
constexpr int kIterations = 5;
constexpr int kCreations = 4;

// A source tree: relative path ("x.bin" or "dir/x.bin") -> contents.
using Tree = std::map<std::string, std::string>;

void MakeTree(const fs::path& base, const Tree& tree) {
  for (const auto& [relative, bytes] : tree) {
    fs::create_directories((base / relative).parent_path());
    WriteFile((base / relative).string(), bytes);
  }
}

// What a correct listing of an archive gives, taken once before the threads
// start and checked against its tree.
struct Reference {
  std::string archive;
  TArchiveHeader header{};
  std::vector<TListItem> items;  // in table order
  std::string table;             // the entry table's bytes in the file
  Tree tree;
};

// Progress calls of the calling thread; the callback finds them through a
// thread-local pointer, so a callback made on another thread is noticed.
struct Progress {
  const char* path_pointer;
  std::string path;
  int32_t index, size, written;
};
thread_local std::vector<Progress>* current_progress = nullptr;
std::atomic<int> stray_progress_calls{0};

class ProgressLog {
 public:
  ProgressLog() { current_progress = &calls; }
  ~ProgressLog() { current_progress = nullptr; }
  ProgressLog(const ProgressLog&) = delete;
  ProgressLog& operator=(const ProgressLog&) = delete;
  std::vector<Progress> calls;
};

int32_t KVT_CALL OnProgress(const char* path, const TArchiveHeader*, int32_t index, int32_t size,
                            int32_t written) {
  if (!current_progress) {
    ++stray_progress_calls;
    return 0;
  }
  current_progress->push_back({path, path ? path : "", index, size, written});
  return 0;
}

std::string Relative(const TListItem& item) {
  std::string dir = item.Destination;
  std::string name = item.FileName;
  if (dir == "\\") return name;
  if (!dir.empty() && dir[0] == '/') dir.erase(0, 1);
  return dir + "/" + name;
}

bool SameItem(const TListItem& a, const TListItem& b) {
  return std::strcmp(a.FileName, b.FileName) == 0 && std::strcmp(a.Destination, b.Destination) == 0 &&
         a.FileSize == b.FileSize && a.FileNumber == b.FileNumber &&
         a.StartOffset == b.StartOffset && a.EndOffset == b.EndOffset;
}

bool SameHeader(const TArchiveHeader& a, const TArchiveHeader& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckList(const std::string& where, const Reference& ref) {
  const Listing listing = List(ref.archive);
  EXPECT_EQ(listing.result, static_cast<int32_t>(ref.items.size())) << where;
  EXPECT_EQ(listing.header_only_calls, 1) << where;
  EXPECT_EQ(listing.items.size(), ref.items.size()) << where;
  for (const TArchiveHeader& h : listing.headers) EXPECT_TRUE(SameHeader(h, ref.header)) << where;
  for (size_t i = 0; i < listing.items.size() && i < ref.items.size(); ++i)
    EXPECT_TRUE(SameItem(listing.items[i], ref.items[i])) << where << " item " << i + 1;
}

void CheckParse(const std::string& where, const Reference& ref) {
  const size_t n = ref.items.size();
  TArchiveHeader header;
  std::vector<TArchiveEntry> entries(KVT_MAX_ENTRIES);
  std::vector<TEntryOffsets> offsets(KVT_MAX_ENTRIES);
  std::memset(entries.data(), 0xA5, KVT_ENTRY_TABLE_BYTES);
  EXPECT_EQ(ParseKVTArchive(ref.archive.c_str(), &header, entries.data(), offsets.data()),
            static_cast<int32_t>(n))
      << where;
  EXPECT_TRUE(SameHeader(header, ref.header)) << where;
  EXPECT_EQ(std::memcmp(entries.data(), ref.table.data(), ref.table.size()), 0) << where;
  const auto* rest = reinterpret_cast<const unsigned char*>(entries.data()) + ref.table.size();
  bool untouched = true;
  for (size_t i = 0; i < KVT_ENTRY_TABLE_BYTES - ref.table.size(); ++i) untouched &= rest[i] == 0xA5;
  EXPECT_TRUE(untouched) << where << ": the entry buffer changed past the table";
  // (Fields of the packed records are copied out before they are compared.)
  for (size_t i = 0; i < n; ++i) {
    const std::string entry = where + " entry " + std::to_string(i + 1);
    EXPECT_EQ(uint32_t{offsets[i].StartOffset}, uint32_t{ref.items[i].StartOffset}) << entry;
    EXPECT_EQ(uint32_t{offsets[i].EndOffset}, uint32_t{ref.items[i].EndOffset}) << entry;
  }
}

void CheckExtract(const std::string& where, const Reference& ref, const fs::path& target) {
  fs::create_directories(target);
  ProgressLog log;
  const std::vector<Progress>& calls = log.calls;
  const int32_t n = static_cast<int32_t>(ref.items.size());
  EXPECT_EQ(ExtractKVT(ref.archive.c_str(), target.c_str(), OnProgress), n) << where;

  // start, then per member its before-member call and one data call, then end
  EXPECT_EQ(calls.size(), static_cast<size_t>(2 * n + 2)) << where;
  if (calls.size() == static_cast<size_t>(2 * n + 2)) {
    const Progress& first = calls.front();
    const Progress& last = calls.back();
    EXPECT_TRUE(first.path_pointer == ref.archive.c_str() && first.written == KVT_PROGRESS_START) << where;
    EXPECT_TRUE(last.path_pointer == ref.archive.c_str() && last.written == KVT_PROGRESS_END) << where;
    for (int32_t i = 0; i < n; ++i) {
      const Progress& before = calls[1 + 2 * i];
      const Progress& data = calls[2 + 2 * i];
      const TListItem& item = ref.items[i];
      const std::string expected_path = (target / Relative(item)).string();
      const std::string member = where + " member " + std::to_string(i + 1);
      EXPECT_TRUE(before.path == expected_path && data.path == expected_path) << member;
      EXPECT_TRUE(before.index == i + 1 && data.index == i + 1) << member;
      EXPECT_TRUE(before.size == static_cast<int32_t>(item.FileSize) && data.size == before.size) << member;
      EXPECT_EQ(before.written, KVT_PROGRESS_MEMBER) << member;
      EXPECT_EQ(data.written, static_cast<int32_t>(item.FileSize)) << member;
    }
  }
  for (const auto& [relative, bytes] : ref.tree) {
    const fs::path file = target / relative;
    EXPECT_TRUE(fs::is_regular_file(file) && ReadFileIfAny(file.string()) == bytes)
        << where << " " << relative;
  }
}

// Makes the tree and its archive, and takes the reference from a listing,
// which must agree with the tree.
Reference Prepare(const fs::path& root, const std::string& name, const Tree& tree) {
  Reference ref;
  ref.tree = tree;
  const fs::path src = root / (name + ".src");
  MakeTree(src, tree);
  ref.archive = (root / (name + ".kvt")).string();
  const std::string spec = (src / "*").string();
  EXPECT_EQ(CreateKVT(ref.archive.c_str(), spec.c_str(), nullptr), static_cast<int32_t>(tree.size()))
      << "cannot create " << ref.archive;
  const Listing listing = List(ref.archive);
  if (!listing.headers.empty()) ref.header = listing.headers.front();
  ref.items = listing.items;
  ref.table = ReadFile(ref.archive).substr(16, 53 * tree.size());
  std::map<std::string, uint32_t> listed;
  for (const TListItem& item : ref.items) listed[Relative(item)] = item.FileSize;
  EXPECT_TRUE(listed.size() == tree.size() && ref.header.FileCount == tree.size())
      << "listing of " << ref.archive << " does not match its tree";
  for (const TListItem& item : ref.items) {
    auto it = tree.find(Relative(item));
    EXPECT_TRUE(it != tree.end() && it->second.size() == item.FileSize)
        << "listing of " << ref.archive << ": unexpected member " << Relative(item);
  }
  return ref;
}

Tree SharedTree() {
  Tree tree;
  const char* dirs[] = {"", "alpha/", "beta/"};
  unsigned seed = 1;
  for (const char* dir : dirs)
    for (int i = 0; i < 8; ++i, ++seed)
      tree[std::string(dir) + "file" + std::to_string(i) + ".bin"] = Content((seed * 7919) % 40000, seed);
  tree["empty.txt"] = "";
  return tree;
}

Tree OwnTree(int owner) {
  Tree tree;
  for (int i = 0; i < 5; ++i) {
    unsigned seed = 1000u * static_cast<unsigned>(owner + 1) + static_cast<unsigned>(i);
    tree[(i % 2 ? "sub/" : "") + std::string("own") + std::to_string(i) + ".dat"] =
        Content(100u + seed % 5000u, seed);
  }
  return tree;
}

TEST(ConcurrencyTest, ThreadsReadOneArchiveAndTheirOwnWhileAnotherCreates) {
  ScopedTempDir tmp;
  const fs::path root = fs::absolute(tmp.path());
  const fs::path cwd_before = fs::current_path();

  const Reference shared = Prepare(root, "shared", SharedTree());
  std::vector<Reference> own;
  for (int t = 0; t < kWorkers; ++t) own.push_back(Prepare(root, "own" + std::to_string(t), OwnTree(t)));
  const Tree creator_tree = OwnTree(kWorkers);
  MakeTree(root / "creator.src", creator_tree);
  ASSERT_FALSE(::testing::Test::HasFailure()) << "the archives to read are not as made";

  std::barrier sync(kWorkers + 1);  // the workers and the creator start each round together
  std::atomic<bool> done{false};
  std::atomic<int> cwd_changes{0};

  std::thread watcher([&] {
    while (!done.load()) {
      std::error_code ec;
      if (fs::current_path(ec) != cwd_before) ++cwd_changes;
      std::this_thread::yield();
    }
  });

  std::vector<std::thread> workers;
  for (int t = 0; t < kWorkers; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kIterations; ++i) {
        const std::string where = "worker " + std::to_string(t) + " round " + std::to_string(i);
        const fs::path out = root / "out" / ("t" + std::to_string(t)) / ("r" + std::to_string(i));
        sync.arrive_and_wait();
        // All workers read the shared archive at the same moment.
        CheckList(where + " list shared", shared);
        CheckParse(where + " parse shared", shared);
        CheckExtract(where + " extract shared", shared, out / "shared");
        CheckExtract(where + " extract own", own[t], out / "own");
        CheckList(where + " list own", own[t]);
        CheckParse(where + " parse own", own[t]);
      }
    });
  }

  // One creation at a time, beside the readers.
  std::thread creator([&] {
    const std::string spec = (root / "creator.src" / "*").string();
    for (int i = 0; i < kIterations; ++i) {
      sync.arrive_and_wait();
      for (int k = 0; k < kCreations; ++k) {
        const std::string where = "creator round " + std::to_string(i) + "." + std::to_string(k);
        const std::string archive = (root / ("created" + std::to_string(k) + ".kvt")).string();
        ProgressLog log;
        EXPECT_EQ(CreateKVT(archive.c_str(), spec.c_str(), OnProgress),
                  static_cast<int32_t>(creator_tree.size()))
            << where;
        EXPECT_TRUE(!log.calls.empty() && log.calls.front().written == KVT_PROGRESS_START &&
                    log.calls.back().written == KVT_PROGRESS_END)
            << where;
        const Listing listing = List(archive);
        EXPECT_EQ(listing.result, static_cast<int32_t>(creator_tree.size())) << where;
        EXPECT_EQ(listing.items.size(), creator_tree.size()) << where;
      }
    }
  });

  for (auto& w : workers) w.join();
  creator.join();
  done = true;
  watcher.join();

  EXPECT_EQ(cwd_changes.load(), 0) << "the current directory changed during the calls";
  EXPECT_EQ(fs::current_path(), cwd_before) << "the current directory is not the one before";
  EXPECT_EQ(stray_progress_calls.load(), 0) << "progress callbacks on a thread that made no call";
  EXPECT_EQ(kvt::test::StrayListCalls(), 0) << "list callbacks on a thread that made no call";
}

// Creations of one archive name at once. Each writes a temporary of its own
// beside the name and renames it over the name, so each succeeds and the
// last rename wins; a creation that finds the name replaced by another one
// between looking at it and opening its directory looks again, instead of
// giving up with -300. Each creator makes the archive several times in a
// row, so that creations begin while others put theirs in place. Rounds
// alternate between a name that exists and one that does not; after each,
// the archive in place is whole and nothing else is left beside it.
TEST(ConcurrencyTest, ThreadsCreatingOneArchiveNameAtOnceAllSucceed) {
  constexpr int kCreators = 16;
  constexpr int kRounds = 10;
  constexpr int kInARow = 4;
  ScopedTempDir tmp;
  const fs::path root = fs::absolute(tmp.path());
  const Tree tree = OwnTree(kWorkers + 2);
  const int32_t files = static_cast<int32_t>(tree.size());
  MakeTree(root / "src", tree);
  const fs::path dir = root / "out";
  fs::create_directories(dir);
  const std::string archive = (dir / "same.kvt").string();
  const std::string spec = (root / "src" / "*").string();

  std::barrier sync(kCreators + 1);  // the creators, and this thread between the rounds
  // results[round][creator * kInARow + i]
  std::vector<std::vector<int32_t>> results(kRounds, std::vector<int32_t>(kCreators * kInARow, 0));
  std::vector<std::thread> creators;
  for (int t = 0; t < kCreators; ++t) {
    creators.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        sync.arrive_and_wait();  // all start together
        for (int i = 0; i < kInARow; ++i)
          results[round][t * kInARow + i] = CreateKVT(archive.c_str(), spec.c_str(), nullptr);
        sync.arrive_and_wait();  // all done
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    const std::string where = "round " + std::to_string(round);
    if (round % 2 == 0) fs::remove(archive);  // a new name; else the last round's archive is replaced
    sync.arrive_and_wait();
    sync.arrive_and_wait();

    std::map<int32_t, int> got;  // result -> how many creations gave it
    for (int32_t result : results[round]) ++got[result];
    EXPECT_EQ(got, (std::map<int32_t, int>{{files, kCreators * kInARow}}))
        << where << ": results other than " << files;

    const Listing listing = List(archive);
    EXPECT_EQ(listing.result, files) << where;
    std::map<std::string, uint32_t> listed;
    for (const TListItem& item : listing.items) listed[Relative(item)] = item.FileSize;
    std::map<std::string, uint32_t> sizes;
    for (const auto& [relative, bytes] : tree) sizes[relative] = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(listed, sizes) << where;

    const fs::path target = root / "x" / std::to_string(round);
    fs::create_directories(target);
    EXPECT_EQ(ExtractKVT(archive.c_str(), target.c_str(), nullptr), files) << where;
    EXPECT_EQ(kvt::test::WithoutDirectories(kvt::test::Snapshot(target.string())), tree) << where;
    EXPECT_EQ(kvt::test::NamesIn(dir.string()), std::set<std::string>{"same.kvt"})
        << where << ": a temporary was left beside the archive";
  }
  for (auto& c : creators) c.join();
}

}  // namespace
