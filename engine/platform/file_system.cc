// The parts of the file-system layer that every file system shares.
#include <algorithm>

#include "file_system.h"

namespace kvt::platform {

IoResult File::ReadFull(void* buffer, size_t n) {
  char* p = static_cast<char*>(buffer);
  IoResult r;
  // ReadSome may return fewer bytes than asked, so it loops; a zero read means the end, and an
  // error keeps the bytes read so far.
  while (r.bytes < n) {
    IoResult got = handle_->ReadSome(p + r.bytes, n - static_cast<size_t>(r.bytes));
    r.bytes += got.bytes;
    if (got.error) {
      r.error = got.error;
      r.reading = true;
      break;
    }
    if (got.bytes == 0) break;
  }
  return r;
}

IoResult CopyThroughBuffer(File& in, int64_t* in_offset, File& out, uint64_t count, CopyBuffer& buffer) {
  IoResult r;
  while (r.bytes < count) {
    char* data = buffer.get();
    // Each round moves at most one buffer of 256 KiB, so memory stays bounded for any count.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count - r.bytes, CopyBuffer::kSize));
    IoResult got = in_offset ? in.ReadAt(data, want, static_cast<uint64_t>(*in_offset)) : in.ReadSome(data, want);
    if (got.bytes > 0) {
      IoResult w = out.WriteAll(data, static_cast<size_t>(got.bytes));
      r.bytes += w.bytes;
      // The offset advances by the bytes written, not read, so after a short write it points at
      // the first byte not copied.
      if (in_offset) *in_offset += static_cast<int64_t>(w.bytes);
      if (w.error) {
        r.error = w.error;
        break;
      }
    }
    if (got.error) {
      r.error = got.error;
      r.reading = true;
      break;
    }
    // A positional read shorter than asked is the file's end, so no further round is tried; a
    // stream read goes on until a zero read.
    if (got.bytes == 0 || (in_offset && got.bytes < want)) break;
  }
  return r;
}

}  // namespace kvt::platform
