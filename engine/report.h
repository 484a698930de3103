// What an operation tells its front end beyond the result code: why it
// failed, and which members or files it could not handle in full.
#ifndef KVT_ENGINE_REPORT_H_
#define KVT_ENGINE_REPORT_H_

#include <cstdint>
#include <string>
#include <utility>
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
  // The target directory could not be had: one problem for all the members
  // skipped on its account (Problem::members), said once.
  kTargetOpenFailed,     // it cannot be opened (it is missing, or not a usable directory)
  kTargetCreateFailed,   // it is missing and cannot be made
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
  // Fields given in order, as {kind, index, path, ...}; those left out keep
  // their defaults.
  Problem() = default;
  Problem(ProblemKind kind, int32_t index, std::string path, uint64_t expected = 0,
          uint64_t actual = 0, int error = 0, std::string member = {}, int32_t members = 0)
      : kind(kind),
        index(index),
        path(std::move(path)),
        expected(expected),
        actual(actual),
        error(error),
        member(std::move(member)),
        members(members) {}

  ProblemKind kind = ProblemKind::kNone;
  int32_t index = 0;      // the member's 1-based position, when there is one
  // The archive, source file or target concerned. For a member: its path,
  // except the directory that cannot be made (kDirectoryFailed), the link on
  // its way (kLinkInPath), its stored directory and name (kUnsafeMember) or
  // its stored name (kMemberTooLarge).
  std::string path;
  uint64_t expected = 0;  // the size recorded or announced
  uint64_t actual = 0;    // the size found or written
  int error = 0;          // the system's error number, 0 when there is none
  // A member's problem: the member as the progress names it (the target,
  // its directory and its name), or, when its name is refused as unsafe,
  // its directory and name as stored.
  std::string member;
  int32_t members = 0;    // a problem of the target: the members it skipped
};

struct Report {
  Problem failure;                // set when the result is negative
  std::vector<Problem> problems;  // members or files not handled in full
  TArchiveHeader header{};        // the header as read or written
};

}  // namespace kvt

#endif  // KVT_ENGINE_REPORT_H_
