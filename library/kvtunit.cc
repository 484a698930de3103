// The C boundary: the eight exports of kvtunit.h, defined here once. The
// object is part of the engine that kvttool, kvt and the tests link, and
// the shared library is made of the same object (library/CMakeLists.txt), so
// every caller gets the same behaviour.
//
// Every operation runs the engine on the caller's arguments, turns a null
// string into an empty one, and lets nothing be thrown across.
#include "create.h"
#include "extract.h"
#include "index_reader.h"
#include "kvt_abi.h"
#include "kvt_version.h"

namespace {

// The identity texts, at fixed addresses for the life of the program.
constexpr char kTitle[] = "KVT tool";
constexpr char kVersion[] = KVT_VERSION_TEXT;
constexpr char kAuthor[] = " written by the KVT archiver team";

const char* Text(const char* s) { return s ? s : ""; }

template <typename Body>
int32_t Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return KVT_ERR_INTERNAL;
  }
}

// A null callback is no callback.
kvt::ProgressFn Progress(TProgressCallback callback) {
  return callback ? kvt::ProgressFn(callback) : kvt::ProgressFn();
}

}  // namespace

extern "C" {

KVT_API int32_t KVT_CALL ParseKVTArchive(const char* FileName, TArchiveHeader* Header,
                                         TArchiveEntry* Entries, TEntryOffsets* Offsets) {
  // A missing record is refused before anything is cleared: the records
  // that were passed stay as the caller left them.
  if (!Header || !Entries || !Offsets) return KVT_ERR_NULL_RECORD;
  // Only the entries read are written: a table of FileCount entries suffices.
  return Guarded([&] { return kvt::ParseArchive(Text(FileName), Header, Entries, Offsets, nullptr); });
}

KVT_API int32_t KVT_CALL ListKVT(const char* FileName, TListCallback Callback) {
  return Guarded([&] {
    return kvt::ListArchive(Text(FileName), Callback ? kvt::ListFn(Callback) : kvt::ListFn(), nullptr);
  });
}

KVT_API int32_t KVT_CALL ExtractKVT(const char* ArchiveName, const char* TargetDir,
                                    TProgressCallback Callback) {
  return Guarded([&] {
    return kvt::ExtractArchive(Text(ArchiveName), Text(TargetDir), Progress(Callback), nullptr);
  });
}

KVT_API int32_t KVT_CALL CreateKVT(const char* ArchiveName, const char* FileSpec,
                                   TProgressCallback Callback) {
  return Guarded([&] {
    return kvt::CreateArchive(Text(ArchiveName), Text(FileSpec), Progress(Callback), nullptr);
  });
}

KVT_API int32_t KVT_CALL DLLVersion(void) { return KVT_LIBRARY_VERSION_MAJOR; }
KVT_API const char* KVT_CALL KVTTitle(void) { return kTitle; }
KVT_API const char* KVT_CALL KVTVersion(void) { return kVersion; }
KVT_API const char* KVT_CALL KVTAuthor(void) { return kAuthor; }

}  // extern "C"
