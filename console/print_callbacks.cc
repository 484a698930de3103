#include "print_callbacks.h"

#include <string>

#include "output.h"
#include "records.h"

namespace kvttool {

int32_t KVT_CALL PrintListing(const TArchiveHeader* Header, const TListItem* Item) {
  if (Item) {
    PrintLine("File number = " + std::to_string(Item->FileNumber));
    PrintLine("File Name   = " + std::string(kvt::FieldText(Item->FileName)));
    PrintLine("File Size   = " + std::to_string(Item->FileSize) + " byte(s)");
    PrintLine("Destination = " + std::string(kvt::FieldText(Item->Destination)));
    PrintLine("StartOffset = byte " + std::to_string(Item->StartOffset));
    PrintLine("EndOffset   = byte " + std::to_string(Item->EndOffset));
    PrintLine("");
    return 0;
  }
  if (!Header) return -1;
  PrintLine("List of contents of KVT file: ");
  PrintLine("Number of files    = " + std::to_string(Header->FileCount));
  PrintLine("Compression type   = " + std::to_string(Header->CompressionType));
  PrintLine("Start of file data = byte offset " + std::to_string(Header->DataStart));
  PrintLine("");
  PrintLine("Archive details: ");
  return 0;
}

int32_t KVT_CALL PrintExtractProgress(const char* Path, const TArchiveHeader* Header, int32_t Index,
                                      int32_t /*Size*/, int32_t Written) {
  if (Written == KVT_PROGRESS_START) {
    PrintLine(std::string("Extracting files from archive: ") + Path);
    PrintLine("Archive contains " + std::to_string(Header->FileCount) + " file(s)");
  } else if (Written == KVT_PROGRESS_MEMBER) {
    PrintLine("Extracting file #" + std::to_string(Index) + ": " + Path + "...");
  }
  return 0;
}

int32_t KVT_CALL PrintCreateProgress(const char* Path, const TArchiveHeader* Header, int32_t Index,
                                     int32_t /*Size*/, int32_t Written) {
  if (Written == KVT_PROGRESS_START) {
    PrintLine(std::string("Creating archive: ") + Path);
    PrintLine("Archive should contain " + std::to_string(Header->FileCount) + " file(s)");
  } else if (Written == KVT_PROGRESS_MEMBER) {
    PrintLine("Adding file #" + std::to_string(Index) + ": " + Path + "...");
  }
  return 0;
}

}  // namespace kvttool
