/*
 * Builds a RawArchive's bytes: a 16-byte header of four little-endian words, one 53-byte table
 * entry per member, the members' data in order, then the trailer. Each -1 or 0 override is
 * replaced by the value the layout itself would give.
 */
#include "test_support.h"

namespace kvt::test {
namespace {

// Low byte first: 0x0102 is written as 02 01 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Text longer than width is cut, shorter text is padded with NULs, and text of exactly width bytes
// gets no NUL after it.
void PutField(std::string& out, const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, '\0');
  out += field;
}

}  // namespace

std::string RawArchive::Bytes() const {
  std::string out;
  uint32_t count = file_count < 0 ? static_cast<uint32_t>(members.size())
                                  : static_cast<uint32_t>(file_count);
  // The data follows the table directly: two members give 16 + 106 = 122.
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
    PutU32(out, m.number ? m.number : static_cast<uint32_t>(i + 1));
  }
  for (const RawMember& m : members) out += m.data;
  if (trailer) out += kTrailer;
  return out;
}

}  // namespace kvt::test
