// What an operation tells its front end beyond the result code: why it
// failed, and which members or files it could not handle in full.
#ifndef KVT_ENGINE_REPORT_H_
#define KVT_ENGINE_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kvt_abi.h"

namespace kvt {

enum class ProblemKind {
  kNone,
  // The operation failed; its result code is negative.
  kArchiveNameEmpty,     // -1 (reading) or -300 (creation)
  kArchiveOpen,          // -2
  kHeaderShort,          // -3
  kHeaderInvalid,        // -4, the header's values are in Report::header
  kTableShort,           // -5
  kArchiveReopen,        // -100
  kNoCallback,           // -200
  kArchiveCreate,        // -300: the archive cannot be created or written
  kTooManyFiles,         // -301: path is the first file beyond the limit
  kNameTooLong,          // -302: path's file name does not fit
  kDirectoryTooLong,     // -302: path's relative directory does not fit
  kFileTooLarge,         // -303: path's size (actual) reaches 2^31
  kArchiveTooLarge,      // -303: adding path makes the archive reach 2^31
  kInternal,             // -500
  kStopped,              // -300 (creation): stopped on request, no archive written
  // One member or source file could not be handled in full.
  kUnsafeMember,         // a stored name or directory would leave the target
  kMemberTooLarge,       // a member's size reaches 2^31 bytes: beyond the format
  kLinkInPath,           // a directory on the member's way is a symbolic link
  kDirectoryFailed,      // the member's directory cannot be made
  kOutputFailed,         // the member's file cannot be created
  kMemberShort,          // fewer bytes written than the member's size
  kExistingKept,         // writing failed; the file that was there is kept as it was
  kSourceOpenFailed,     // a found file cannot be opened; left out
  kSourceNotRegular,     // a found entry is not a regular file; left out
  kSourceReadFailed,     // reading a file failed: left out, or stored up to there
  kSourceChanged,        // a file's size changed since the walk
};

struct Problem {
  ProblemKind kind = ProblemKind::kNone;
  int32_t index = 0;      // the member's 1-based position, when there is one
  std::string path;       // the archive, member path or source file concerned
  uint64_t expected = 0;  // the size recorded or announced
  uint64_t actual = 0;    // the size found or written
  int error = 0;          // the system's error number, 0 when there is none
};

struct Report {
  Problem failure;                // set when the result is negative
  std::vector<Problem> problems;  // members or files not handled in full
  TArchiveHeader header{};        // the header as read or written
};

}  // namespace kvt

#endif  // KVT_ENGINE_REPORT_H_
