#include "create.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_list.h"
#include "platform/file_system.h"
#include "platform/tree_reader.h"
#include "records.h"
#include "search.h"

namespace kvt {
namespace {

// Bytes copied between two rounds of data calls when a callback listens.
constexpr uint64_t kProgressChunk = 8 << 20;
constexpr uint64_t kBlock = 1024;
// Files below this size are gathered in the write buffer; larger ones are
// copied file to file (by the kernel, where the system can).
constexpr uint64_t kSmallFile = 64 * 1024;
constexpr size_t kWriteBuffer = 256 * 1024;

// Appends to the archive through a bounded buffer, so that many small files
// cost few writes.
class BufferedAppender {
 public:
  explicit BufferedAppender(platform::File& file)
      : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kWriteBuffer)) {}

  // Room for n bytes (n <= kWriteBuffer) at the end of the buffer.
  platform::Error Reserve(size_t n, char** at) {
    if (used_ + n > kWriteBuffer) {
      if (platform::Error error = Flush()) return error;
    }
    *at = buffer_.get() + used_;
    return {};
  }
  void Commit(size_t n) { used_ += n; }

  platform::Error Flush() {
    platform::IoResult w = file_.WriteAll(buffer_.get(), used_);
    used_ = 0;
    return w.error;
  }

 private:
  platform::File& file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// Moves length bytes from `from` down to `to` (to < from) inside one file.
platform::Error MoveDown(platform::File& file, uint64_t from, uint64_t to, uint64_t length) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(length, 256 * 1024)));
  for (uint64_t done = 0; done < length;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, buffer.size()));
    platform::IoResult got = file.ReadAt(buffer.data(), want, from + done);
    if (got.error) return got.error;
    if (got.bytes < want) return platform::kErrorUnexpectedEnd;  // the file ended under us
    platform::IoResult put = file.WriteAllAt(buffer.data(), want, to + done);
    if (put.error) return put.error;
    done += want;
  }
  return {};
}

// A creation refused before any file is copied.
int32_t Refuse(const Problem& problem, Report* report) {
  if (report) report->failure = problem;
  return ResultCode(problem.kind, Operation::kCreation);
}

// One creation: the files found, copied into a new archive.
class Creation {
 public:
  // root: the walk's root, from whose handle every source is opened.
  // spec and fitting: the filespec and the number of files that fit it, to
  // tell why an archive that would grow too large is refused.
  // exclude: the archive being replaced, never a member.
  Creation(platform::FileSystem& fs, const char* archive_name, const platform::Directory& root,
           const ProgressFn& progress, Report* report, JobControl* control, Unfit unfit, std::string spec,
           int32_t fitting, platform::FileId exclude)
      : fs_(fs), archive_name_(archive_name), root_(root), progress_(progress), report_(report),
        control_(control), unfit_(unfit), spec_(std::move(spec)), fitting_(fitting),
        exclude_(exclude), copier_(fs) {}

  int32_t Run(const std::vector<FoundFile>& found);

 private:
  // Copies one file; 0, or a negative result that ends the creation.
  int32_t CopyFile(const FoundFile& source, int32_t number);
  // Opens a source from the directory the walk found it in, reached again
  // from the root's handle without passing through a link.
  platform::File OpenSource(const FoundFile& source, platform::Error* error);
  // Data calls for `bytes` just copied of a file, one per block of 1024.
  void ReportBlocks(const FoundFile& source, int32_t number, uint64_t bytes);
  // The archive would reach 2^31 bytes with this file: no archive.
  int32_t TooLarge(const FoundFile& source, int32_t number, uint64_t size) {
    if (report_)
      report_->failure = Problem{ProblemKind::kArchiveTooLarge, number, source.path, 0,
                                 header_.DataStart + data_bytes_ + size, {}, spec_, fitting_};
    return ResultCode(ProblemKind::kArchiveTooLarge, Operation::kCreation);
  }
  int32_t Fail(ProblemKind kind, const std::string& path, platform::Error error, int32_t number = 0,
               uint64_t size = 0) {
    if (report_) report_->failure = Problem{kind, number, path, 0, size, error};
    return ResultCode(kind, Operation::kCreation);
  }
  void Note(ProblemKind kind, int32_t number, const std::string& path, uint64_t expected = 0,
            uint64_t actual = 0, platform::Error error = {}) {
    if (report_) report_->problems.push_back({kind, number, path, expected, actual, error});
  }

