/*
 * Writes a raw archive without member bytes. It builds the header and table in memory while
 * summing the members' sizes, writes them, seeks past the data and writes the trailer, so the
 * skipped range reads back as zeros.
 */
#include "archive_writer.h"

#include <windows.h>

#include <algorithm>

namespace kvttest {

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 53;
constexpr uint32_t kTrailer = 0x0B800D26;

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A fixed-width field: the text, then NULs.
void PutText(std::string& out, const std::string& text, size_t width) {
  // At most width - 1 bytes are kept, so every field ends in at least one NUL: a 30-byte name
  // keeps 29.
  const size_t n = std::min(text.size(), width - 1);
  out.append(text, 0, n);
  out.append(width - n, '\0');
}

}  // namespace

bool WriteRawArchive(const std::string& path, const std::vector<RawMember>& members) {
  std::string head;
  const uint32_t count = static_cast<uint32_t>(members.size());
  Put32(head, count);
  Put32(head, 1);  // CompressionType
  Put32(head, static_cast<uint32_t>(kHeaderSize + kEntrySize * members.size()));
  Put32(head, 0);
  uint64_t data = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const RawMember& m = members[i];
    PutText(head, m.name, 30);
    Put32(head, m.size);
    PutText(head, m.destination, 15);
    Put32(head, i + 1);
    data += m.size;
  }
  // CREATE_ALWAYS replaces a file already at path.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = ::WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &written, nullptr) &&
            written == head.size();
  // The data: a hole up to the trailer.
  LARGE_INTEGER at;
  // Members of 100 and 5 bytes give a 122-byte head, the trailer at offset 227 and a file of 231
  // bytes.
  at.QuadPart = static_cast<LONGLONG>(head.size() + data);
  ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  std::string trailer;
  Put32(trailer, kTrailer);
  ok = ok && ::WriteFile(file, trailer.data(), 4, &written, nullptr) && written == 4;
  // The handle is closed even after a failed step, and any failure returns false.
  return CloseHandle(file) && ok;
}

}  // namespace kvttest
