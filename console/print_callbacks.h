// The callbacks that print the engine's listing and progress.
#ifndef KVT_CONSOLE_PRINT_CALLBACKS_H_
#define KVT_CONSOLE_PRINT_CALLBACKS_H_

#include <cstdint>

#include "kvt_abi.h"

namespace kvttool {

// Prints the header block when Item is null and one block per item otherwise. Returns -1 when both
// are null, else 0.
int32_t KVT_CALL PrintListing(const TArchiveHeader* Header, const TListItem* Item);
// Prints the start lines and one line per member; returns 0.
int32_t KVT_CALL PrintExtractProgress(const char* Path, const TArchiveHeader* Header, int32_t Index,
                                      int32_t Size, int32_t Written);
// The same for creation.
int32_t KVT_CALL PrintCreateProgress(const char* Path, const TArchiveHeader* Header, int32_t Index,
                                     int32_t Size, int32_t Written);

}  // namespace kvttool

#endif  // KVT_CONSOLE_PRINT_CALLBACKS_H_
