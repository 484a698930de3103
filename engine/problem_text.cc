/*
 * Turns a Problem from a report into one line of text for a front end, with the wording chosen by
 * its kind. Lines about the archive start with the archive's name as the caller gave it. Lines
 * about a member start with the member, and lines about a found file or the target start with its
 * path. Small helpers append the system's reason, what became of a member, and how many members a
 * problem of the target skipped. ExtractedCount and ArchivedCount give the closing count.
 */
#include "problem_text.h"

#include <algorithm>

#include "path_rules.h"
#include "platform/error.h"
#include "platform/relative_path.h"
#include "records.h"

namespace kvt {
namespace {

// Empty when the error holds nothing, so every case can append it unconditionally; otherwise a
// colon, a blank and the system's text.
std::string Reason(platform::Error error) { return error ? ": " + error.Text() : ""; }

// What became of the member, after the line's cause.
std::string Member(const Problem& p, const char* outcome) {
  // Index 3 with outcome "skipped" gives "; member #3 skipped".
  return "; member #" + std::to_string(p.index) + " " + outcome;
}

// How many members a problem of the target skipped: all of them, or all but
// those refused on their own account (their lines say so).
std::string Members(const Problem& p, const TArchiveHeader& header) {
  const std::string n = std::to_string(p.members);
  // A count below the header's FileCount means the rest were refused on their own account. With
  // FileCount 5, members 2 gives "; 2 members skipped" and members 5 gives "; all 5 members
  // skipped"; 1 of 1 gives "; the only member skipped".
  if (p.members != static_cast<int64_t>(header.FileCount))
    return "; " + n + (p.members == 1 ? " member skipped" : " members skipped");
  return p.members == 1 ? "; the only member skipped" : "; all " + n + " members skipped";
}

// Why a member was refused for its stored directory and name (shown joined,
// as stored): it would lead outside the target, or, under the rules of a
// system that reserves names, a part of it is such a name.
std::string UnsafeReason(std::string_view shown) {
  // Split with both "\" and "/" as separators, so the reserved-name test sees each part whatever
  // separator was stored. A ".." anywhere makes the split fail, and the reason falls to leading
  // outside.
  const auto parts = platform::SplitRelative(shown, platform::kWindowsSeparators);
  if (parts && std::any_of(parts->begin(), parts->end(), [](const platform::PathComponent& part) {
        return IsReservedName(part.name);
      }))
    return "holds a name the system reserves (a device, or a name that ends in a dot or a blank)";
  // Also the reason when the split succeeds but none of its parts is a reserved name.
  return "leads outside the target directory";
}

}  // namespace

std::string DescribeProblem(const std::string& archive, const Problem& p,
                            const TArchiveHeader& header) {
  // Converted once for the cases that show a size or the limit: actual is the size found or
  // written, and kSizeLimit is 2^31.
  const std::string size = std::to_string(p.actual);
  const std::string limit = std::to_string(kSizeLimit);
  switch (p.kind) {
    case ProblemKind::kNone:
      return "";
    case ProblemKind::kArchiveNameEmpty:
      return "the archive name is empty";
    case ProblemKind::kArchiveOpen:
      return archive + ": cannot open the archive" + Reason(p.error);
    case ProblemKind::kHeaderShort:
      // With a system error, its text follows; without one, the read simply ended before the
      // header's size in bytes.
      return archive + ": not a KVT archive: the " + std::to_string(kHeaderSize) +
             "-byte header cannot be read" +
             (p.error ? Reason(p.error) : std::string(": the file is too short"));
    case ProblemKind::kHeaderInvalid:
      // Shows the values read beside the format's limits, so the line tells which one is out of
      // range.
      return archive + ": not a KVT archive: invalid header (FileCount " +
             std::to_string(header.FileCount) + ", CompressionType " +
             std::to_string(header.CompressionType) + ", DataStart " +
             std::to_string(header.DataStart) + "; at most " + std::to_string(KVT_MAX_ENTRIES) +
             " files, stored as type " + std::to_string(KVT_COMPRESSION_STORED) + ")";
    case ProblemKind::kTableShort:
      return archive + ": damaged archive: the table of " + std::to_string(header.FileCount) +
             " entries is cut short" + Reason(p.error);
    case ProblemKind::kNoCallback:
      return archive + ": nothing to list to";
    case ProblemKind::kArchiveCreate:
      return archive + ": cannot write the archive" + Reason(p.error) +
             "; any earlier archive of that name is unchanged";
    case ProblemKind::kArchiveNameUntrimmed:
      return "\"" + archive +
             "\": an archive name may not begin or end with a blank or a control character; "
             "no archive written";
    case ProblemKind::kTooManyFiles:
      // p.member holds the filespec and p.members the count of files found for it.
      return archive + ": not created: " + std::to_string(p.members) + " files fit " + p.member +
             "; an archive holds at most " + std::to_string(KVT_MAX_ENTRIES);
    case ProblemKind::kArchiveTooLarge:
      return archive + ": not created: the files that fit " + p.member + " (" +
             std::to_string(p.members) + " found) would make it reach " + limit + " bytes";
    case ProblemKind::kNameTooLong:
      return p.path + ": file name longer than " + std::to_string(kMaxNameLength) +
             " characters; left out";
    case ProblemKind::kDirectoryTooLong:
      return p.path + ": relative directory longer than " + std::to_string(kMaxDestinationLength) +
             " characters; left out";
    case ProblemKind::kFileTooLarge:
      return p.path + ": file too large (" + size + " bytes): a member must stay below " + limit +
             " bytes; left out";
    case ProblemKind::kStopped:
      return archive + ": stopped on request; no archive written, any earlier archive of that name "
                       "is unchanged";
    case ProblemKind::kInternal:
      return archive + ": internal failure";
    case ProblemKind::kTargetOpenFailed:
      return p.path + ": cannot open the target directory" + Reason(p.error) + Members(p, header);
    case ProblemKind::kTargetCreateFailed:
      return p.path + ": cannot create the target directory" + Reason(p.error) + Members(p, header);
    // A member's line begins with the member; one refused for its name is
    // named as stored, in the archive.
    case ProblemKind::kUnsafeMember:
      // p.member holds the directory and name as stored, joined; UnsafeReason judges that same
      // text, so the reason matches what is shown.
      return archive + ": stored name \"" + p.member + "\" " + UnsafeReason(p.member) +
             Member(p, "skipped");
    case ProblemKind::kMemberTooLarge:
      return p.member + ": its size of " + std::to_string(p.expected) +
             " bytes is beyond the format" + Member(p, "skipped");
    case ProblemKind::kLinkInPath:
      return p.member + ": " + p.path + " is a symbolic link, not followed" + Member(p, "skipped");
    case ProblemKind::kExistingKept:
      // The same pair of reasons as kMemberShort: a system error, or the archive ending before the
      // expected bytes were read.
      return p.member + ": only " + size + " of " + std::to_string(p.expected) + " bytes written" +
             (p.error ? Reason(p.error) : std::string(": the archive ends early")) +
             Member(p, "skipped, the existing file is kept unchanged");
    case ProblemKind::kDirectoryFailed:
      return p.member + ": cannot create the directory " + p.path + Reason(p.error) +
             Member(p, "skipped");
    case ProblemKind::kOutputFailed:
      return p.member + ": cannot create the file" + Reason(p.error) + Member(p, "skipped");
    case ProblemKind::kMemberShort:
      return p.member + ": written short: " + size + " of " + std::to_string(p.expected) + " bytes" +
             (p.error ? Reason(p.error) : std::string(": the archive ends early")) +
             Member(p, "incomplete");
    case ProblemKind::kSourceOpenFailed:
      return p.path + ": cannot open the file" + Reason(p.error) + "; left out";
    case ProblemKind::kSourceNotRegular:
      return p.path + ": not a regular file" + Reason(p.error) + "; left out";
    case ProblemKind::kSourceReadFailed:
      // actual counts the bytes stored before the read failed: 4096 gives "; stored its first 4096
      // bytes", and 0 gives "; left out".
      return p.path + ": cannot read the file" + Reason(p.error) +
             (p.actual ? "; stored its first " + size + " bytes" : std::string("; left out"));
    case ProblemKind::kSourceChanged:
      return p.path + ": size changed while archiving: " + std::to_string(p.expected) +
             " bytes found, " + size + " stored";
    case ProblemKind::kSourceGrew:
      return p.path + ": grew while being archived; its first " + size + " bytes stored";
    case ProblemKind::kBaseUnreadable:
      return p.path + ": cannot read the directory" + Reason(p.error);
    case ProblemKind::kDirectoryUnreadable:
      return p.path + ": cannot read the directory" + Reason(p.error) +
             "; the files below it are left out";
    case ProblemKind::kDirectoryLinkSkipped:
      return p.path + ": a symbolic link to a directory, not followed; the files below it are left out";
    case ProblemKind::kStoppedWriting:
      return p.member + ": stopped after " + size + " of " + std::to_string(p.expected) +
             " bytes; the unfinished file is removed" + Member(p, "not extracted");
    case ProblemKind::kStoppedExistingKept:
      return p.member + ": stopped after " + size + " of " + std::to_string(p.expected) +
             " bytes" + Member(p, "not extracted, the existing file is kept unchanged");
    case ProblemKind::kStoppedBefore:
      // index is the first member not reached and members their count: index 4 with members 3
      // gives "members #4 to #6 not extracted".
      if (p.members == 1) return "stopped on request: member #" + std::to_string(p.index) + " not extracted";
      return "stopped on request: members #" + std::to_string(p.index) + " to #" +
             std::to_string(p.index + p.members - 1) + " not extracted";
  }
  // Reached only by a kind value outside the enumerators, since every one has a case above.
  return "";
}

// The wording the front ends end an extraction or creation with; "file(s)" stands for any count, 0
// and 1 included.
std::string ExtractedCount(int32_t count) { return std::to_string(count) + " file(s) extracted"; }

std::string ArchivedCount(int32_t count) { return std::to_string(count) + " file(s) archived"; }

}  // namespace kvt
