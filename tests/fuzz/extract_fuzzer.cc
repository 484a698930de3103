// Fuzz target: extraction of an arbitrary archive.
//
// Each input is written as run/archive.kvt and extracted into run/tmp/target,
// which already holds an older file (old.txt), a directory (sub), a symbolic
// link to a file outside it (link.txt -> run/victim.txt) and one to a
// directory outside it (linkdir -> run/outside). Afterwards the run aborts
// unless:
//   - nothing appeared or changed outside the target: run holds only the
//     archive, the victim (unchanged), an empty outside/ and tmp, and tmp holds
//     only target;
//   - below the target every regular file lies at the path of a member whose
//     name and directory stay inside (or is the untouched old.txt), is no
//     larger than that member, and holds exactly the bytes that a member
//     written there has in the archive; every directory is on such a
//     path; links are only the planted ones, pointing where they did;
//   - the progress calls follow the protocol and count the result.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kvt_abi.h"

namespace {

namespace fs = std::filesystem;
using kvt::fuzz::ExpectedIndexResult;
using kvt::fuzz::U32At;

constexpr char kVictim[] = "VICTIM";
constexpr char kOld[] = "OLD-CONTENT";

struct Call {
  std::string path;
  int32_t index, size, written;
};
std::vector<Call> g_calls;

int32_t KVT_CALL OnProgress(const char* path, const TArchiveHeader* header, int32_t index,
                            int32_t size, int32_t written) {
  FUZZ_CHECK(path != nullptr && header != nullptr, "a progress call without path or header");
  g_calls.push_back({path, index, size, written});
  return 0;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RawText(const uint8_t* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// A member as this target models it: where it lands below the target, taken
// lexically from the stored texts ("\" and "/" both separate in Destination;
// empty and "." components vanish), or unsafe when it would climb out or its
// name is not one plain component.
struct Member {
  bool safe = false;
  std::string relative;               // "dir/sub/name"
  std::vector<std::string> dirs;      // "dir", "dir/sub"
  uint32_t size = 0, start = 0;
};

Member Model(const uint8_t* raw, uint32_t start) {
  Member m;
  m.size = U32At(raw, 30);
  m.start = start;
  const std::string name = RawText(raw, 30), dest = RawText(raw + 34, 15);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return m;
  std::string path;
  size_t begin = 0;
  while (begin <= dest.size()) {
    size_t end = dest.find_first_of("/\\", begin);
    if (end == std::string::npos) end = dest.size();
    const std::string part = dest.substr(begin, end - begin);
    begin = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return m;
    path += (path.empty() ? "" : "/") + part;
    m.dirs.push_back(path);
  }
  m.relative = path.empty() ? name : path + "/" + name;
  m.safe = true;
  return m;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path run = fs::path(kvt::fuzz::ScratchRoot("extract")) / "run";
  const fs::path archive = run / "archive.kvt", victim = run / "victim.txt", outside = run / "outside";
  const fs::path tmp = run / "tmp", target = tmp / "target";
  fs::remove_all(run);
  fs::create_directories(target / "sub");
  fs::create_directory(outside);
  kvt::fuzz::WriteBytes(victim.string(), reinterpret_cast<const uint8_t*>(kVictim), sizeof kVictim - 1);
  kvt::fuzz::WriteBytes((target / "old.txt").string(), reinterpret_cast<const uint8_t*>(kOld), sizeof kOld - 1);
  fs::create_symlink("../../victim.txt", target / "link.txt");
  fs::create_directory_symlink("../../outside", target / "linkdir");
  kvt::fuzz::WriteBytes(archive.string(), data, size);

  const int32_t expected = ExpectedIndexResult(data, size);
  std::vector<Member> members;
  if (expected > 0) {
    uint32_t start = U32At(data, 8);
    for (int32_t i = 0; i < expected; ++i) {
      members.push_back(Model(data + 16 + 53 * size_t(i), start));
      start += members.back().size;
    }
  }

  g_calls.clear();
  const std::string archive_name = archive.string(), target_name = target.string();
  const int32_t result = ExtractKVT(archive_name.c_str(), target_name.c_str(), &OnProgress);

  // Nothing outside the target.
  FUZZ_CHECK((Names(run) == std::set<std::string>{"archive.kvt", "victim.txt", "outside", "tmp"}),
             "something appeared beside the target's parent");
  FUZZ_CHECK(Names(tmp) == std::set<std::string>{"target"}, "something appeared beside the target");
  FUZZ_CHECK(ReadAll(victim) == kVictim, "the file outside the target was written through a link");
  FUZZ_CHECK(Names(outside).empty(), "a file was written through a directory link");

  // The progress protocol, and which members were written at each path.
  std::map<std::string, std::vector<size_t>> writers;  // relative path -> member positions
  if (result < 0) {
    FUZZ_CHECK(result == expected || (expected > 0 && result == KVT_ERR_REOPEN),
               "unexpected failure " + std::to_string(result));
    FUZZ_CHECK(g_calls.empty(), "progress calls for an archive that was refused");
  } else {
    FUZZ_CHECK(result == 0 || expected > 0, "members extracted from an unreadable index");
    // Every member written is announced; a member announced but not counted
    // is one whose data ran short while a file was there, which is kept.
    FUZZ_CHECK(g_calls.size() >= 2 + 2 * size_t(result) && g_calls.size() % 2 == 0,
               "progress calls do not match the result");
    FUZZ_CHECK(g_calls.front().path == archive_name && g_calls.front().written == KVT_PROGRESS_START,
               "the first call is not the start call");
    FUZZ_CHECK(g_calls.back().path == archive_name && g_calls.back().written == KVT_PROGRESS_END,
               "the last call is not the end call");
    int32_t previous = 0;
    size_t short_members = 0;
    for (size_t k = 1; k + 1 < g_calls.size(); k += 2) {
      const Call& before = g_calls[k];
      const Call& after = g_calls[k + 1];
      FUZZ_CHECK(before.written == KVT_PROGRESS_MEMBER, "a member's first call is not -100");
      FUZZ_CHECK(before.index > previous && before.index <= expected, "member indexes out of order");
      previous = before.index;
      FUZZ_CHECK(after.path == before.path && after.index == before.index && after.size == before.size,
                 "a data call does not match its member");
      const Member& m = members[size_t(before.index - 1)];
      FUZZ_CHECK(m.safe, "an unsafe member was written: " + before.path);
      FUZZ_CHECK(m.size < 0x80000000u, "a member of 2 GiB or more was written");
      FUZZ_CHECK(before.size == static_cast<int32_t>(m.size), "Size is not the member's FileSize");
      FUZZ_CHECK(before.path.rfind(target_name + "/", 0) == 0, "an output path outside the target");
      const uint64_t available = m.start < size ? std::min<uint64_t>(m.size, size - m.start) : 0;
      FUZZ_CHECK(after.written >= 0 && uint64_t(after.written) <= available,
                 "Written is more than the archive holds for the member");
      writers[m.relative].push_back(size_t(before.index - 1));
      if (uint64_t(after.written) < m.size) ++short_members;
    }
    FUZZ_CHECK((g_calls.size() - 2) / 2 - size_t(result) <= short_members,
               "a complete member was not counted");
  }

  // What lies below the target.
  std::set<std::string> allowed_dirs = {"sub"};
  for (const Member& m : members)
    if (m.safe) allowed_dirs.insert(m.dirs.begin(), m.dirs.end());
  for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(target).generic_string();
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      const std::string to = fs::read_symlink(it->path()).string();
      FUZZ_CHECK((rel == "link.txt" && to == "../../victim.txt") ||
                     (rel == "linkdir" && to == "../../outside"),
                 "an unexpected symbolic link: " + rel);
    } else if (fs::is_directory(st)) {
      FUZZ_CHECK(allowed_dirs.count(rel), "an unexpected directory: " + rel);
    } else if (fs::is_regular_file(st)) {
      const std::string bytes = ReadAll(it->path());
      // The bytes of one of the members written there (normally the last),
      // or, for the file that was there before, its old content.
      bool matches = rel == "old.txt" && bytes == kOld;
      for (size_t index : writers[rel]) {
        const Member& m = members[index];
        const size_t from = std::min<size_t>(m.start, size);
        matches = matches || (bytes.size() <= m.size && bytes.size() <= size - from &&
                              std::memcmp(bytes.data(), data + from, bytes.size()) == 0);
      }
      FUZZ_CHECK(matches, "a file that holds no member's bytes, or is larger than its member: " + rel);
    } else {
      FUZZ_CHECK(false, "an entry that is neither file, directory nor link: " + rel);
    }
  }
  return 0;
}
