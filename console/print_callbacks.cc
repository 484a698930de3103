/*
 * Engine callbacks that turn listing and progress calls into console lines. PrintListing prints a
 * header block when given no item and one block per item otherwise. The progress callbacks print
 * two lines on the start marker and one line on each member marker. They ignore the per-block data
 * calls and the end call. Every block is built in one string and handed to PrintLines, so it goes
 * out with one write.
 */
#include "print_callbacks.h"

#include <string>

#include "output.h"
#include "records.h"

namespace kvttool {
namespace {

// "<what> #<index>: <path>...", printed at once: one such line per member,
// built in one string.
void PrintMemberLine(std::string_view what, int32_t index, const char* path) {
  std::string line;
  // The 16 covers " #", up to 11 characters of an int32 index and ": " (2 + 11 + 2 = 15). The 4
  // covers "...\n". An escaped path can still grow past this.
  line.reserve(what.size() + 16 + std::char_traits<char>::length(path) + 4);
  line += what;
  line += " #";
  line += std::to_string(index);
  line += ": ";
  AppendForStdout(line, path);
  line += "...\n";
  PrintLines(std::move(line));
}

}  // namespace

// A block of lines printed by one call goes out in one write, as soon as
// the call has it: nothing happens between its lines.
int32_t KVT_CALL PrintListing(const TArchiveHeader* Header, const TListItem* Item) {
  if (Item) {
    std::string block;
    block.reserve(256);
    block += "File number = " + std::to_string(Item->FileNumber) + '\n';
    block += "File Name   = ";
    // Names and destinations come from the archive and may hold control bytes, so they pass
    // through ForStdout.
    block += ForStdout(kvt::FieldText(Item->FileName));
    block += "\nFile Size   = " + std::to_string(Item->FileSize) + " byte(s)\n";
    block += "Destination = ";
    block += ForStdout(kvt::FieldText(Item->Destination));
    block += "\nStartOffset = byte " + std::to_string(Item->StartOffset) + '\n';
    block += "EndOffset   = byte " + std::to_string(Item->EndOffset) + "\n\n";
    PrintLines(std::move(block));
    return 0;
  }
  // A call with neither item nor header is answered with -1.
  if (!Header) return -1;
  PrintLines("List of contents of KVT file: \n"
             "Number of files    = " + std::to_string(Header->FileCount) + '\n' +
             "Compression type   = " + std::to_string(Header->CompressionType) + '\n' +
             "Start of file data = byte offset " + std::to_string(Header->DataStart) + "\n"
             "\n"
             "Archive details: \n");
  return 0;
}

int32_t KVT_CALL PrintExtractProgress(const char* Path, const TArchiveHeader* Header, int32_t Index,
                                      int32_t /*Size*/, int32_t Written) {
  // Written is either a marker or, on data calls, a block's byte count. Only the start and member
  // markers print.
  if (Written == KVT_PROGRESS_START) {
    PrintLine("Extracting files from archive: " + ForStdout(Path));
    PrintLine("Archive contains " + std::to_string(Header->FileCount) + " file(s)");
  } else if (Written == KVT_PROGRESS_MEMBER) {
    PrintMemberLine("Extracting file", Index, Path);
  }
  return 0;
}

int32_t KVT_CALL PrintCreateProgress(const char* Path, const TArchiveHeader* Header, int32_t Index,
                                     int32_t /*Size*/, int32_t Written) {
  if (Written == KVT_PROGRESS_START) {
    PrintLine("Creating archive: " + ForStdout(Path));
    // The count is the number of files found; files left out later make the stored count smaller.
    PrintLine("Archive should contain " + std::to_string(Header->FileCount) + " file(s)");
  } else if (Written == KVT_PROGRESS_MEMBER) {
    PrintMemberLine("Adding file", Index, Path);
  }
  return 0;
}

}  // namespace kvttool
