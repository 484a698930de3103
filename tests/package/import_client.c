/* A C program linked against kvtunit.dll through the import library shipped
 * in the Windows zip, as a MinGW-w64 user builds one: every call is bound at
 * load time by the import library's (decorated, stdcall) symbols. It
 * archives a file it writes, lists and extracts the archive, and compares.
 *
 * Usage: import_client WORK_DIR   (an existing, empty directory) */
#include <direct.h>
#include <stdio.h>
#include <string.h>

#include "kvtunit.h"

static int failed;
#define CHECK(cond)                                                    \
  do {                                                                 \
    if (!(cond)) {                                                     \
      printf("import_client.c:%d: check failed: %s\n", __LINE__, #cond); \
      failed = 1;                                                      \
    }                                                                  \
  } while (0)

static int listed;
static int32_t KVT_CALL OnItem(const TArchiveHeader *header, const TListItem *item) {
  (void)header;
  if (item && strcmp(item->FileName, "hello.txt") == 0 && item->FileSize == 6) ++listed;
  return 0;
}

int main(int argc, char **argv) {
  static const char text[] = "hello\n";
  char path[1024], archive[1024], target[1024];
  if (argc != 2) return 2;
  snprintf(path, sizeof path, "%s\\src", argv[1]);
  _mkdir(path);
  snprintf(path, sizeof path, "%s\\src\\hello.txt", argv[1]);
  FILE *f = fopen(path, "wb");
  if (!f || fwrite(text, 1, 6, f) != 6 || fclose(f) != 0) return 2;

  CHECK(DLLVersion() == 6);
  CHECK(strcmp(KVTTitle(), "KVT tool") == 0);
  CHECK(strcmp(KVTVersion(), " v0.6") == 0);
  CHECK(KVTAuthor()[0] == ' ');

  snprintf(archive, sizeof archive, "%s\\t.kvt", argv[1]);
  snprintf(path, sizeof path, "%s\\src\\*.txt", argv[1]);
  CHECK(CreateKVT(archive, path, NULL) == 1);
  CHECK(ListKVT(archive, OnItem) == 1);
  CHECK(listed == 1);
  TArchiveHeader header;
  TArchiveEntry entries[1];
  TEntryOffsets offsets[KVT_MAX_ENTRIES];
  CHECK(ParseKVTArchive(archive, &header, entries, offsets) == 1);
  CHECK(header.FileCount == 1 && offsets[0].EndOffset - offsets[0].StartOffset == 6);

  snprintf(target, sizeof target, "%s\\out", argv[1]);
  _mkdir(target);
  CHECK(ExtractKVT(archive, target, NULL) == 1);
  snprintf(path, sizeof path, "%s\\out\\hello.txt", argv[1]);
  char back[16] = {0};
  f = fopen(path, "rb");
  CHECK(f != NULL);
  if (f) {
    CHECK(fread(back, 1, sizeof back, f) == 6 && memcmp(back, text, 6) == 0);
    fclose(f);
  }
  CHECK(ListKVT("no such archive.kvt", OnItem) == KVT_ERR_OPEN);

  puts(failed ? "import_client: FAILED" : "import_client: all checks passed");
  return failed;
}
