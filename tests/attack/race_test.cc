// A directory inside the target swapped for a link to an outside directory
// while members are being written into it: by a process racing kvttool, and
// by a progress callback at a chosen moment. Whatever the timing, no file may
// appear outside the target.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "attack_support.h"
#include "extract.h"
#include "fault_support.h"
#include "kvt_abi.h"
#include "report.h"
#include "test_support.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using attack::RunKvttool;
using attack::Scratch;
using attack::ToolRun;
using test::Content;
using test::MakeDirs;
using test::RawArchive;
using test::Snapshot;
using test::WriteFile;

constexpr int kDirs = 20, kFilesPerDir = 100;

std::string DirName(int d) {
  char name[8];
  std::snprintf(name, sizeof name, "d%02d", d);
  return name;
}

// The first paths of a tree, one a line, for a failure message.
std::string Listed(const std::map<std::string, std::string>& tree, size_t at_most = 10) {
  std::string text;
  size_t n = 0;
  for (const auto& [path, bytes] : tree) {
    if (n++ == at_most) return text + "\n  ... " + std::to_string(tree.size()) + " entries in all";
    text += "\n  " + path;
  }
  return text;
}

int LinkRefusals(const std::vector<std::string>& err) {
  int n = 0;
  for (const std::string& line : err)
    n += line.find(" is a symbolic link, not followed; member #") != std::string::npos ? 1 : 0;
  return n;
}

// ------------------------------------------------- a process racing kvttool

// Counters shared with the swapper process.
struct SwapperState {
  std::atomic<long> swaps{0};
  std::atomic<bool> stop{false};
};

// Keeps turning the directories d00..d19 of target into links to outside
// and back, all of them at a time, so that each is a link about half of the
// time: by rename-and-link in one round, by an atomic exchange with a
// prepared link in the next, until told to stop.
[[noreturn]] void Swapper(const std::string& target, const std::string& outside, SwapperState* state) {
  auto hold = [] {
    std::atomic<int> spin{0};
    while (spin.fetch_add(1, std::memory_order_relaxed) < 20000) {
    }
  };
  std::vector<std::string> dirs, aside;
  for (int d = 0; d < kDirs; ++d) {
    dirs.push_back(target + "/" + DirName(d));
    aside.push_back(target + "/." + DirName(d));
  }
  for (unsigned round = 0; !state->stop; ++round) {
    const bool exchange = round % 2 == 0;
    std::vector<bool> swapped(kDirs, false);
    for (int d = 0; d < kDirs; ++d) {
      if (exchange) {
        ::symlink(outside.c_str(), aside[d].c_str());  // fails harmlessly when it is there
        swapped[d] = ::renameat2(AT_FDCWD, dirs[d].c_str(), AT_FDCWD, aside[d].c_str(), RENAME_EXCHANGE) == 0;
      } else if (::rename(dirs[d].c_str(), aside[d].c_str()) == 0) {
        swapped[d] = ::symlink(outside.c_str(), dirs[d].c_str()) == 0;
        // The extraction made the directory again meanwhile: put ours aside.
        const std::string stray = target + "/.stray" + std::to_string(round * kDirs + d);
        if (!swapped[d]) ::rename(aside[d].c_str(), stray.c_str());
      }
      if (swapped[d]) ++state->swaps;
    }
    hold();
    for (int d = 0; d < kDirs; ++d) {
      if (!swapped[d]) continue;
      if (exchange) {
        ::renameat2(AT_FDCWD, dirs[d].c_str(), AT_FDCWD, aside[d].c_str(), RENAME_EXCHANGE);
      } else {
        ::unlink(dirs[d].c_str());
        ::rename(aside[d].c_str(), dirs[d].c_str());
      }
    }
    hold();
  }
  ::_exit(0);
}


