// Load on the kvtunit shared library, beyond what tests/concurrency covers
// (eight threads on well-formed archives): many more threads than cores on
// a mix of well-formed, hostile and damaged archives, each result compared
// with the one a single thread gets, with no file descriptor left open;
// threads extracting into one target at once; a creation of 2048 files in
// subdirectories; and an archive of 2 GiB - 1 byte, the format's limit.
#include <gtest/gtest.h>
#include <kvtunit.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kvt::test::Content;
using kvt::test::kDirectoryEntry;
using kvt::test::kTrailer;
using kvt::test::List;
using kvt::test::Listing;
using kvt::test::Numbered;
using kvt::test::RawArchive;
using kvt::test::RawMember;
using kvt::test::ReadFile;
using kvt::test::ScopedTempDir;
using kvt::test::Snapshot;
using kvt::test::TreeSnapshot;
using kvt::test::WithoutDirectories;
using kvt::test::WriteFile;

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Archives of six kinds: well-formed small and large, hostile, data cut
// short, table cut short, header invalid.
std::string MakeArchive(int i) {
  RawArchive a;
  const unsigned seed = static_cast<unsigned>(i) * 97u;
  switch (i % 6) {
    case 0:
      for (int m = 0; m < 3 + i % 40; ++m)
        a.members.push_back({Numbered("f", m), m % 3 ? "/d" + std::to_string(m % 3) : "\\",
                             Content((seed + m * 131u) % 20000, seed + m), -1, 0});
      return a.Bytes();
    case 1:
      for (int m = 0; m < 500; ++m)
        a.members.push_back({Numbered("m", m), "\\", Content(m % 97, seed + m), -1, 0});
      return a.Bytes();
    case 2:
      a.members = {{"ok", "\\", "ok", -1, 0},        {"..", "\\", "x", -1, 0},
                   {"../up", "\\", "x", -1, 0},      {"f", "/../..", "x", -1, 0},
                   {"g", "\\a\\..\\..", "x", -1, 0}, {"C:x", "C:", "drive", -1, 0},
                   {"huge", "\\", "", 0xFFFFFFFF, 0}, {"last", "/d", Content(3000, seed), -1, 0}};
      return a.Bytes();
    case 3: {
      for (int m = 0; m < 6; ++m) a.members.push_back({Numbered("c", m), "\\", Content(5000, seed + m), -1, 0});
      std::string bytes = a.Bytes();
      return bytes.substr(0, 16 + 6 * 53 + 12345);
    }
    case 4:
      for (int m = 0; m < 10; ++m) a.members.push_back({Numbered("t", m), "\\", "x", -1, 0});
      return a.Bytes().substr(0, 16 + 53 * 7 + 20);
    default:
      a.members = {{"f", "\\", "x", -1, 0}};
      a.file_count = 2049 + i;
      return a.Bytes();
  }
}

struct Reference {
  std::string archive;
  Listing listing;
  int32_t extracted = 0;
  TreeSnapshot tree;
};

