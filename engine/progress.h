// The progress protocol shared by extraction and creation.
#ifndef KVT_ENGINE_PROGRESS_H_
#define KVT_ENGINE_PROGRESS_H_

#include <atomic>
#include <cstdint>
#include <functional>

#include "kvt_abi.h"

namespace kvt {

// Path, Header, Index, Size, Written; the result is not used.
using ProgressFn = std::function<int32_t(const char* path, const TArchiveHeader* header,
                                         int32_t index, int32_t size, int32_t written)>;

// What a front end that runs a job on a thread of its own shares with it,
// beside the callbacks: the bytes the job will move and has moved so far,
// counted as the data are copied (also inside one large member), and a
// request to stop. Extraction stops within a few MiB, inside a large member
// too: the members done stay, and the one being written is never left short
// under its name (a new file is removed, a file it was to replace is kept);
// the report says so (kStoppedWriting, kStoppedExistingKept) and names the
// members not reached (kStoppedBefore). Creation stops at once and writes no
// archive. The C functions never pass one: there a callback cannot stop a job.
struct JobControl {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> total{0};  // set before the start call
  std::atomic<uint64_t> done{0};
  bool Stopped() const { return stop.load(std::memory_order_relaxed); }
  void Add(uint64_t bytes) { done.fetch_add(bytes, std::memory_order_relaxed); }
};

}  // namespace kvt

#endif  // KVT_ENGINE_PROGRESS_H_
