// The C boundary: every operation runs the engine on the caller's arguments,
// turns a null string into an empty one, and lets nothing be thrown across.
// Built into the engine and, with KVTUNIT_SHARED_LIBRARY, into the shared
// library, whose ParseKVTArchive writes only the entries it reads into the
// caller's table, so a caller may pass a table of exactly FileCount entries.
#include "kvt_abi.h"

#include <new>

#include "create.h"
#include "extract.h"
#include "index_reader.h"

namespace {

#ifdef KVTUNIT_SHARED_LIBRARY
constexpr bool kClearEntries = false;
#else
constexpr bool kClearEntries = true;
#endif

const char* Text(const char* s) { return s ? s : ""; }

template <typename Body>
int32_t Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return KVT_ERR_INTERNAL;
  }
}

}  // namespace

extern "C" {

int32_t KVT_CALL ParseKVTArchive(const char* FileName, TArchiveHeader* Header,
                                 TArchiveEntry* Entries, TEntryOffsets* Offsets) {
  return Guarded([&] {
    return kvt::ParseArchive(Text(FileName), Header, Entries, Offsets, kClearEntries, nullptr);
  });
}

int32_t KVT_CALL ListKVT(const char* FileName, TListCallback Callback) {
  return Guarded([&] {
    kvt::ListFn list;
    if (Callback) list = Callback;
    return kvt::ListArchive(Text(FileName), list, nullptr);
  });
}

int32_t KVT_CALL ExtractKVT(const char* ArchiveName, const char* TargetDir,
                            TProgressCallback Callback) {
  return Guarded([&] {
    kvt::ProgressFn progress;
    if (Callback) progress = Callback;
    return kvt::ExtractArchive(Text(ArchiveName), Text(TargetDir), progress, nullptr);
  });
}

int32_t KVT_CALL CreateKVT(const char* ArchiveName, const char* FileSpec,
                           TProgressCallback Callback) {
  return Guarded([&] {
    kvt::ProgressFn progress;
    if (Callback) progress = Callback;
    return kvt::CreateArchive(Text(ArchiveName), Text(FileSpec), progress, nullptr);
  });
}

}  // extern "C"
