// Writes KVT archives byte by byte, as docs/format.md lays them out, for
// what the engine would never write itself: names that extraction must
// refuse, names in UTF-8, members of a gigabyte. The members' bytes are
// zeros, left as a hole in the file: a large archive costs no disk.
#ifndef KVT_TESTS_WIN32GUI_ARCHIVE_WRITER_H_
#define KVT_TESTS_WIN32GUI_ARCHIVE_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kvttest {

struct RawMember {
  std::string name;               // at most 29 bytes
  uint32_t size = 0;
  std::string destination = "\\";  // at most 14 bytes
};

// False when the file could not be written.
bool WriteRawArchive(const std::string& path, const std::vector<RawMember>& members);

}  // namespace kvttest

#endif  // KVT_TESTS_WIN32GUI_ARCHIVE_WRITER_H_