  platform::FileSystem& fs_;
  const char* archive_name_;
  const platform::Directory& root_;
  // The directory of the file before: files of one directory mostly follow
  // one another in the list.
  std::string current_walked_;
  platform::Directory current_dir_;
  const platform::Directory* current_ = nullptr;
  const ProgressFn& progress_;
  Report* report_;
  JobControl* control_;
  Unfit unfit_;
  std::string spec_;
  int32_t fitting_;
  platform::FileId exclude_;
  TArchiveHeader header_{};
  std::unique_ptr<platform::Replacement> out_;
  std::unique_ptr<BufferedAppender> appender_;
  platform::Copier copier_;
  std::vector<TArchiveEntry> table_;
  uint64_t data_bytes_ = 0;
};

platform::File Creation::OpenSource(const FoundFile& source, platform::Error* error) {
  if (!current_ || source.walked_dir != current_walked_) {
    current_ = nullptr;
    if (source.walked_dir.empty()) {
      current_ = &root_;
    } else {
      current_dir_ = root_.OpenChild(source.walked_dir, error);
      if (!current_dir_.is_open()) return platform::File();
      current_ = &current_dir_;
    }
    current_walked_ = source.walked_dir;
  }
  // A file the walk saw as a file is never opened through a link put in its
  // place since; a link the walk saw leads to the file it names.
  return current_->OpenForReading(FieldText(source.entry.FileName), source.link, error);
}

void Creation::ReportBlocks(const FoundFile& source, int32_t number, uint64_t bytes) {
  const int32_t size = static_cast<int32_t>(source.entry.FileSize);
  for (uint64_t block = 0; block < bytes; block += kBlock)
    progress_(source.path.c_str(), &header_, number, size,
              static_cast<int32_t>(std::min(kBlock, bytes - block)));
}

