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
  auto note = [report](Problem problem) {
    if (report) report->problems.push_back(std::move(problem));
  };

  if (progress) progress(archive_name, &index->header, -1, -1, KVT_PROGRESS_START);

  const PathRules& rules = NativeRules();
  const std::string base = AddTrailingSeparator(target, rules);
  std::unordered_set<std::string> known_dirs;  // made or seen during this call
  int32_t written_members = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TArchiveEntry& entry = index->entries[i];
    const int32_t number = i + 1;
    std::string_view name = FieldText(entry.FileName);
    std::string_view destination = FieldText(entry.Destination);
    if (!IsSafeMember(name, destination, rules)) {
      // Shown as stored: the directory, then the name.
      std::string shown;
      if (destination != "\\") {
        shown = destination;
        if (!shown.empty() && shown.back() != '/' && shown.back() != '\\') shown += '/';
      }
      shown += name;
      note({ProblemKind::kUnsafeMember, number, shown, 0, 0, 0});
      continue;
    }
    if (entry.FileSize >= kSizeLimit) {
      // Beyond the format: its size and byte counts would not fit the callbacks.
      note({ProblemKind::kMemberTooLarge, number, std::string(name), entry.FileSize, 0, 0});
      continue;
    }
    std::string dir = ToNativeSeparators(destination, rules);
    if (!dir.empty() && (dir[0] == '/' || dir[0] == '\\')) dir.erase(0, 1);
    dir = base + dir;
    if (!known_dirs.count(dir)) {
      if (!platform::DirectoryExists(dir)) {
        // Only the last component is made; a missing parent skips the member.
        int made = platform::MakeDirectory(dir);
        if (!platform::DirectoryExists(dir)) {
          note({ProblemKind::kDirectoryFailed, number, dir, 0, 0, made});
          continue;
        }
      }
      known_dirs.insert(dir);
    }
    std::string out_path = AddTrailingSeparator(dir, rules);
    out_path += name;
    platform::File out = platform::CreateOutput(out_path, &error);
    if (!out.is_open()) {
      note({ProblemKind::kOutputFailed, number, out_path, 0, 0, error});
      continue;
    }
    const int32_t size = static_cast<int32_t>(entry.FileSize);
    if (progress) progress(out_path.c_str(), &index->header, number, size, KVT_PROGRESS_MEMBER);
    // One streaming copy per member, in bounded memory whatever its size.
    platform::IoResult copied =
        platform::CopyAt(archive, index->offsets[i].StartOffset, out, entry.FileSize);
    if (progress)
      progress(out_path.c_str(), &index->header, number, size, static_cast<int32_t>(copied.bytes));
    if (copied.bytes < entry.FileSize)
      note({ProblemKind::kMemberShort, number, out_path, entry.FileSize, copied.bytes, copied.error});
    ++written_members;
  }
  archive = platform::File();
  if (progress) progress(archive_name, &index->header, -2, -2, KVT_PROGRESS_END);
  return written_members;
}

}  // namespace kvt
