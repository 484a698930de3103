#include "file_list.h"

#include <algorithm>
#include <cstring>

#include "ascii.h"
#include "records.h"

namespace kvt {

FileList::FileList(std::string base_dir, std::string spec, platform::FileId exclude,
                   const PathRules& rules, Unfit unfit, platform::FileSystem& fs)
    // The base as the walk's paths begin with it: a doubled separator at
    // its end ("dir//*") is taken as one, a root keeps its separator.
    : base_dir_(TrimTrailingSeparators(base_dir, rules)),
      walk_prefix_(DirectoryPrefix(base_dir_, rules)),
      spec_(std::move(spec)),
      spec_name_(FileNamePart(spec_, rules)),
      spec_has_wildcards_(HasWildcards(spec_)),
      exclude_(exclude),
      fs_(fs),
      rules_(rules),
      unfit_(unfit),
      archive_size_(kHeaderSize + sizeof kTrailer) {}

int32_t FileList::Unfitting(ProblemKind kind, const std::string& path, uint64_t size) {
  if (unfit_ == Unfit::kLeaveOut)
    left_out_.emplace_back(kind, 0, path, 0, size);
  else if (breach_.kind == ProblemKind::kNone)  // the first file that does not fit is named
    breach_ = Problem{kind, 0, path, 0, size};
  return 0;
}

Problem FileList::breach() const {
  Problem p = breach_;
  if (p.kind == ProblemKind::kTooManyFiles || p.kind == ProblemKind::kArchiveTooLarge) {
    p.member = spec_;
    p.members = fitting_;
  }
  return p;
}

void FileList::AddUnreadable(const std::string& directory, platform::Error error) {
  // The base itself, or a directory below it whose files are then missing.
  const bool base = directory.size() < walk_prefix_.size();
  left_out_.emplace_back(base ? ProblemKind::kBaseUnreadable : ProblemKind::kDirectoryUnreadable,
                         0, base ? base_dir_ : directory, 0, 0, error);
}

int32_t FileList::AddFoundFile(const std::string& path, const TSearchRec& entry) {
  if (entry.attributes & platform::kAttrDirectory) {
    // A link to a directory is never entered: what is below it is not
    // archived, and the front ends say so.
    if (entry.link && !entry.enter)
      left_out_.emplace_back(ProblemKind::kDirectoryLinkSkipped, 0, path);
    return 0;
  }
  const size_t delimiter = rules_.LastDelimiter(path);
  const std::string_view name =
      std::string_view(path).substr(delimiter == std::string::npos ? 0 : delimiter + 1);
  bool taken = false;
  if (spec_has_wildcards_)
    taken = MatchesWildcard(spec_, name, rules_) || MatchesWildcard(spec_name_, name, rules_);
  if (!taken) taken = CompareFileNames(std::string(name), spec_, rules_) == 0;
  if (!taken) return 0;
  // A FIFO, socket or device is never opened: left out now, and named.
  if (!entry.regular) {
    left_out_.emplace_back(ProblemKind::kSourceNotRegular, 0, path);
    return 0;
  }
  // The archive being written is never its own member. Where the directory
  // listing carries no file identity, the file is asked for it.
  if (exclude_.valid && (entry.id.valid ? entry.id == exclude_ : fs_.Identify(path) == exclude_))
    return 0;
  if (breach_.kind != ProblemKind::kNone && breach_.kind != ProblemKind::kTooManyFiles) return 0;

  std::string destination = DirectoryPart(path, rules_);
  if (StartsWithIgnoringAsciiCase(destination, base_dir_)) destination.erase(0, base_dir_.size());
  std::replace(destination.begin(), destination.end(), '\\', '/');
  if (destination.empty()) destination.push_back('\\');

  if (name.size() > kMaxNameLength) return Unfitting(ProblemKind::kNameTooLong, path, 0);
  if (destination.size() > kMaxDestinationLength)
    return Unfitting(ProblemKind::kDirectoryTooLong, path, 0);
  if (entry.size_known) {
    if (entry.size >= kSizeLimit) return Unfitting(ProblemKind::kFileTooLarge, path, entry.size);
    archive_size_ += kEntrySize + entry.size;
    if (archive_size_ >= kSizeLimit && breach_.kind == ProblemKind::kNone) {
      // The whole creation is refused, whatever the mode.
      breach_ = Problem{ProblemKind::kArchiveTooLarge, 0, path, 0, archive_size_};
      return 0;
    }
  }
  // Beyond what an archive holds the files are only counted, to be told.
  if (++fitting_ > static_cast<int32_t>(KVT_MAX_ENTRIES)) {
    if (breach_.kind == ProblemKind::kNone) breach_ = Problem{ProblemKind::kTooManyFiles, 0, path};
    return 0;
  }
  if (breach_.kind != ProblemKind::kNone) return 0;

  FoundFile found;
  found.path = path;
  found.link = entry.link;
  found.size_known = entry.size_known;
  const size_t name_at = path.size() - name.size();
  if (name_at > walk_prefix_.size() && path.compare(0, walk_prefix_.size(), walk_prefix_) == 0)
    found.walked_dir = path.substr(walk_prefix_.size(), name_at - 1 - walk_prefix_.size());
  std::memcpy(found.entry.FileName, name.data(), name.size());
  std::memcpy(found.entry.Destination, destination.data(), destination.size());
  found.entry.FileSize = static_cast<uint32_t>(entry.size_known ? entry.size : 0);
  found.entry.FileNumber = static_cast<uint32_t>(files_.size() + 1);
  files_.push_back(std::move(found));
  return 0;
}

}  // namespace kvt
