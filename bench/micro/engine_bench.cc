// Micro-benchmarks of the hot paths that whole-process timings do not
// isolate: reading and listing a full index, the wildcard matcher, the walk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "index_reader.h"
#include "kvt_abi.h"
#include "search.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory that lives as long as the benchmark binary.
const std::string& Scratch() {
  // Built once, on first call. mkdtemp replaces the XXXXXX in the writable buffer and creates the
  // directory, or the run aborts.
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "kvt-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    // Registered during the first call, so the scratch tree is removed when the program exits.
    std::atexit([] { fs::remove_all(Scratch()); });
    return pattern;
  }();
  return dir;
}

// An archive of 2048 entries (the most an index holds) with no data.
const std::string& FullIndexArchive() {
  static const std::string path = [] {
    std::string p = Scratch() + "/full.kvt";
    std::ofstream out(p, std::ios::binary);
    // DataStart is 16 + 53 × 2048 = 108560, the byte just after the header and a full table. No
    // member data follow, although each entry claims 4096 bytes.
    TArchiveHeader header{KVT_MAX_ENTRIES, 1, 16 + 53 * KVT_MAX_ENTRIES, 0};
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    for (uint32_t i = 0; i < KVT_MAX_ENTRIES; ++i) {
      TArchiveEntry e{};
      // Names run from file0000.dat to file2047.dat.
      std::snprintf(e.FileName, sizeof e.FileName, "file%04u.dat", i);
      // i % 20 spreads the entries over /dir00 to /dir19.
      std::snprintf(e.Destination, sizeof e.Destination, "/dir%02u", i % 20);
      e.FileSize = 4096;
      e.FileNumber = i + 1;
      out.write(reinterpret_cast<const char*>(&e), sizeof e);
    }
    return p;
  }();
  return path;
}

// 2000 files of 4 KiB in 20 subdirectories.
const std::string& Tree() {
  // Built once, outside any timed loop: 20 directories of 100 files each.
  static const std::string root = [] {
    std::string r = Scratch() + "/tree";
    std::string block(4096, 'x');
    for (int d = 0; d < 20; ++d) {
      std::string dir = r + "/d" + std::to_string(d);
      fs::create_directories(dir);
      for (int f = 0; f < 100; ++f) std::ofstream(dir + "/f" + std::to_string(f) + ".bin") << block;
    }
    return r;
  }();
  return root;
}

void BM_ParseFullIndex(benchmark::State& state) {
  // The index is allocated before the loop, so only the parse is timed.
  auto index = kvt::NewIndex();
  for (auto _ : state) {
    int32_t n = ParseKVTArchive(FullIndexArchive().c_str(), &index->header, index->entries,
                                index->offsets);
    // A full index must parse to all 2048 entries.
    if (n != KVT_MAX_ENTRIES) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(index->offsets[KVT_MAX_ENTRIES - 1]);
  }
  // Items are entries, so the rate reads as entries per second.
  state.SetItemsProcessed(state.iterations() * KVT_MAX_ENTRIES);
}
BENCHMARK(BM_ParseFullIndex);

int32_t KVT_CALL CountItems(const TArchiveHeader*, const TListItem* item) {
  // Reads each item's field so the listing's work cannot be skipped; a call without an item does
  // nothing.
  if (item) benchmark::DoNotOptimize(item->EndOffset);
  return 0;
}

void BM_ListFullIndex(benchmark::State& state) {
  for (auto _ : state) {
    if (ListKVT(FullIndexArchive().c_str(), CountItems) != KVT_MAX_ENTRIES)
      state.SkipWithError("list failed");
  }
  state.SetItemsProcessed(state.iterations() * KVT_MAX_ENTRIES);
}
BENCHMARK(BM_ListFullIndex);

void BM_MatchesWildcard(benchmark::State& state) {
  // Argument 1 needs many backtracking steps: the name holds a to e in order but ends in .txt, so
  // the .log mask fails only after scanning.
  const std::string mask = state.range(0) == 0 ? "*.txt" : "*a*b*c*d*e*.log";
  const std::string name = "some_long_file_name_with_abcde_inside_it.txt";
  for (auto _ : state) benchmark::DoNotOptimize(kvt::MatchesWildcard(mask, name));
}
BENCHMARK(BM_MatchesWildcard)->Arg(0)->Arg(1);

void BM_Walk2000Files(benchmark::State& state) {
  // Called before the loop so the first iteration does not time building the tree.
  const std::string& root = Tree();
  for (auto _ : state) {
    int found = 0;
    kvt::SearchRecursive(root, [&found](const std::string&, const kvt::TSearchRec&) {
      ++found;
      return 0;
    });
    // 2020 is 2000 files plus the 20 directories, so the walk must report directories too.
    if (found != 2020) state.SkipWithError("walk found the wrong number of entries");
  }
  state.SetItemsProcessed(state.iterations() * 2020);
}
BENCHMARK(BM_Walk2000Files);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
