/*
 * Helpers for engine tests: a scratch directory and a working-directory change, each undone by its
 * destructor, whole-file reads and writes, and builders of archive bytes and progress records.
 * RawArchive::Bytes writes a header of four little-endian 32-bit words, one fixed 53-byte entry
 * per member, then all members' data in order. A negative count, data start or size is computed
 * from the members instead, so tests can also set wrong values on purpose.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kvt::test {

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvt-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, which is why the string's writable buffer is passed.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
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

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutField(std::string& out, const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  // The text is cut or NUL-padded to exactly width, so a text of width characters or more keeps no
  // NUL.
  field.resize(width, '\0');
  out += field;
}

}  // namespace

std::string RawArchive::Bytes() const {
  std::string out;
  uint32_t count = file_count < 0 ? static_cast<uint32_t>(members.size())
                                  : static_cast<uint32_t>(file_count);
  // 16 header bytes plus 53 per entry (30 name, 4 size, 15 destination, 4 number): with two
  // members, data starts at 122.
  uint32_t start = data_start < 0 ? static_cast<uint32_t>(16 + 53 * members.size())
                                  : static_cast<uint32_t>(data_start);
  PutU32(out, count);
  PutU32(out, compression);
  PutU32(out, start);
  PutU32(out, 0);
  for (size_t i = 0; i < members.size(); ++i) {
    const RawMember& m = members[i];
    PutField(out, m.name, 30);
    PutU32(out, m.size < 0 ? static_cast<uint32_t>(m.data.size()) : static_cast<uint32_t>(m.size));
    PutField(out, m.destination, 15);
    // A zero number is replaced by the member's 1-based position.
    PutU32(out, m.number ? m.number : static_cast<uint32_t>(i + 1));
  }
  for (const RawMember& m : members) out += m.data;
  if (trailer) out += std::string("\x26\x0D\x80\x0B", 4);
  return out;
}

ProgressFn ProgressRecorder::fn() {
  // The callback holds this, so the recorder must outlive it.
  return [this](const char* path, const TArchiveHeader* header, int32_t index, int32_t size,
                int32_t written) {
    calls.push_back({path, index, size, written, header ? header->FileCount : 0});
    return 0;
  };
}

}  // namespace kvt::test
