// Several threads use the kvtunit shared library at once: each lists, parses
// and extracts one archive that all of them read at the same time, and its
// own archive, into targets of its own (absolute paths throughout), while one
// more thread creates archives and another watches the current directory,
// which no call may change. Every result, every callback and every extracted
// file is checked. Built for every preset; under ThreadSanitizer a data race
// in the library stops the program.
//
// Usage: kvt_concurrent_test [SCRATCH_PARENT]   (default: $TMPDIR or /tmp)
#include <kvtunit.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWorkers = 8;
constexpr int kIterations = 5;
constexpr int kCreations = 4;

std::mutex failures_mutex;
std::vector<std::string> failures;

void Fail(const std::string& where, const std::string& what) {
  std::lock_guard<std::mutex> lock(failures_mutex);
  failures.push_back(where + ": " + what);
}

#define EXPECT_EQ_AT(where, actual, expected)                                          \
  do {                                                                                 \
    auto a_ = (actual);                                                                \
    auto e_ = (expected);                                                              \
    if (!(a_ == e_)) {                                                                 \
      std::ostringstream s_;                                                           \
      s_ << #actual << " is " << +a_ << ", expected " << +e_ << " (line " << __LINE__ << ")"; \
      Fail(where, s_.str());                                                           \
    }                                                                                  \
  } while (0)

#define EXPECT_AT(where, cond)                                                  \
  do {                                                                          \
    if (!(cond)) Fail(where, std::string("check failed: ") + #cond + " (line " + \
                                 std::to_string(__LINE__) + ")");               \
  } while (0)

std::string Content(size_t size, unsigned seed) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