int32_t Creation::CopyFile(const FoundFile& source, int32_t number) {
  platform::Error error;
  platform::File in = OpenSource(source, &error);
  platform::FileStatus status;
  if (in.is_open()) error = in.Status(&status);
  if (!in.is_open() || error) {
    Note(ProblemKind::kSourceOpenFailed, number, source.path, 0, 0, error);
    return 0;
  }
  // What is copied is what the handle shows: a regular file, at most as
  // many bytes as it held when it was opened.
  if (!status.regular) {
    Note(ProblemKind::kSourceNotRegular, number, source.path);
    return 0;
  }
  // The archive being replaced is never its own member, whatever identity
  // the listing gave it (some file systems list other inode numbers).
  if (status.id == exclude_) return 0;
  const uint64_t size = status.size;
  if (size >= kSizeLimit) {
    if (unfit_ == Unfit::kRefuse) return Fail(ProblemKind::kFileTooLarge, source.path, {}, number, size);
    Note(ProblemKind::kFileTooLarge, number, source.path, 0, size);
    return 0;
  }
  // Room left before the archive would reach 2^31 bytes.
  const uint64_t room = kSizeLimit - 1 - sizeof kTrailer - (header_.DataStart + data_bytes_);
  if (size > room) return TooLarge(source, number, size);
  // The size the walk found, where it asked; else the one just seen.
  const uint64_t expected = source.size_known ? source.entry.FileSize : size;

  // The first read comes before the file is announced: a file that opens but
  // cannot be read is left out like one that cannot be opened. It asks for
  // one byte more than the size (up to the size of a small file): a short
  // read is the end, a full one a file that grew.
  const uint64_t first = std::min(size + 1, kSmallFile);
  char* at = nullptr;
  if ((error = appender_->Reserve(first, &at)))
    return Fail(ProblemKind::kArchiveCreate, archive_name_, error);
  platform::IoResult r = in.ReadSome(at, first);
  while (!r.error && r.bytes > 0 && r.bytes < std::min(size, first)) {
    // A read cut short before the size: read on to the end. One that
    // stops at the size is the end of a regular file.
    platform::IoResult more = in.ReadSome(at + r.bytes, first - r.bytes);
    r.error = more.error;
    if (more.bytes == 0) break;
    r.bytes += more.bytes;
  }
  if (r.error && r.bytes == 0) {
    Note(ProblemKind::kSourceReadFailed, number, source.path, expected, 0, r.error);
    return 0;
  }
  if (progress_)
    progress_(source.path.c_str(), &header_, number, static_cast<int32_t>(expected),
              KVT_PROGRESS_MEMBER);
  bool grew = r.bytes > size;
  uint64_t copied = std::min<uint64_t>(r.bytes, size);
  appender_->Commit(copied);
  if (control_) control_->Add(copied);
  if (progress_) ReportBlocks(source, number, copied);

  if (!r.error && !grew && r.bytes == first && copied < size) {
    // A large file: copied file to file, up to the size seen at the open.
    if ((error = appender_->Flush()))
      return Fail(ProblemKind::kArchiveCreate, archive_name_, error);
    while (copied < size) {
      if (control_ && control_->Stopped())
        return Fail(ProblemKind::kStopped, archive_name_, {});
      uint64_t want = size - copied;
      if (progress_ || control_) want = std::min(want, kProgressChunk);
      platform::IoResult part = copier_.CopyStream(in, out_->file(), want);
      if (progress_) ReportBlocks(source, number, part.bytes);
      if (control_) control_->Add(part.bytes);
      copied += part.bytes;
      if (part.error && part.reading) {
        // The source failed: what was read of it is stored, and named.
        r.error = part.error;
        break;
      }
      if (part.error)
        return Fail(ProblemKind::kArchiveCreate, archive_name_, part.error);
      if (part.bytes < want) break;  // the file ended sooner: it shrank
    }
    // A file that grew while it was copied keeps the size it had.
    platform::FileStatus now;
    grew = copied == size && !in.Status(&now) && now.size > size;
  }
  if (r.error)
    Note(ProblemKind::kSourceReadFailed, number, source.path, expected, copied, r.error);
  else if (grew)
    Note(ProblemKind::kSourceGrew, number, source.path, expected, copied);
  else if (copied != expected)
    Note(ProblemKind::kSourceChanged, number, source.path, expected, copied);

  TArchiveEntry entry = source.entry;
  entry.FileSize = static_cast<uint32_t>(copied);
  entry.FileNumber = static_cast<uint32_t>(table_.size() + 1);
  table_.push_back(entry);
  data_bytes_ += copied;
  return 0;
}

int32_t Creation::Run(const std::vector<FoundFile>& found) {
  const uint32_t announced = static_cast<uint32_t>(found.size());
  header_ = TArchiveHeader{announced, KVT_COMPRESSION_STORED, DataStartFor(announced), 0};
  platform::Error error;
  out_ = fs_.ReplaceArchive(archive_name_, &error);
  if (!out_) return Fail(ProblemKind::kArchiveCreate, archive_name_, error);
  if (control_) {
    uint64_t total = 0;
    for (const FoundFile& f : found) total += f.entry.FileSize;
    control_->total = total;
  }
  platform::File& file = out_->file();
  appender_ = std::make_unique<BufferedAppender>(file);

  if (progress_) progress_(archive_name_, &header_, -1, -1, KVT_PROGRESS_START);

  // The data go first; the header and the table follow once the bytes are
  // known, so they describe exactly what was stored.
  if ((error = file.Seek(header_.DataStart)))
    return Fail(ProblemKind::kArchiveCreate, archive_name_, error);
  table_.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    if (control_ && control_->Stopped())
      return Fail(ProblemKind::kStopped, archive_name_, {});
    // Numbered as stored: after a file left out, the next takes its place.
    if (int32_t failed = CopyFile(found[i], static_cast<int32_t>(table_.size() + 1))) return failed;
  }
  if ((error = appender_->Flush()))
    return Fail(ProblemKind::kArchiveCreate, archive_name_, error);

  const uint32_t stored = static_cast<uint32_t>(table_.size());
  if (stored > 0) {
    const uint32_t data_start = DataStartFor(stored);
    if (data_start != header_.DataStart) {
      // Files were left out: the data move down to follow the shorter table.
      if ((error = MoveDown(file, header_.DataStart, data_start, data_bytes_)))
        return Fail(ProblemKind::kArchiveCreate, archive_name_, error);
    }
    header_ = TArchiveHeader{stored, KVT_COMPRESSION_STORED, data_start, 0};
    const uint64_t end = data_start + data_bytes_;
    platform::IoResult w = file.WriteAllAt(&header_, sizeof header_, 0);
    if (!w.error) w = file.WriteAllAt(table_.data(), table_.size() * sizeof(TArchiveEntry), kHeaderSize);
    if (!w.error) w = file.WriteAllAt(kTrailer, sizeof kTrailer, end);
    if (!w.error) w.error = file.Resize(end + sizeof kTrailer);
    if (!w.error) w.error = out_->Commit(/*durable=*/true);
    if (w.error) return Fail(ProblemKind::kArchiveCreate, archive_name_, w.error);
  }
  // With nothing stored no archive is written: a table of no entries would
  // not read back as an archive.
  if (report_) report_->header = header_;
  if (progress_) progress_(archive_name_, &header_, -2, -2, KVT_PROGRESS_END);
  return static_cast<int32_t>(stored);
}

}  // namespace

