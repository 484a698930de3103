// What an operation tells its front end beyond the result code: why it
// failed, and which members or files it could not handle in full.
#ifndef KVT_ENGINE_REPORT_H_
#define KVT_ENGINE_REPORT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kvt_abi.h"
#include "platform/error.h"

namespace kvt {

enum class ProblemKind {
  kNone,
  // The operation failed; its result code (ResultCode below) is negative.
  kArchiveNameEmpty,
  kArchiveOpen,
  kHeaderShort,
  kHeaderInvalid,        // the header's values are in Report::header
  kTableShort,
  kNoCallback,
  kArchiveCreate,        // the archive cannot be created or written
  kArchiveNameUntrimmed, // the name begins or ends with a blank or control character
  // More files fit the filespec than an archive holds, or they would make
  // it reach 2^31 bytes: member is the filespec, members the files found.
  kTooManyFiles,         // path is the first file beyond the limit
  kNameTooLong,          // path's file name does not fit
  kDirectoryTooLong,     // path's relative directory does not fit
  kFileTooLarge,         // path's size (actual) reaches 2^31
  kArchiveTooLarge,      // adding path makes the archive reach 2^31 (actual)
  kInternal,
  kStopped,              // creation stopped on request, no archive written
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
  kSourceGrew,           // a file grew while it was copied: its first bytes stored
  // Left out by the walk.
  kBaseUnreadable,       // the filespec's directory cannot be read
  kDirectoryUnreadable,  // a directory below it cannot be read (in full)
  kDirectoryLinkSkipped, // a symbolic link to a directory, never entered
  // An extraction stopped on request (only a front end's JobControl asks).
  kStoppedWriting,       // inside the member: its unfinished file removed
  kStoppedExistingKept,  // inside the member: the file it was to replace kept
  kStoppedBefore,        // members from index on (members of them) not extracted
};

// What the failing call was doing: an empty archive name is -1 to a call
// that reads an archive and -300 to a creation, as the C functions have
// always answered.
enum class Operation { kReading, kCreation };

// The result code of a problem that ends an operation (kvtunit.h); 0 for the
// problems that do not.
constexpr int32_t ResultCode(ProblemKind kind, Operation operation) {
  switch (kind) {
    case ProblemKind::kArchiveNameEmpty:
      return operation == Operation::kCreation ? KVT_ERR_CREATE : KVT_ERR_EMPTY_NAME;
    case ProblemKind::kArchiveOpen: return KVT_ERR_OPEN;
    case ProblemKind::kHeaderShort: return KVT_ERR_HEADER_SHORT;
    case ProblemKind::kHeaderInvalid: return KVT_ERR_HEADER_INVALID;
    case ProblemKind::kTableShort: return KVT_ERR_TABLE_SHORT;
    case ProblemKind::kNoCallback: return KVT_ERR_NO_CALLBACK;
    case ProblemKind::kArchiveCreate: return KVT_ERR_CREATE;
    case ProblemKind::kArchiveNameUntrimmed: return KVT_ERR_CREATE;
    case ProblemKind::kTooManyFiles: return KVT_ERR_TOO_MANY_FILES;
    case ProblemKind::kNameTooLong: return KVT_ERR_NAME_TOO_LONG;
    case ProblemKind::kDirectoryTooLong: return KVT_ERR_NAME_TOO_LONG;
    case ProblemKind::kFileTooLarge: return KVT_ERR_TOO_LARGE;
    case ProblemKind::kArchiveTooLarge: return KVT_ERR_TOO_LARGE;
    case ProblemKind::kInternal: return KVT_ERR_INTERNAL;
    case ProblemKind::kStopped: return KVT_ERR_CREATE;
    case ProblemKind::kNone:
    case ProblemKind::kTargetOpenFailed:
    case ProblemKind::kTargetCreateFailed:
    case ProblemKind::kUnsafeMember:
    case ProblemKind::kMemberTooLarge:
    case ProblemKind::kLinkInPath:
    case ProblemKind::kDirectoryFailed:
    case ProblemKind::kOutputFailed:
    case ProblemKind::kMemberShort:
    case ProblemKind::kExistingKept:
    case ProblemKind::kSourceOpenFailed:
    case ProblemKind::kSourceNotRegular:
    case ProblemKind::kSourceReadFailed:
    case ProblemKind::kSourceChanged:
    case ProblemKind::kSourceGrew:
    case ProblemKind::kBaseUnreadable:
    case ProblemKind::kDirectoryUnreadable:
    case ProblemKind::kDirectoryLinkSkipped:
    case ProblemKind::kStoppedWriting:
    case ProblemKind::kStoppedExistingKept:
    case ProblemKind::kStoppedBefore:
      return 0;
  }
  return 0;
}

struct Problem {
  // Fields given in order, as {kind, index, path, ...}; those left out keep
  // their defaults.
  Problem() = default;
  Problem(ProblemKind kind, int32_t index, std::string path, uint64_t expected = 0,
          uint64_t actual = 0, platform::Error error = {}, std::string member = {}, int32_t members = 0)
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
  platform::Error error;  // what the system or the platform layer reported, if anything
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
