// The progress protocol shared by extraction and creation.
#ifndef KVT_ENGINE_PROGRESS_H_
#define KVT_ENGINE_PROGRESS_H_

#include <cstdint>
#include <functional>

#include "kvt_abi.h"

namespace kvt {

// Path, Header, Index, Size, Written; the result is not used.
using ProgressFn = std::function<int32_t(const char* path, const TArchiveHeader* header,
                                         int32_t index, int32_t size, int32_t written)>;

}  // namespace kvt

#endif  // KVT_ENGINE_PROGRESS_H_