int32_t CreateArchive(const char* archive_name, const char* file_spec, const ProgressFn& progress,
                      Report* report, JobControl* control, Unfit unfit, platform::FileSystem& fs) {
  // Every archive made can be read by the name it was made with: reading
  // trims blanks and control characters from both ends of a name.
  const std::string_view name = archive_name;
  if (!name.empty() && TrimControl(name).size() != name.size())
    return Refuse({ProblemKind::kArchiveNameUntrimmed, 0, archive_name}, report);

  const PathRules& rules = NativeRules();
  std::string spec = file_spec;
  std::string base_dir = DirectoryPart(spec, rules);
  if (base_dir.empty()) base_dir = fs.CurrentDirectory();

  // An existing archive inside the walked tree is left out of its own list.
  platform::FileId self = archive_name[0] ? fs.Identify(archive_name) : platform::FileId{};
  FileList list(base_dir, spec, self, rules, unfit, fs);
  // The root is opened once: the walk lists the tree from its handle and the
  // copy opens every source from it again.
  const std::string root_path(TrimTrailingSeparators(base_dir, rules));
  platform::Error error;
  platform::Directory root = fs.OpenDirectory(DirectoryPrefix(base_dir, rules), &error);
  if (root.is_open()) {
    // Sizes are asked during the walk where the whole creation may be
    // refused for them, or a job's total is shown from the start; else
    // each file's size is taken when it is opened, and the walk needs no
    // call per file. The reader's handles go with it, before the copy.
    platform::TreeReader reader(fs, &root, /*sizes=*/unfit == Unfit::kRefuse || control);
    SearchRecursive(
        base_dir,
        [&list](const std::string& path, const TSearchRec& entry) { return list.AddFoundFile(path, entry); },
        rules, std::ref(reader),
        [&list](const std::string& directory, platform::Error problem) { list.AddUnreadable(directory, problem); });
  } else {
    list.AddUnreadable(root_path, error);
  }

  if (list.breach().kind != ProblemKind::kNone) return Refuse(list.breach(), report);
  if (report) report->problems = list.left_out();
  int32_t result = 0;
  if (!list.files().empty()) {
    if (!archive_name[0]) return Refuse({ProblemKind::kArchiveNameEmpty, 0, ""}, report);
    result = Creation(fs, archive_name, root, progress, report, control, unfit, spec, list.fitting(), self)
                 .Run(list.files());
  }
  // What was left out or stored otherwise, in the order of the paths,
  // whether the walk or the copy found it.
  if (report)
    std::stable_sort(report->problems.begin(), report->problems.end(),
                     [](const Problem& a, const Problem& b) { return a.path < b.path; });
  return result;
}

}  // namespace kvt
