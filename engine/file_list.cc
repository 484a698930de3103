#include "file_list.h"

#include <cstring>

#include "ascii.h"
#include "records.h"

namespace kvt {
namespace {

// The base directory as the walk's paths begin with it: a doubled separator
// at its end ("dir//*") is taken as one, a root keeps its separator.
std::string WalkedBase(std::string base, const PathRules& rules) {
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\') &&
         !(rules.drive_letters && base[base.size() - 2] == ':'))
    base.pop_back();
  return base;
}

// The prefix of every path the walk builds below base: the base without its
// trailing separators, then one separator.
std::string WalkPrefix(std::string base, const PathRules& rules) {
  while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  return base + rules.separator;
}

}  // namespace

FileList::FileList(std::string base_dir, std::string spec, platform::FileId exclude,
                   const PathRules& rules)
    : base_dir_(WalkedBase(std::move(base_dir), rules)),
      base_upper_(UpperAscii(base_dir_)),
      walk_prefix_(WalkPrefix(base_dir_, rules)),
      spec_(std::move(spec)),
      spec_name_(FileNamePart(spec_, rules)),
      spec_has_wildcards_(HasWildcards(spec_)),
      exclude_(exclude),
      rules_(rules),
      archive_size_(kHeaderSize + sizeof kTrailer) {}

void FileList::Breach(ProblemKind kind, const std::string& path, uint64_t size) {
  // The first file that does not fit is the one named.
  if (breach_.kind != ProblemKind::kNone) return;
  breach_ = Problem{kind, 0, path, 0, size, 0};
}

int32_t FileList::AddFoundFile(const std::string& path, const TSearchRec& entry) {
  std::string name = FileNamePart(path, rules_);
  bool taken = false;
  if (spec_has_wildcards_)
    taken = MatchesWildcard(spec_, name, rules_) || MatchesWildcard(spec_name_, name, rules_);
  if (!taken) taken = CompareFileNames(name, spec_, rules_) == 0;
  if (!taken || (entry.attributes & platform::kAttrDirectory)) return 0;
  // The archive being written is never its own member. Where the directory
  // listing carries no file identity, the file is asked for it.
  if (exclude_.valid && (entry.id.valid ? entry.id == exclude_ : platform::Identify(path) == exclude_))
    return 0;
  if (breach_.kind != ProblemKind::kNone) return 0;

  if (files_.size() == KVT_MAX_ENTRIES) {
    Breach(ProblemKind::kTooManyFiles, path, 0);
    return 0;
  }
  std::string dir = DirectoryPart(path, rules_);
  if (UpperAscii(dir).compare(0, base_upper_.size(), base_upper_) == 0) dir.erase(0, base_dir_.size());
  std::string destination = ToForwardSlashes(dir);
  if (destination.empty()) destination.push_back('\\');

  if (name.size() > kMaxNameLength) {
    Breach(ProblemKind::kNameTooLong, path, 0);
    return 0;
  }
  if (destination.size() > kMaxDestinationLength) {
    Breach(ProblemKind::kDirectoryTooLong, path, 0);
    return 0;
  }
  if (entry.size >= kSizeLimit) {
    Breach(ProblemKind::kFileTooLarge, path, entry.size);
    return 0;
  }
  archive_size_ += kEntrySize + entry.size;
  if (archive_size_ >= kSizeLimit) {
    Breach(ProblemKind::kArchiveTooLarge, path, archive_size_);
    return 0;
  }

  FoundFile found{path, {}, entry.regular, entry.link, {}};
  const size_t name_at = path.size() - name.size();
  if (name_at > walk_prefix_.size() && path.compare(0, walk_prefix_.size(), walk_prefix_) == 0)
    found.walked_dir = path.substr(walk_prefix_.size(), name_at - 1 - walk_prefix_.size());
  std::memcpy(found.entry.FileName, name.data(), name.size());
  std::memcpy(found.entry.Destination, destination.data(), destination.size());
  found.entry.FileSize = static_cast<uint32_t>(entry.size);
  found.entry.FileNumber = static_cast<uint32_t>(files_.size() + 1);
  files_.push_back(std::move(found));
  return 0;
}

}  // namespace kvt
