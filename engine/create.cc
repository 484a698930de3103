#include "create.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file_list.h"
#include "platform/file_system.h"
#include "records.h"
#include "search.h"

namespace kvt {
namespace {

// Bytes copied between two rounds of data calls when a callback listens.
constexpr uint64_t kProgressChunk = 1 << 20;
constexpr uint64_t kBlock = 1024;

int32_t Fail(Report* report, ProblemKind kind, int32_t code, const std::string& path, int error) {
  if (report) report->failure = Problem{kind, 0, path, 0, 0, error};
  return code;
}

// Moves length bytes from `from` down to `to` (to < from) inside one file.
int MoveDown(platform::File& file, uint64_t from, uint64_t to, uint64_t length) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(length, 256 * 1024)));
  for (uint64_t done = 0; done < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, buffer.size()));
    platform::IoResult got = file.ReadAt(buffer.data(), want, from + done);
    if (got.bytes < want) return got.error ? got.error : EIO;
    platform::IoResult put = file.WriteAllAt(buffer.data(), want, to + done);
    if (put.error) return put.error;
    done += want;
  }
  return 0;
}

}  // namespace

int32_t CreateArchive(const char* archive_name, const char* file_spec, const ProgressFn& progress,
                      Report* report) {
  const PathRules& rules = NativeRules();
  std::string spec = file_spec;
  std::string base_dir = DirectoryPart(spec, rules);
  if (base_dir.empty()) base_dir = platform::CurrentDirectory();

  // An existing archive inside the walked tree is left out of its own list.
  platform::FileId self = archive_name[0] ? platform::Identify(archive_name) : platform::FileId{};
  FileList list(base_dir, spec, self, rules);
  SearchRecursive(
      base_dir, [&list](const std::string& path, const TSearchRec& entry) {
        return list.AddFoundFile(path, entry);
      },
      rules);

  if (list.breach_code() != 0) {
    if (report) report->failure = list.breach();
    return list.breach_code();
  }
  const std::vector<FoundFile>& found = list.files();
  if (found.empty()) return 0;
  if (!archive_name[0]) return Fail(report, ProblemKind::kArchiveNameEmpty, KVT_ERR_CREATE, "", 0);

  const uint32_t announced = static_cast<uint32_t>(found.size());
  TArchiveHeader header{announced, KVT_COMPRESSION_STORED, DataStartFor(announced), 0};
  platform::ReplacementFile out;
  if (int error = out.Create(archive_name))
    return Fail(report, ProblemKind::kArchiveCreate, KVT_ERR_CREATE, archive_name, error);
  platform::File& file = out.file();

  if (progress) progress(archive_name, &header, -1, -1, KVT_PROGRESS_START);

  // The data go first; the header and the table follow once the bytes are
  // known, so they describe exactly what was stored.
  if (int error = file.Seek(header.DataStart))
    return Fail(report, ProblemKind::kArchiveCreate, KVT_ERR_CREATE, archive_name, error);
  std::vector<TArchiveEntry> table;
  table.reserve(found.size());
  uint64_t data_bytes = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    const FoundFile& source = found[i];
    const int32_t number = static_cast<int32_t>(i + 1);
    int error = 0;
    platform::File in = platform::OpenSource(source.path, &error);
    if (!in.is_open()) {
      if (report) report->problems.push_back({ProblemKind::kSourceOpenFailed, number, source.path, 0, 0, error});
      continue;
    }
    uint64_t size_now = 0;
    bool regular = false;
    error = in.Stat(&size_now, &regular);
    if (error || !regular) {
      if (report) report->problems.push_back({ProblemKind::kSourceNotRegular, number, source.path, 0, 0, error});
      continue;
    }
    const int32_t size = static_cast<int32_t>(source.entry.FileSize);
    if (progress) progress(source.path.c_str(), &header, number, size, KVT_PROGRESS_MEMBER);

    // Room left before the archive would reach 2^31 bytes; one byte more is
    // asked for, to see a file that grew past it.
    const uint64_t room = kSizeLimit - 1 - sizeof kTrailer - (header.DataStart + data_bytes);
    uint64_t copied = 0;
    for (;;) {
      uint64_t want = progress ? kProgressChunk : room + 1 - copied;
      want = std::min(want, room + 1 - copied);
      platform::IoResult r = platform::CopyStream(in, file, want);
      if (progress) {
        for (uint64_t block = 0; block < r.bytes; block += kBlock)
          progress(source.path.c_str(), &header, number, size,
                   static_cast<int32_t>(std::min(kBlock, r.bytes - block)));
      }
      copied += r.bytes;
      if (r.error) return Fail(report, ProblemKind::kArchiveCreate, KVT_ERR_CREATE, archive_name, r.error);
      if (copied > room) {
        if (report) report->failure = Problem{ProblemKind::kArchiveTooLarge, number, source.path, 0, copied, 0};
        return KVT_ERR_TOO_LARGE;
      }
      if (r.bytes < want) break;  // the end of the file
    }
    if (copied != source.entry.FileSize && report)
      report->problems.push_back({ProblemKind::kSourceChanged, number, source.path,
                                  source.entry.FileSize, copied, 0});
    TArchiveEntry entry = source.entry;
    entry.FileSize = static_cast<uint32_t>(copied);
    entry.FileNumber = static_cast<uint32_t>(table.size() + 1);
    table.push_back(entry);
    data_bytes += copied;
  }

  const uint32_t stored = static_cast<uint32_t>(table.size());
  if (stored > 0) {
    const uint32_t data_start = DataStartFor(stored);
    if (data_start != header.DataStart) {
      if (int error = MoveDown(file, header.DataStart, data_start, data_bytes))
        return Fail(report, ProblemKind::kArchiveCreate, KVT_ERR_CREATE, archive_name, error);
    }
    header = TArchiveHeader{stored, KVT_COMPRESSION_STORED, data_start, 0};
    const uint64_t end = data_start + data_bytes;
    platform::IoResult w = file.WriteAllAt(&header, sizeof header, 0);
    if (!w.error) w = file.WriteAllAt(table.data(), table.size() * sizeof(TArchiveEntry), kHeaderSize);
    if (!w.error) w = file.WriteAllAt(kTrailer, sizeof kTrailer, end);
    if (!w.error) w.error = file.Resize(end + sizeof kTrailer);
    if (!w.error) w.error = out.Commit();
    if (w.error) return Fail(report, ProblemKind::kArchiveCreate, KVT_ERR_CREATE, archive_name, w.error);
  }
  // With nothing stored no archive is written: a table of no entries would
  // not read back as an archive.
  if (report) report->header = header;
  if (progress) progress(archive_name, &header, -2, -2, KVT_PROGRESS_END);
  return static_cast<int32_t>(stored);
}

}  // namespace kvt
