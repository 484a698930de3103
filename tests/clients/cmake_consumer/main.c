/* Uses kvtunit found with find_package: archives one file into an archive
 * and lists it back. Usage: kvtunit_consumer SCRATCH_DIR (existing, empty). */
#define _POSIX_C_SOURCE 200809L

#include <kvtunit.h>

#include <stdio.h>
#include <string.h>

static int items;
static char first_name[32];

static int32_t KVT_CALL CountItems(const TArchiveHeader *header, const TListItem *item) {
  (void)header;
  /* Calls with a null item are not counted, and only the first item's name is copied, truncated to
     fit the 32-byte buffer. */
  if (item && items++ == 0) snprintf(first_name, sizeof first_name, "%s", item->FileName);
  return 0;
}

int main(int argc, char **argv) {
  char source[4096], spec[4096], archive[4096];
  if (argc != 2) return 2;
  /* The three paths all live in SCRATCH_DIR; the spec's "*.txt" pattern should match only
     hello.txt if the directory starts empty. */
  snprintf(source, sizeof source, "%s/hello.txt", argv[1]);
  snprintf(spec, sizeof spec, "%s/*.txt", argv[1]);
  snprintf(archive, sizeof archive, "%s/hello.kvt", argv[1]);
  FILE *f = fopen(source, "w");
  /* Setup failures exit with 2, kept apart from test failures, which exit with 1. */
  if (!f || fputs("hello\n", f) < 0 || fclose(f) != 0) return 2;

  int failed = 0;
  if (DLLVersion() != 6) { fprintf(stderr, "DLLVersion() = %d\n", (int)DLLVersion()); failed = 1; }
  if (strcmp(KVTTitle(), "KVT tool") != 0) { fprintf(stderr, "title '%s'\n", KVTTitle()); failed = 1; }
  int32_t created = CreateKVT(archive, spec, NULL);
  int32_t listed = ListKVT(archive, CountItems);
  /* Both calls must report exactly one member, and the callback must have seen that one member
     under the name hello.txt. */
  if (created != 1 || listed != 1 || items != 1 || strcmp(first_name, "hello.txt") != 0) {
    fprintf(stderr, "created %d, listed %d, %d item(s), first '%s'\n", (int)created, (int)listed,
            items, first_name);
    failed = 1;
  }
  printf("%s%s: %s\n", KVTTitle(), KVTVersion(), failed ? "FAILED" : "ok");
  return failed;
}