TEST(LoadTest, ManyThreadsListAndExtractDifferentArchivesAsOneThreadDoes) {
  constexpr int kArchives = 24, kThreads = 16, kRounds = 6;
  ScopedTempDir tmp;
  const fs::path root = tmp.path();
  std::vector<Reference> refs(kArchives);
  for (int i = 0; i < kArchives; ++i) {
    Reference& r = refs[size_t(i)];
    r.archive = (root / (Numbered("a", i) + ".kvt")).string();
    WriteFile(r.archive, MakeArchive(i));
    r.listing = List(r.archive);
    const fs::path out = root / "ref" / std::to_string(i);
    fs::create_directories(out);
    r.extracted = ExtractKVT(r.archive.c_str(), out.c_str(), nullptr);
    r.tree = Snapshot(out);
  }
  // The references themselves are what each kind must give.
  for (int i = 0; i < kArchives; ++i) {
    const Reference& r = refs[size_t(i)];
    switch (i % 6) {
      case 1: EXPECT_EQ(r.extracted, 500); break;
      case 2: EXPECT_EQ(r.extracted, 3) << "ok, C:x and last"; break;
      case 3: EXPECT_EQ(r.extracted, 6); break;
      case 4: EXPECT_EQ(r.extracted, KVT_ERR_TABLE_SHORT); break;
      case 5: EXPECT_EQ(r.extracted, KVT_ERR_HEADER_INVALID); break;
      default: EXPECT_GT(r.extracted, 2);
    }
  }

  const int descriptors = OpenDescriptors();
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  std::atomic<int> extractions{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int i = (t + round * 7) % kArchives;
        const Reference& r = refs[size_t(i)];
        const std::string where = "thread " + std::to_string(t) + " round " + std::to_string(round) +
                                  " archive " + std::to_string(i);
        std::vector<std::string> wrong;
        if (!(List(r.archive) == r.listing)) wrong.push_back("listing differs");
        const fs::path out = root / "out" / (std::to_string(t) + "-" + std::to_string(round));
        fs::create_directories(out);
        const int32_t extracted = ExtractKVT(r.archive.c_str(), out.c_str(), nullptr);
        if (extracted != r.extracted)
          wrong.push_back("extracted " + std::to_string(extracted) + ", expected " + std::to_string(r.extracted));
        if (Snapshot(out) != r.tree) wrong.push_back("extracted files differ");
        fs::remove_all(out);
        ++extractions;
        std::lock_guard<std::mutex> lock(failures_mutex);
        for (const std::string& w : wrong) failures.push_back(where + ": " + w);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(extractions.load(), kThreads * kRounds);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failure(s), first: " << failures.front();
  EXPECT_EQ(OpenDescriptors(), descriptors) << "file descriptors left open";
  EXPECT_EQ(kvt::test::StrayListCalls(), 0) << "a list callback ran on a thread that was not listing";
}

TEST(LoadTest, ThreadsExtractingIntoOneTargetAtOnceLeaveEveryMemberWhole) {
  constexpr int kThreads = 8;
  ScopedTempDir tmp;
  RawArchive a;
  std::map<std::string, std::string> expected;
  for (int m = 0; m < 200; ++m) {
    const std::string dir = Numbered("d", m % 10), name = Numbered("f", m);
    const std::string data = Content(1000 + m * 37, m);
    a.members.push_back({name, "/" + dir, data, -1, 0});
    expected[dir] = kDirectoryEntry;
    expected[dir + "/" + name] = data;
  }
  const std::string archive = tmp / "a.kvt", target = tmp / "t";
  WriteFile(archive, a.Bytes());
  fs::create_directories(target + "/d3");
  for (int m = 3; m < 200; m += 10) WriteFile(target + "/d3/f" + std::to_string(m), "older content");

  std::vector<int32_t> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { results[size_t(t)] = ExtractKVT(archive.c_str(), target.c_str(), nullptr); });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[size_t(t)], 200) << "thread " << t;
  // Every file whole, nothing else (no temporary) left.
  const auto tree = Snapshot(target);
  EXPECT_EQ(tree.size(), expected.size());
  for (const auto& [path, bytes] : tree) {
    auto it = expected.find(path);
    EXPECT_TRUE(it != expected.end() && it->second == bytes) << path;
  }
}

TEST(LoadTest, CreationOf2048FilesInSubdirectoriesReadsBackWhole) {
  ScopedTempDir tmp;
  const fs::path src = fs::path(tmp.path()) / "src";
  fs::create_directories(src);
  std::map<std::string, std::string> files;
  for (int i = 0; i < 2048; ++i) {
    // Folders that hold only folders: no member lies in dirN itself, so
    // extraction must make every level of a member's way.
    const std::string dir = i % 9 ? "dir" + std::to_string(i % 64) + "/s" + std::to_string(i % 3) : "";
    const std::string rel = (dir.empty() ? "" : dir + "/") + "file" + std::to_string(i) + ".dat";
    files[rel] = Content(static_cast<size_t>(i % 3000), static_cast<unsigned>(i));
    if (!dir.empty()) fs::create_directories(src / dir);
    WriteFile((src / rel).string(), files[rel]);
  }
  const std::string archive = tmp / "all.kvt", spec = (src / "*").string();
  ASSERT_EQ(CreateKVT(archive.c_str(), spec.c_str(), nullptr), 2048);
  const Listing listing = List(archive);
  ASSERT_EQ(listing.result, 2048);
  ASSERT_EQ(listing.items.size(), 2048u);
  EXPECT_EQ(uint32_t{listing.items.back().FileNumber}, 2048u);
  // Into a target that does not exist yet, two levels down.
  const fs::path out = fs::path(tmp.path()) / "new/out";
  ASSERT_EQ(ExtractKVT(archive.c_str(), out.c_str(), nullptr), 2048);
  const TreeSnapshot got = WithoutDirectories(Snapshot(out));
  EXPECT_TRUE(got == files) << got.size() << " files read back of " << files.size();

  // One more file is beyond the table: refused, and the archive kept.
  const std::string before = ReadFile(archive);
  WriteFile((src / "dir1/one-more").string(), "x");
  EXPECT_EQ(CreateKVT(archive.c_str(), spec.c_str(), nullptr), KVT_ERR_TOO_MANY_FILES);
  EXPECT_TRUE(ReadFile(archive) == before);
}

