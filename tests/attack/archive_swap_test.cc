// The archive itself swapped while root extracts it. A user who owns the
// directory holding the archive keeps exchanging the archive's name with a
// link to a file only root may read. Extraction reads the index and the
// members' data through one handle: whichever file it opened, the target
// gets the archive's members or nothing, never a byte of the other file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "attack_support.h"
#include "fault_support.h"
#include "kvt_abi.h"
#include "test_support.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace kvt {
namespace {

namespace fs = std::filesystem;
using attack::Ids;
using attack::RunKvttool;
using attack::Scratch;
using attack::ToolRun;
using test::Content;
using test::MakeDirs;
using test::RawArchive;
using test::Snapshot;
using test::TreeSnapshot;
using test::WriteFile;

// The root-only file is this marker over and over. Its first four bytes,
// read as FileCount, are far above 2048, so the file is no archive.
constexpr std::string_view kMarker = "ROOT-ONLY SECRET";
constexpr size_t kSecretBytes = 64 * 1024;

// Exchanges two names atomically, through the system call where the C
// library has no wrapper.
int ExchangeNames(const char* a, const char* b) {
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE));
}

// Counters shared with the swapper process.
struct ExchangerState {
  std::atomic<long> exchanges{0};
  std::atomic<int> failure{0};  // errno of the first step that failed
  std::atomic<bool> stop{false};
};

// As the user nobody, keeps exchanging the archive's name and the link's
// name until told to stop.
[[noreturn]] void Exchanger(const Ids& nobody, const std::string& archive, const std::string& link,
                            ExchangerState* state) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 || ::setuid(nobody.uid) != 0) {
    state->failure = errno;
    ::_exit(1);
  }
  while (!state->stop) {
    if (ExchangeNames(archive.c_str(), link.c_str()) == 0) {
      ++state->exchanges;
    } else {
      int expected = 0;
      state->failure.compare_exchange_strong(expected, errno);
      ::_exit(1);
    }
  }
  ::_exit(0);
}

// What lies below dir; nothing when there is no dir (a refused run makes none).
TreeSnapshot SnapshotIfAny(const std::string& dir) {
  return fs::exists(fs::symlink_status(dir)) ? Snapshot(dir) : TreeSnapshot{};
}

bool HoldsMarker(const std::string& bytes) { return bytes.find(kMarker) != std::string::npos; }

