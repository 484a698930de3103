// Helpers for the archive's records: the fixed texts of the format and the
// bounded reading of its text fields.
#ifndef KVT_ENGINE_RECORDS_H_
#define KVT_ENGINE_RECORDS_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kvt_abi.h"

namespace kvt {

// Records are read and written as their bytes: the format is little-endian.
static_assert(std::endian::native == std::endian::little, "the records are little-endian");

constexpr uint32_t kHeaderSize = sizeof(TArchiveHeader);
constexpr uint32_t kEntrySize = sizeof(TArchiveEntry);
constexpr unsigned char kTrailer[4] = {0x26, 0x0D, 0x80, 0x0B};
constexpr size_t kFileNameWidth = sizeof(TArchiveEntry::FileName);
constexpr size_t kDestinationWidth = sizeof(TArchiveEntry::Destination);
// The longest file name (29) and relative directory (14) that fit: a field
// keeps one byte for its NUL.
constexpr size_t kMaxNameLength = kFileNameWidth - 1;
constexpr size_t kMaxDestinationLength = kDestinationWidth - 1;
// Members and archives stay below 2^31 bytes: positions are signed 32-bit.
constexpr uint64_t kSizeLimit = uint64_t{1} << 31;

// The text of a fixed-width field: up to its first NUL, or its whole width
// when it holds none. Never reads past the field.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  const void* nul = std::memchr(field, 0, N);
  return std::string_view(field, nul ? static_cast<const char*>(nul) - field : N);
}

// The data start that the writer stores for count entries.
constexpr uint32_t DataStartFor(uint32_t count) { return kHeaderSize + kEntrySize * count; }

}  // namespace kvt

#endif  // KVT_ENGINE_RECORDS_H_
