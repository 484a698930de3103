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
  TArchiveEntry entry;   // name, size, relative directory, number
  bool regular = true;   // false: a FIFO, device or socket, never opened
  bool link = false;     // a symbolic link to a file: its copy reads the target
  // The file's directory below the walk's root, in native separators; empty
  // for the root itself. The copy reaches it from the root's handle.
  std::string walked_dir;
};

class FileList {
 public:
  // base_dir: the filespec's directory (or the current one); spec: the
  // whole filespec; exclude: a file never taken (the archive itself).
  FileList(std::string base_dir, std::string spec, platform::FileId exclude,
           const PathRules& rules = NativeRules());

  // The found-callback of the walk; always 0, so the walk never stops.
  int32_t AddFoundFile(const std::string& path, const TSearchRec& entry);

  const std::vector<FoundFile>& files() const { return files_; }
  // The first file that does not fit the format, kind kNone when all fit,
  // and the result code it gives the creation (0 when all fit).
  const Problem& breach() const { return breach_; }
  int32_t breach_code() const { return ResultCode(breach_.kind, Operation::kCreation); }

 private:
  void Breach(ProblemKind kind, const std::string& path, uint64_t size);

  std::string base_dir_;
  std::string base_upper_;
  std::string walk_prefix_;  // how the walk's paths begin: the root and a separator
  std::string spec_;
  std::string spec_name_;
  bool spec_has_wildcards_;
  platform::FileId exclude_;
  const PathRules& rules_;
  std::vector<FoundFile> files_;
  uint64_t archive_size_;
  Problem breach_;
};

}  // namespace kvt

#endif  // KVT_ENGINE_FILE_LIST_H_