// A file of `size` bytes that holds zeros except for a marker at its start and
// its end; sparse where the file system allows.
void SparseFile(const std::string& path, uint64_t size, const std::string& head, const std::string& tail) {
  std::fstream f(path, std::ios::binary | std::ios::out | std::ios::trunc);
  f.write(head.data(), static_cast<std::streamsize>(head.size()));
  f.close();
  fs::resize_file(path, size);
  std::fstream g(path, std::ios::binary | std::ios::in | std::ios::out);
  g.seekp(static_cast<std::streamoff>(size - tail.size()));
  g.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

std::string ReadAt(const std::string& path, uint64_t offset, size_t n) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  std::string out(n, '\0');
  f.read(out.data(), static_cast<std::streamsize>(n));
  out.resize(static_cast<size_t>(f.gcount()));
  return out;
}

TEST(LoadTest, ArchiveOf2GiBMinusOneByteIsCreatedListedAndExtracted) {
  ScopedTempDir tmp;
  struct statvfs vfs{};
  ASSERT_EQ(::statvfs(tmp.path().c_str(), &vfs), 0);
  const uint64_t free_bytes = uint64_t{vfs.f_bavail} * vfs.f_frsize;
  if (free_bytes < (uint64_t{5} << 30))
    GTEST_SKIP() << "needs 5 GiB free beside " << tmp.path() << ", has " << (free_bytes >> 20) << " MiB";

  // Two members whose sizes bring the archive to exactly 2^31 - 1 bytes:
  // 16 + 2 x 53 + data + 4.
  constexpr uint64_t kLimit = (uint64_t{1} << 31) - 1;
  const uint64_t second = 1000, first = kLimit - 16 - 2 * 53 - 4 - second;
  const fs::path src = fs::path(tmp.path()) / "src";
  fs::create_directories(src);
  SparseFile((src / "a.bin").string(), first, "HEAD-A", "TAIL-A");
  SparseFile((src / "b.bin").string(), second, "HEAD-B", "TAIL-B");
  const std::string archive = tmp / "limit.kvt", spec = (src / "*").string();

  ASSERT_EQ(CreateKVT(archive.c_str(), spec.c_str(), nullptr), 2);
  ASSERT_EQ(fs::file_size(archive), kLimit);
  const Listing listing = List(archive);
  ASSERT_EQ(listing.result, 2);
  ASSERT_EQ(listing.items.size(), 2u);
  // The walk decides the order; the offsets follow from it.
  const bool a_first = std::strcmp(listing.items[0].FileName, "a.bin") == 0;
  const uint64_t size0 = a_first ? first : second;
  // (Fields of the packed records are copied out before they are compared.)
  EXPECT_EQ(uint32_t{listing.items[0].StartOffset}, 122u);
  EXPECT_EQ(uint32_t{listing.items[0].EndOffset}, 122u + size0);
  EXPECT_EQ(uint32_t{listing.items[1].StartOffset}, 122u + size0);
  EXPECT_EQ(uint32_t{listing.items[1].EndOffset}, kLimit - 4);
  EXPECT_EQ(ReadAt(archive, kLimit - 4, 4), kTrailer);
  EXPECT_EQ(ReadAt(archive, 122, 6), a_first ? "HEAD-A" : "HEAD-B");
  EXPECT_EQ(ReadAt(archive, kLimit - 10, 6), a_first ? "TAIL-B" : "TAIL-A");

  // Extracted in full: the disk here takes 2 GiB in seconds (see
  // docs/reliability.md); sizes and markers are compared, not every byte.
  const fs::path out = fs::path(tmp.path()) / "out";
  fs::create_directories(out);
  ASSERT_EQ(ExtractKVT(archive.c_str(), out.c_str(), nullptr), 2);
  EXPECT_EQ(fs::file_size(out / "a.bin"), first);
  EXPECT_EQ(fs::file_size(out / "b.bin"), second);
  EXPECT_EQ(ReadAt((out / "a.bin").string(), 0, 6), "HEAD-A");
  EXPECT_EQ(ReadAt((out / "a.bin").string(), first - 6, 6), "TAIL-A");
  EXPECT_EQ(ReadAt((out / "a.bin").string(), first / 2, 8), std::string(8, '\0'));
  EXPECT_EQ(ReadAt((out / "b.bin").string(), second - 6, 6), "TAIL-B");
  fs::remove_all(out);

  // One byte more reaches 2^31: refused before anything is written.
  fs::resize_file(src / "b.bin", second + 1);
  const std::string other = tmp / "over.kvt";
  EXPECT_EQ(CreateKVT(other.c_str(), spec.c_str(), nullptr), KVT_ERR_TOO_LARGE);
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(fs::file_size(archive), kLimit);
}

}  // namespace
