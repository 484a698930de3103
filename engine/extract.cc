#include "extract.h"

#include <string>
#include <unordered_set>

#include "index_reader.h"
#include "platform/file_system.h"
#include "records.h"

namespace kvt {

bool IsSafeMember(std::string_view file_name, std::string_view destination,
                  const PathRules& rules) {
  if (file_name.empty() || file_name == "." || file_name == "..") return false;
  if (file_name.find('/') != std::string_view::npos) return false;
  if (rules.drive_letters && file_name.find_first_of("\\:") != std::string_view::npos) return false;
  if (rules.drive_letters && destination.find(':') != std::string_view::npos) return false;
  // No ".." component, whichever separator stands around it.
  size_t begin = 0;
  while (begin <= destination.size()) {
    size_t end = destination.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = destination.size();
    if (destination.substr(begin, end - begin) == "..") return false;
    begin = end + 1;
  }
  return true;
}

namespace {

// One extraction: the index read, the archive open for its data.
class Extraction {
 public:
  Extraction(const ArchiveIndex& index, platform::File& archive, const std::string& target,
             const ProgressFn& progress, Report* report)
      : index_(index),
        archive_(archive),
        rules_(NativeRules()),
        base_(AddTrailingSeparator(target, rules_)),
        progress_(progress),
        report_(report) {}

  // Writes member i (0-based); true when it was written (and counted).
  bool ExtractMember(int32_t i);

 private:
  // The member's directory below the target, made if missing; false with a
  // problem noted when it cannot be used.
  bool PrepareDirectory(const std::string& relative, int32_t number, std::string* dir);
  void Note(ProblemKind kind, int32_t number, std::string path, uint64_t expected = 0,
            uint64_t actual = 0, int error = 0) {
    if (report_) report_->problems.push_back({kind, number, std::move(path), expected, actual, error});
  }

  const ArchiveIndex& index_;
  platform::File& archive_;
  const PathRules& rules_;
  const std::string base_;
  const ProgressFn& progress_;
  Report* report_;
  std::unordered_set<std::string> known_dirs_;  // below the target, checked or made
};

bool Extraction::PrepareDirectory(const std::string& relative, int32_t number, std::string* dir) {
  *dir = base_ + relative;
  if (known_dirs_.count(relative)) return true;
  // Every directory on the way below the target must be a real one: a
  // symbolic link there could lead the member anywhere.
  for (size_t end = 0; end != std::string::npos && end < relative.size();) {
    end = relative.find(rules_.separator, end + 1);
    std::string prefix = relative.substr(0, end);
    if (prefix.empty() || known_dirs_.count(prefix)) continue;
    platform::PathKind kind = platform::Probe(base_ + prefix);
    if (kind == platform::PathKind::kLink) {
      Note(ProblemKind::kLinkInPath, number, base_ + prefix);
      return false;
    }
    if (kind != platform::PathKind::kDirectory) break;  // made below, or refused there
    known_dirs_.insert(prefix);
  }
  if (!platform::DirectoryExists(*dir)) {
    // Only the last component is made; a missing parent skips the member.
    int made = platform::MakeDirectory(*dir);
    if (!platform::DirectoryExists(*dir)) {
      Note(ProblemKind::kDirectoryFailed, number, *dir, 0, 0, made);
      return false;
    }
  }
  known_dirs_.insert(relative);
  return true;
}

bool Extraction::ExtractMember(int32_t i) {
  const TArchiveEntry& entry = index_.entries[i];
  const int32_t number = i + 1;
  std::string_view name = FieldText(entry.FileName);
  std::string_view destination = FieldText(entry.Destination);
  if (!IsSafeMember(name, destination, rules_)) {
    // Shown as stored: the directory, then the name.
    std::string shown;
    if (destination != "\\") {
      shown = destination;
      if (!shown.empty() && shown.back() != '/' && shown.back() != '\\') shown += '/';
    }
    shown += name;
    Note(ProblemKind::kUnsafeMember, number, shown);
    return false;
  }
  if (entry.FileSize >= kSizeLimit) {
    // Beyond the format: its size and byte counts would not fit the callbacks.
    Note(ProblemKind::kMemberTooLarge, number, std::string(name), entry.FileSize);
    return false;
  }
  std::string relative = ToNativeSeparators(destination, rules_);
  if (!relative.empty() && (relative[0] == '/' || relative[0] == '\\')) relative.erase(0, 1);
  std::string dir;
  if (!PrepareDirectory(relative, number, &dir)) return false;

  std::string out_path = AddTrailingSeparator(dir, rules_);
  out_path += name;
  // A new file is written in place. A file already there is replaced only
  // once its new content is written, so a failing write never destroys it;
  // a link there is replaced, never written through.
  int error = 0;
  platform::File created = platform::CreateNew(out_path, &error);
  platform::ReplacementFile replacement;
  if (!created.is_open()) {
    if (error == platform::kErrorExists) error = replacement.Create(out_path);
    if (error) {
      Note(ProblemKind::kOutputFailed, number, out_path, 0, 0, error);
      return false;
    }
  }
  platform::File& out = created.is_open() ? created : replacement.file();

  const int32_t size = static_cast<int32_t>(entry.FileSize);
  if (progress_) progress_(out_path.c_str(), &index_.header, number, size, KVT_PROGRESS_MEMBER);
  // One streaming copy per member, in bounded memory whatever its size.
  platform::IoResult copied =
      platform::CopyAt(archive_, index_.offsets[i].StartOffset, out, entry.FileSize);
  // A file that was there gives way only to a complete member.
  const bool complete = !copied.error && copied.bytes == entry.FileSize;
  if (!created.is_open() && complete) copied.error = replacement.Commit();
  if (progress_)
    progress_(out_path.c_str(), &index_.header, number, size, static_cast<int32_t>(copied.bytes));
  if (!created.is_open() && (copied.error || !complete))
    Note(ProblemKind::kExistingKept, number, out_path, entry.FileSize, copied.bytes, copied.error);
  else if (copied.bytes < entry.FileSize)
    Note(ProblemKind::kMemberShort, number, out_path, entry.FileSize, copied.bytes, copied.error);
  return true;
}

}  // namespace

int32_t ExtractArchive(const char* archive_name, const char* target_dir, const ProgressFn& progress,
                       Report* report) {
  auto index = NewIndex();
  Problem* failure = report ? &report->failure : nullptr;
  int32_t count = ParseArchive(archive_name, &index->header, index->entries, index->offsets,
                               /*clear_entries=*/true, failure);
  if (report) report->header = index->header;
  if (count < 0) return count;

  std::string target = target_dir;
  if (target.empty()) target = platform::CurrentDirectory();

  int error = 0;
  platform::File archive = platform::OpenRead(archive_name, &error);
  if (!archive.is_open()) {
    if (failure) *failure = Problem{ProblemKind::kArchiveReopen, 0, archive_name, 0, 0, error};
    return KVT_ERR_REOPEN;
  }
  if (progress) progress(archive_name, &index->header, -1, -1, KVT_PROGRESS_START);

  Extraction extraction(*index, archive, target, progress, report);
  int32_t written = 0;
  for (int32_t i = 0; i < count; ++i) written += extraction.ExtractMember(i) ? 1 : 0;

  archive = platform::File();
  if (progress) progress(archive_name, &index->header, -2, -2, KVT_PROGRESS_END);
  return written;
}

}  // namespace kvt
