/*
 * Implements the shared helpers on the real disk and process: scratch and current directories
 * restored on destruction, a deadline that ends the process, a count of handles open to a file,
 * whole-file reads and writes, deterministic contents and a progress recorder. Helpers that set
 * things up throw on failure, and destructors swallow their errors.
 */
#include "test_support.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kvt::test {

std::string Native(std::string path) {
  for (char& c : path)
    if (c == '/') c = kSep;
  return path;
}

#ifdef _WIN32
const int kErrorNoSuchFile = ERROR_FILE_NOT_FOUND;
#else
const int kErrorNoSuchFile = ENOENT;
#endif

ScopedTempDir::ScopedTempDir() {
#ifdef _WIN32
  // A new name, made by CreateDirectoryA only when nothing has it yet.
  const std::string base = std::filesystem::temp_directory_path().string();
  std::random_device rd;
  // Tries up to 100 random names. CreateDirectoryA fails on a name that is already taken, so an
  // existing directory is never adopted.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "kvt-test-%08x", static_cast<unsigned>(rd()));
    std::string candidate = base + (base.back() == '\\' ? "" : "\\") + name;
    if (::CreateDirectoryA(candidate.c_str(), nullptr)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "kvt-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the name of the
  // directory it made.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

ScopedTempDir::~ScopedTempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir)
    : saved_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(saved_, ignored);
}

#ifdef _WIN32
namespace {
void CALLBACK DeadlinePassed(void*, BOOLEAN) {
  std::fputs("deadline passed: the test ran away\n", stderr);
  ::TerminateProcess(::GetCurrentProcess(), 3);
}
}  // namespace

Deadline::Deadline(unsigned seconds) {
  HANDLE timer = nullptr;
  // Fires once, after seconds * 1000 milliseconds, and its callback kills the whole process with
  // exit code 3.
  if (!::CreateTimerQueueTimer(&timer, nullptr, &DeadlinePassed, nullptr, seconds * 1000, 0,
                               WT_EXECUTEONLYONCE))
    throw std::runtime_error("cannot start a timer");
  timer_ = timer;
}

Deadline::~Deadline() {
  // Waits for a callback that has started; none starts afterwards.
  ::DeleteTimerQueueTimer(nullptr, static_cast<HANDLE>(timer_), INVALID_HANDLE_VALUE);
}

int HandlesOpenTo(const std::string& path) {
  // An open that shares nothing fails while any other handle is open.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return 0;
  }
  // Any other failure, a missing file among them, counts as no handle open.
  return ::GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 0;
}
#else
// SIGALRM's default action ends the process. A process has only one alarm, so a second Deadline
// replaces the first, and either destructor cancels it.
Deadline::Deadline(unsigned seconds) { ::alarm(seconds); }
Deadline::~Deadline() { ::alarm(0); }

int HandlesOpenTo(const std::string& path) {
  std::error_code ec;
  // The /proc/self/fd links name canonical paths, so path is made canonical first. A missing file
  // gives 0.
  std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec) return 0;
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(fd.path(), link_ec) == file && !link_ec) ++n;
  }
  return n;
}
#endif

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Fails when either the open or the write failed; the file is truncated first.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Numbered(const std::string& prefix, long long n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

std::string Content(size_t size, unsigned seed) {
  std::string out(size, '\0');
  // A 32-bit generator that wraps modulo 2^32, keeping bits 16 to 23 of each new state as the
  // byte. For seed 0, x starts at 1, the first step gives 1103527590, and the first byte is 198.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFileIfAny(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status is used, so a link whose target is missing still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

ProgressFn ProgressRecorder::fn() {
  return [this](const char* path, const TArchiveHeader* header, int32_t index, int32_t size,
                int32_t written) {
    // A null header records a file count of 0, and every call returns 0.
    calls.push_back({path, index, size, written, header ? header->FileCount : 0});
    return 0;
  };
}

}  // namespace kvt::test