TEST(RaceTest, DirectoriesSwappedForLinksDuringExtractionNeverLeadOutside) {
  Scratch tmp;
  RawArchive a;
  std::map<std::string, std::string> members;
  for (int d = 0; d < kDirs; ++d)
    for (int f = 0; f < kFilesPerDir; ++f) {
      char name[8];
      std::snprintf(name, sizeof name, "f%03d", f);
      const std::string data = Content(16 + (f % 32), static_cast<unsigned>(d * kFilesPerDir + f));
      // A named string, not a temporary: "\\" + DirName(d) makes g++ 12 at
      // -O3 warn falsely (-Wrestrict).
      const std::string dir = DirName(d);
      a.members.push_back({name, "\\" + dir, data});
      members[dir] = "<dir>";
      members[dir + "/" + name] = data;
    }
  WriteFile(tmp / "a.kvt", a.Bytes());
  MakeDirs(tmp / "outside");
  MakeDirs(tmp / "trash");
  MakeDirs(tmp / "t");
  const auto before = Snapshot(tmp.path());

  attack::RacingChild<SwapperState> swapper(
      [&](SwapperState* state) { Swapper(tmp / "t", tmp / "outside", state); });
  int runs = 0, refusing_runs = 0, refusals = 0, extracted = 0;
  long swaps_during_runs = 0;
  // 8 s in the test suite; KVT_RACE_SECONDS asks for a longer race.
  const char* asked = std::getenv("KVT_RACE_SECONDS");
  const int seconds = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 8;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // Every other run goes into a fresh target, so that directories are made
    // as well as reused.
    if (runs % 2 == 1) {
      const std::string old = tmp / ("trash/" + std::to_string(runs));
      ASSERT_EQ(::rename((tmp / "t").c_str(), old.c_str()), 0);
      ASSERT_EQ(::mkdir((tmp / "t").c_str(), 0755), 0);
      fs::remove_all(old);
    }
    const long swaps_before = swapper.state().swaps;
    ToolRun run = RunKvttool({"a.kvt", "-d=t"}, {tmp.path()});
    swaps_during_runs += swapper.state().swaps - swaps_before;
    ++runs;
    EXPECT_TRUE(run.status == 0 || run.status == 1) << "run " << runs << ": status " << run.status
                                                    << (run.timed_out ? " (timed out)" : "");
    const int refused = LinkRefusals(run.err);
    refusals += refused;
    refusing_runs += refused > 0 ? 1 : 0;
    extracted += attack::ExtractedCount(run.out).value_or(0);
  }
  swapper.Stop();
  const long swaps = swapper.state().swaps;

  std::cout << "[ race ] " << runs << " extractions, " << extracted << " members written, "
            << refusing_runs << " runs refused " << refusals << " members for a link on their way; "
            << swaps << " swaps, " << swaps_during_runs << " of them while kvttool ran\n";
  RecordProperty("extractions", runs);
  RecordProperty("members_written", extracted);
  RecordProperty("runs_refusing_a_link", refusing_runs);
  RecordProperty("members_refused_for_a_link", refusals);
  RecordProperty("swaps_during_runs", static_cast<int>(swaps_during_runs));

  const auto escaped = Snapshot(tmp / "outside");
  EXPECT_TRUE(escaped.empty()) << escaped.size() << " entries written outside the target:" << Listed(escaped);
  // Nothing else beside the target changed either.
  fs::remove_all(tmp / "t");
  MakeDirs(tmp / "t");
  auto after = Snapshot(tmp.path());
  std::erase_if(after, [](const auto& entry) { return entry.first.rfind("outside/", 0) == 0; });
  EXPECT_TRUE(after == before) << "beside the target now:" << Listed(after);
  // The race was real: the swapper swapped while kvttool ran, the extraction
  // met a link at least once, and it wrote members all the same.
  EXPECT_GT(swaps_during_runs, 0);
  EXPECT_GT(refusing_runs, 0) << "no run met a swapped directory: the race proved nothing";
  EXPECT_GT(extracted, 0);

  // Undisturbed, the same extraction writes every member.
  ToolRun calm = RunKvttool({"a.kvt", "-d=t"}, {tmp.path()});
  EXPECT_EQ(calm.status, 0);
  EXPECT_TRUE(Snapshot(tmp / "t") == members) << "an undisturbed extraction did not give the archive's tree";
}

// ------------------------------------------- a callback swapping a directory

struct CallbackSwap {
  const char* name;
  bool exchange;   // RENAME_EXCHANGE with a prepared link; else rename, then link
  bool at_before;  // at the before-member call of d's first member; else at its after call
};

TEST(CallbackSwapTest, DirectorySwappedForALinkByTheCallbackKeepsLaterMembersInside) {
  const CallbackSwap cases[] = {
      {"exchange before the first member", true, true},
      {"rename and link before the first member", false, true},
      {"exchange after the first member", true, false},
  };
  RawArchive a;
  a.members = {{"a", "\\d", "member a"}, {"b", "\\d", "member b"}, {"c", "\\d\\e", "member c"},
               {"f", "\\d", "member f"}, {"top", "\\", "member top"}};
  for (const CallbackSwap& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch tmp;
    WriteFile(tmp / "a.kvt", a.Bytes());
    MakeDirs(tmp / "outside");
    MakeDirs(tmp / "t");
    const std::string dir = tmp / "t/d", held = tmp / "t/.held", outside = tmp / "outside";
    if (c.exchange) {
      ASSERT_EQ(::symlink(outside.c_str(), held.c_str()), 0);
    }

    bool swapped = false;
    ProgressFn swap = [&](const char*, const TArchiveHeader*, int32_t index, int32_t, int32_t written) {
      const bool moment = index == 1 && (c.at_before ? written == KVT_PROGRESS_MEMBER : written >= 0);
      if (moment && !swapped) {
        swapped = c.exchange
                      ? ::renameat2(AT_FDCWD, dir.c_str(), AT_FDCWD, held.c_str(), RENAME_EXCHANGE) == 0
                      : ::rename(dir.c_str(), held.c_str()) == 0 &&
                            ::symlink(outside.c_str(), dir.c_str()) == 0;
      }
      return 0;
    };
    Report report;
    const int32_t written = ExtractArchive((tmp / "a.kvt").c_str(), (tmp / "t").c_str(), swap, &report);
    ASSERT_TRUE(swapped) << "the callback never swapped the directory";

    const auto escaped = Snapshot(outside);
    EXPECT_TRUE(escaped.empty()) << escaped.size() << " entries written outside the target:"
                                 << Listed(escaped);
    // Each member is either refused as a link on its way, or lies below the
    // target (in the directory, wherever the swap moved it).
    const auto inside = Snapshot(tmp / "t");
    int found = 0;
    for (size_t i = 0; i < a.members.size(); ++i) {
      const test::RawMember& m = a.members[i];
      bool there = false;
      for (const auto& [path, bytes] : inside)
        there |= bytes == m.data && fs::path(path).filename() == m.name;
      bool refused = false;
      for (const Problem& p : report.problems)
        refused |= p.index == static_cast<int32_t>(i + 1) && p.kind == ProblemKind::kLinkInPath;
      EXPECT_TRUE(there != refused) << "member #" << i + 1 << " \"" << m.name << "\" "
                                    << (there ? "written and refused"
                                              : "neither below the target nor refused");
      found += there ? 1 : 0;
    }
    EXPECT_EQ(written, found);
    EXPECT_EQ(inside.count("top"), 1u) << "the extraction did not go on after the swapped directory";
  }
}

}  // namespace
}  // namespace kvt
