// The files that a creation takes: the filter of the walk and the entries it
// records, with the format's limits checked as the files are found.
#ifndef KVT_ENGINE_FILE_LIST_H_
#define KVT_ENGINE_FILE_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kvt_abi.h"
#include "path_rules.h"
#include "report.h"
#include "search.h"

namespace kvt {

struct FoundFile {
  std::string path;      // full path, as the walk built it
  TArchiveEntry entry{};  // name, size, relative directory, number
  bool link = false;     // a symbolic link to a file: its copy reads the target
  bool size_known = true;  // false: the walk did not ask (entry.FileSize is 0)
  // The file's directory below the walk's root, in native separators; empty
  // for the root itself. The copy reaches it from the root's handle.
  std::string walked_dir;
};

// What a creation does with a file that the format cannot hold (a name
// over 29 characters, a directory over 14, a size of 2 GiB or more): refuse
// the whole creation (the C functions, whose callers could not learn what
// was left out), or leave the file out and name it (the front ends).
enum class Unfit { kRefuse, kLeaveOut };

class FileList {
 public:
  // base_dir: the filespec's directory (or the current one); spec: the
  // whole filespec; exclude: a file never taken (the archive itself), its
  // identity asked of fs where the walk did not give one.
  FileList(std::string base_dir, std::string spec, platform::FileId exclude,
           const PathRules& rules = NativeRules(), Unfit unfit = Unfit::kRefuse,
           platform::FileSystem& fs = platform::FileSystem::System());

  // The found-callback of the walk; always 0, so the walk never stops.
  int32_t AddFoundFile(const std::string& path, const TSearchRec& entry);
  // The walk's problem-callback: a directory that could not be read.
  void AddUnreadable(const std::string& directory, platform::Error error);

  const std::vector<FoundFile>& files() const { return files_; }
  // The files that fit the filespec and the format, taken or not (more
  // than an archive holds are counted on).
  int32_t fitting() const { return fitting_; }
  // What refuses the whole creation, kind kNone when nothing does: the
  // first file that does not fit (Unfit::kRefuse), or too many files (its
  // member is the filespec and its members the count found).
  Problem breach() const;
  int32_t breach_code() const { return ResultCode(breach().kind, Operation::kCreation); }
  // What was left out during the walk, each named (Unfit::kLeaveOut, and
  // the directories that could not be read).
  const std::vector<Problem>& left_out() const { return left_out_; }

 private:
  // A file that does not fit: refuses the creation or is left out; 0, as
  // the walk's callback answers.
  int32_t Unfitting(ProblemKind kind, const std::string& path, uint64_t size);

  std::string base_dir_;
  std::string walk_prefix_;  // how the walk's paths begin: the root and a separator
  std::string spec_;
  std::string spec_name_;
  bool spec_has_wildcards_;
  platform::FileId exclude_;
  platform::FileSystem& fs_;
  const PathRules& rules_;
  Unfit unfit_;
  std::vector<FoundFile> files_;
  int32_t fitting_ = 0;
  uint64_t archive_size_;
  Problem breach_;
  std::vector<Problem> left_out_;
};

}  // namespace kvt

#endif  // KVT_ENGINE_FILE_LIST_H_
