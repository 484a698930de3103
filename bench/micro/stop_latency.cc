// How long a stop takes while kvt extracts a large member: a 1 GiB member
// (sparse on disk) is archived, then extracted five times, each stopped
// once 100 MiB are copied; prints the time from the request to the return,
// and what was left of the member.
//
// Usage: kvt_stop_latency [SCRATCH_DIR]   (default: a new directory in /tmp)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "create.h"
#include "extract.h"
#include "progress.h"
#include "report.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string scratch;
  if (argc > 1) {
    scratch = argv[1];
  } else {
    char pattern[] = "/tmp/kvt-stop-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    scratch = pattern;
  }
  fs::create_directories(scratch + "/src");
  {
    std::ofstream big(scratch + "/src/big.bin", std::ios::binary);
    big.seekp((1ll << 30) - 1);
    big.put('\0');
  }
  const std::string archive = scratch + "/big.kvt";
  if (kvt::CreateArchive(archive.c_str(), (scratch + "/src/*").c_str(), {}, nullptr) != 1) {
    std::fprintf(stderr, "could not archive %s/src\n", scratch.c_str());
    return 1;
  }
  const std::string out = scratch + "/out";
  for (int run = 0; run < 5; ++run) {
    fs::remove_all(out);
    kvt::JobControl control;
    kvt::Report report;
    std::thread job([&] { kvt::ExtractArchive(archive.c_str(), out.c_str(), {}, &report, &control); });
    while (control.done < (100ull << 20)) std::this_thread::yield();
    const auto asked = std::chrono::steady_clock::now();
    control.stop = true;
    job.join();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    std::printf("stopped in %6.1f ms at %4llu MiB; member left on disk: %s\n", ms,
                static_cast<unsigned long long>(control.done >> 20),
                fs::exists(out + "/big.bin") ? "yes (a fault)" : "no");
  }
  // Only what was made here goes.
  for (const char* made : {"out", "src", "big.kvt"}) fs::remove_all(scratch + "/" + made);
  if (argc <= 1) fs::remove(scratch);
  return 0;
}