// The files of a tree that hold the marker, one a line, for a failure message.
std::string Leaks(const TreeSnapshot& tree) {
  std::string text;
  for (const auto& [path, bytes] : test::WithoutDirectories(tree))
    if (HoldsMarker(bytes)) text += "\n  " + path + " (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

TEST(ArchiveSwapTest, ArchiveSwappedForALinkToARootOnlyFileGivesNothingOfItToTheTarget) {
  if (!attack::IsRoot())
    GTEST_SKIP() << "needs root, to extract as root while the user nobody swaps the archive";
  if (!faults::LookUpNobody()) GTEST_SKIP() << "there is no user nobody to swap the archive";
  const Ids nobody = attack::Nobody();

  Scratch tmp;
  const std::string home = tmp / "home", archive = tmp / "home/a.kvt", link = tmp / "home/link";
  const std::string secret_path = tmp / "secret";
  MakeDirs(home);
  ASSERT_EQ(::chown(home.c_str(), nobody.uid, nobody.gid), 0);
  ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
  if (const std::string why = faults::WhyNobodyCannotRunIn(home); !why.empty())
    GTEST_SKIP() << "the user nobody cannot work in the archive's directory: " << why;

  // The file only root may read, outside the archive's directory, longer
  // than the archive so that every member's offsets fall inside it.
  std::string secret;
  while (secret.size() < kSecretBytes) secret += kMarker;
  WriteFile(secret_path, secret);
  ASSERT_EQ(::chown(secret_path.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(secret_path.c_str(), 0600), 0);
  uint32_t count_read = 0;
  for (int i = 3; i >= 0; --i) count_read = count_read << 8 | static_cast<unsigned char>(secret[i]);
  ASSERT_GT(count_read, uint32_t{KVT_MAX_ENTRIES}) << "the secret must not read as an archive header";

  // nobody's archive: members of 4 KiB, in the base directory and below it.
  RawArchive a;
  a.members = {{"one.bin", "\\", Content(4096, 1)},
               {"two.bin", "\\", Content(4096, 2)},
               {"three.bin", "\\sub", Content(4096, 3)},
               {"four.bin", "\\sub", Content(4096, 4)}};
  const std::string bytes = a.Bytes();
  ASSERT_LT(bytes.size(), secret.size()) << "the members' offsets must fall inside the secret";
  TreeSnapshot members;
  for (const test::RawMember& m : a.members) {
    ASSERT_FALSE(HoldsMarker(m.data)) << m.name << " holds the marker by itself";
    const std::string dir = m.destination == "\\" ? "" : m.destination.substr(1) + "/";
    if (!dir.empty()) members[dir.substr(0, dir.size() - 1)] = std::string(test::kDirectoryEntry);
    members[dir + m.name] = m.data;
  }
  WriteFile(archive, bytes);
  ASSERT_EQ(::chown(archive.c_str(), nobody.uid, nobody.gid), 0);
  ASSERT_EQ(::chmod(archive.c_str(), 0644), 0);
  ASSERT_EQ(::symlink(secret_path.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), nobody.uid, nobody.gid), 0);

  // Undisturbed, the archive gives exactly its members, and the link is
  // refused as no archive: the two outcomes the race may have.
  {
    ToolRun calm = RunKvttool({"home/a.kvt", "-d=calm"}, {tmp.path()});
    ASSERT_EQ(calm.status, 0) << (calm.err.empty() ? calm.out : calm.err[0]);
    ASSERT_TRUE(Snapshot(tmp / "calm") == members) << "an undisturbed extraction did not give the archive's tree";
    fs::remove_all(tmp / "calm");
    ToolRun refused = RunKvttool({"home/link", "-d=calm"}, {tmp.path()});
    ASSERT_EQ(refused.status, 2) << "the secret was taken for an archive: " << refused.out;
    ASSERT_FALSE(fs::exists(fs::symlink_status(tmp / "calm")));
  }

  const char* asked = std::getenv("KVT_RACE_SECONDS");
  const int seconds = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 5;
  int runs = 0, extracted_runs = 0, refusals = 0, other_runs = 0, leaking_runs = 0, wrong_runs = 0;
  long exchanges_during_runs = 0;
  std::string first_leak, first_wrong, first_other;
  {
    attack::RacingChild<ExchangerState> exchanger(
        [&](ExchangerState* state) { Exchanger(nobody, archive, link, state); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const long exchanges_before = exchanger.state().exchanges;
      ToolRun run = RunKvttool({"home/a.kvt", "-d=t"}, {tmp.path()});
      exchanges_during_runs += exchanger.state().exchanges - exchanges_before;
      ++runs;
      const TreeSnapshot got = SnapshotIfAny(tmp / "t");
      fs::remove_all(tmp / "t");

      const std::string leaks = Leaks(got);
      if (!leaks.empty() && leaking_runs++ == 0)
        first_leak = "run " + std::to_string(runs) + ", status " + std::to_string(run.status) + ":" + leaks;
      // The index read from the archive: status 0 or 1 and the count line.
      // The index read from the secret: refused as no archive, status 2.
      if (attack::ExtractedCount(run.out) && (run.status == 0 || run.status == 1)) {
        ++extracted_runs;
        // Data read through the same handle as the index: the members, whole.
        if (!(got == members) && wrong_runs++ == 0)
          first_wrong = "run " + std::to_string(runs) + ": " + std::to_string(got.size()) +
                        " entries, status " + std::to_string(run.status);
      } else if (run.status == 2 && got.empty()) {
        ++refusals;
      } else if (other_runs++ == 0) {
        first_other = "run " + std::to_string(runs) + ": status " + std::to_string(run.status) +
                      (run.timed_out ? " (timed out)" : "") + ", " + std::to_string(got.size()) +
                      " entries written" + (run.err.empty() ? "" : ", \"" + run.err[0] + "\"");
      }
      if (exchanger.state().failure) break;
    }
    exchanger.Stop();
    ASSERT_EQ(exchanger.state().failure, 0) << "the swapper (as nobody) failed: " << std::strerror(exchanger.state().failure);
    ASSERT_GT(exchanges_during_runs, 0) << "the swapper never exchanged the names while kvttool ran";
  }

  std::cout << "[ archive swap ] " << runs << " extractions: " << extracted_runs
            << " read the index from the archive, " << refusals << " refused the secret as no archive, "
            << other_runs << " other; " << leaking_runs << " wrote the secret's bytes, " << wrong_runs
            << " wrote other than the members; " << exchanges_during_runs
            << " exchanges while kvttool ran\n";
  RecordProperty("extractions", runs);
  RecordProperty("index_from_the_archive", extracted_runs);
  RecordProperty("refused_as_no_archive", refusals);
  RecordProperty("other_outcomes", other_runs);
  RecordProperty("runs_leaking_the_secret", leaking_runs);
  RecordProperty("runs_writing_other_than_the_members", wrong_runs);

  EXPECT_EQ(leaking_runs, 0) << leaking_runs << " of " << runs
                             << " extractions wrote the root-only file's bytes into the target; first: "
                             << first_leak;
  EXPECT_EQ(wrong_runs, 0) << wrong_runs << " extractions that read the archive's index did not write "
                           << "exactly its members; first: " << first_wrong;
  EXPECT_EQ(other_runs, 0) << "first: " << first_other;
  // The race was real: both names were met by the extraction's opening.
  EXPECT_GT(extracted_runs, 0) << "no run read the archive: the race proved nothing";
  EXPECT_GT(refusals, 0) << "no run met the link at the archive's name: the race proved nothing";
}

}  // namespace
}  // namespace kvt
