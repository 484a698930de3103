// Shared helpers of the libFuzzer targets: a check that aborts (so libFuzzer
// records the input as a crash), the independent reading of an archive's
// header that the targets compare the engine against, and scratch paths that
// belong to this process alone.
#ifndef KVT_TESTS_FUZZ_FUZZ_SUPPORT_H_
#define KVT_TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kvt::fuzz {

[[noreturn]] inline void Violation(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: violated: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(cond, what)                                          \
  do {                                                                  \
    if (!(cond)) ::kvt::fuzz::Violation(__FILE__, __LINE__, (what));    \
  } while (0)

inline uint32_t U32At(const uint8_t* data, size_t offset) {
  return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
         static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

// What reading the index of these bytes must give, worked out from the bytes
// alone: FileCount, or -3 (header short), -4 (header invalid) or -5 (table short).
inline int32_t ExpectedIndexResult(const uint8_t* data, size_t size) {
  if (size < 16) return -3;
  const uint32_t count = U32At(data, 0), compression = U32At(data, 4), data_start = U32At(data, 8);
  if (count == 0 || count > 2048 || data_start == 0 || compression != 1) return -4;
  if (size < 16 + 53 * size_t{count}) return -5;
  return static_cast<int32_t>(count);
}

inline std::string& ScratchRootPath() {
  static std::string path;
  return path;
}

inline void RemoveScratchRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchRootPath(), ignored);
}

// A directory of this process's own below $TMPDIR (or /tmp), made once and
// removed when the process exits normally (after a finding it stays).
inline const std::string& ScratchRoot(const char* target) {
  static const std::string& root = [target]() -> const std::string& {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvt-" + target + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    ScratchRootPath() = pattern;
    std::atexit(RemoveScratchRoot);
    return ScratchRootPath();
  }();
  return root;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

}  // namespace kvt::fuzz

#endif  // KVT_TESTS_FUZZ_FUZZ_SUPPORT_H_