bool ReadFile(const fs::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A source tree: relative path ("x.bin" or "dir/x.bin") -> contents.
using Tree = std::map<std::string, std::string>;

void MakeTree(const fs::path& base, const Tree& tree) {
  for (const auto& [relative, bytes] : tree) {
    fs::create_directories((base / relative).parent_path());
    WriteFile(base / relative, bytes);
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

thread_local struct Recorder* current_recorder = nullptr;
std::atomic<int> foreign_callbacks{0};  // callbacks on a thread that made no call

// Callback records of the calling thread; the callbacks find it through a
// thread-local pointer, so a callback made on another thread is noticed.
struct Recorder {
  std::thread::id owner = std::this_thread::get_id();
  std::vector<TArchiveHeader> headers;
  std::vector<TListItem> items;
  int header_only_calls = 0;
  struct Progress {
    const char* path_pointer;
    std::string path;
    int32_t index, size, written;
  };
  std::vector<Progress> progress;

  Recorder() { current_recorder = this; }
  ~Recorder() { current_recorder = nullptr; }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
};

Recorder* Mine() {
  Recorder* r = current_recorder;
  if (!r || r->owner != std::this_thread::get_id()) {
    ++foreign_callbacks;
    return nullptr;
  }
  return r;
}

int32_t KVT_CALL OnList(const TArchiveHeader* header, const TListItem* item) {
  Recorder* r = Mine();
  if (!r) return 1;
  r->headers.push_back(*header);
  if (item)
    r->items.push_back(*item);
  else
    ++r->header_only_calls;
  return 0;
}

int32_t KVT_CALL OnProgress(const char* path, const TArchiveHeader*, int32_t index, int32_t size,
                            int32_t written) {
  Recorder* r = Mine();
  if (r) r->progress.push_back({path, path ? path : "", index, size, written});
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
  Recorder r;
  const int32_t n = static_cast<int32_t>(ref.items.size());
  EXPECT_EQ_AT(where, ListKVT(ref.archive.c_str(), OnList), n);
  EXPECT_EQ_AT(where, r.header_only_calls, 1);
  EXPECT_EQ_AT(where, r.items.size(), ref.items.size());
  for (const TArchiveHeader& h : r.headers) EXPECT_AT(where, SameHeader(h, ref.header));
  for (size_t i = 0; i < r.items.size() && i < ref.items.size(); ++i)
    EXPECT_AT(where + " item " + std::to_string(i + 1), SameItem(r.items[i], ref.items[i]));
}

void CheckParse(const std::string& where, const Reference& ref) {
  const size_t n = ref.items.size();
  TArchiveHeader header;
  std::vector<TArchiveEntry> entries(KVT_MAX_ENTRIES);
  std::vector<TEntryOffsets> offsets(KVT_MAX_ENTRIES);
  std::memset(entries.data(), 0xA5, KVT_ENTRY_TABLE_BYTES);
  EXPECT_EQ_AT(where, ParseKVTArchive(ref.archive.c_str(), &header, entries.data(), offsets.data()),
               static_cast<int32_t>(n));
  EXPECT_AT(where, SameHeader(header, ref.header));
  EXPECT_AT(where, std::memcmp(entries.data(), ref.table.data(), ref.table.size()) == 0);
  const auto* rest = reinterpret_cast<const unsigned char*>(entries.data()) + ref.table.size();
  bool untouched = true;
  for (size_t i = 0; i < KVT_ENTRY_TABLE_BYTES - ref.table.size(); ++i) untouched &= rest[i] == 0xA5;
  EXPECT_AT(where, untouched);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ_AT(where, offsets[i].StartOffset, ref.items[i].StartOffset);
    EXPECT_EQ_AT(where, offsets[i].EndOffset, ref.items[i].EndOffset);
  }
}

void CheckExtract(const std::string& where, const Reference& ref, const fs::path& target) {
  fs::create_directories(target);
  Recorder r;
  const int32_t n = static_cast<int32_t>(ref.items.size());
  EXPECT_EQ_AT(where, ExtractKVT(ref.archive.c_str(), target.c_str(), OnProgress), n);

  // start, then per member its before-member call and one data call, then end
  EXPECT_EQ_AT(where, r.progress.size(), static_cast<size_t>(2 * n + 2));
  if (r.progress.size() == static_cast<size_t>(2 * n + 2)) {
    const auto& first = r.progress.front();
    const auto& last = r.progress.back();
    EXPECT_AT(where, first.path_pointer == ref.archive.c_str() && first.written == KVT_PROGRESS_START);
    EXPECT_AT(where, last.path_pointer == ref.archive.c_str() && last.written == KVT_PROGRESS_END);
    for (int32_t i = 0; i < n; ++i) {
      const auto& before = r.progress[1 + 2 * i];
      const auto& data = r.progress[2 + 2 * i];
      const TListItem& item = ref.items[i];
      const std::string expected_path = (target / Relative(item)).string();
      EXPECT_AT(where, before.path == expected_path && data.path == expected_path);
      EXPECT_AT(where, before.index == i + 1 && data.index == i + 1);
      EXPECT_AT(where, before.size == static_cast<int32_t>(item.FileSize) && data.size == before.size);
      EXPECT_EQ_AT(where, before.written, KVT_PROGRESS_MEMBER);
      EXPECT_EQ_AT(where, data.written, static_cast<int32_t>(item.FileSize));
    }
  }
  for (const auto& [relative, bytes] : ref.tree) {
    std::string got;
    EXPECT_AT(where + " " + relative, ReadFile(target / relative, &got) && got == bytes);
  }
}

Reference Prepare(const fs::path& root, const std::string& name, const Tree& tree) {
  Reference ref;
  ref.tree = tree;
  const fs::path src = root / (name + ".src");
  MakeTree(src, tree);
  ref.archive = (root / (name + ".kvt")).string();
  const std::string spec = (src / "*").string();
  if (CreateKVT(ref.archive.c_str(), spec.c_str(), nullptr) != static_cast<int32_t>(tree.size())) {
    std::fprintf(stderr, "cannot create %s\n", ref.archive.c_str());
    std::exit(2);
  }
  Recorder r;
  ListKVT(ref.archive.c_str(), OnList);
  ref.header = r.headers.at(0);
  ref.items = r.items;
  std::string bytes;
  ReadFile(ref.archive, &bytes);
  ref.table = bytes.substr(16, 53 * tree.size());
  // The reference itself agrees with the tree.
  std::map<std::string, uint32_t> listed;
  for (const TListItem& item : ref.items) listed[Relative(item)] = item.FileSize;
  if (listed.size() != tree.size() || ref.header.FileCount != tree.size()) {
    std::fprintf(stderr, "listing of %s does not match its tree\n", ref.archive.c_str());
    std::exit(2);
  }
  for (const TListItem& item : ref.items) {
    auto it = tree.find(Relative(item));
    if (it == tree.end() || it->second.size() != item.FileSize) {
      std::fprintf(stderr, "listing of %s: unexpected member %s\n", ref.archive.c_str(),
                   Relative(item).c_str());
      std::exit(2);
    }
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

}  // namespace

int main(int argc, char** argv) {
  std::string parent = argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string pattern = parent + "/kvt_concurrent.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path root = fs::absolute(pattern);
  const fs::path cwd_before = fs::current_path();

  const Reference shared = Prepare(root, "shared", SharedTree());
  std::vector<Reference> own;
  for (int t = 0; t < kWorkers; ++t) own.push_back(Prepare(root, "own" + std::to_string(t), OwnTree(t)));
  const Tree creator_tree = OwnTree(kWorkers);
  MakeTree(root / "creator.src", creator_tree);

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
        Recorder r;
        EXPECT_EQ_AT(where, CreateKVT(archive.c_str(), spec.c_str(), OnProgress),
                     static_cast<int32_t>(creator_tree.size()));
        EXPECT_AT(where, !r.progress.empty() && r.progress.front().written == KVT_PROGRESS_START &&
                             r.progress.back().written == KVT_PROGRESS_END);
        Recorder listing;
        EXPECT_EQ_AT(where, ListKVT(archive.c_str(), OnList), static_cast<int32_t>(creator_tree.size()));
        EXPECT_EQ_AT(where, listing.items.size(), creator_tree.size());
      }
    }
  });

  for (auto& w : workers) w.join();
  creator.join();
  done = true;
  watcher.join();

  if (cwd_changes.load() != 0) Fail("watcher", "the current directory changed during the calls");
  if (fs::current_path() != cwd_before) Fail("main", "the current directory is not the one before");
  if (foreign_callbacks.load() != 0)
    Fail("callbacks", std::to_string(foreign_callbacks.load()) + " callback(s) on a thread that made no call");

  if (!failures.empty()) {
    for (const std::string& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
    std::fprintf(stderr, "%zu failure(s); files kept in %s\n", failures.size(), root.c_str());
    return 1;
  }
  fs::remove_all(root);
  std::printf("%d threads x %d rounds on one shared archive and their own: all checks passed\n",
              kWorkers, kIterations);
  return 0;
}
