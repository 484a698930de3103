/* An outside program of the installed kvtunit library, written in plain C
 * against <kvtunit.h> alone: it makes a small tree, archives it, lists the
 * archive, extracts it and compares the files, and checks the identity
 * exports, the listing's result codes and the buffer rules of
 * ParseKVTArchive.
 *
 * Usage: c_client SCRATCH_DIR   (an existing directory; a fresh directory
 * is made inside it). Prints every failed check and exits 1 if there was one. */
#define _POSIX_C_SOURCE 200809L

#include <kvtunit.h>

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define PATH_BYTES 4096

static int failures;

#define CHECK(cond)                                                        \
  do {                                                                     \
    if (!(cond)) {                                                         \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                          \
    }                                                                      \
  } while (0)

#define CHECK_INT(actual, expected)                                                   \
  do {                                                                                \
    long long a_ = (long long)(actual), e_ = (long long)(expected);                   \
    if (a_ != e_) {                                                                   \
      fprintf(stderr, "%s:%d: %s is %lld, expected %lld\n", __FILE__, __LINE__, #actual, a_, \
              e_);                                                                    \
      ++failures;                                                                     \
    }                                                                                 \
  } while (0)

static void Die(const char *what) {
  fprintf(stderr, "c_client: %s: %s\n", what, strerror(errno));
  exit(2);
}

static void Join(char *out, const char *a, const char *b) {
  if (snprintf(out, PATH_BYTES, "%s/%s", a, b) >= PATH_BYTES) {
    fprintf(stderr, "c_client: path too long\n");
    exit(2);
  }
}

/* Deterministic contents, every byte value among them. */
static unsigned char *Content(size_t size, unsigned seed) {
  unsigned char *out = malloc(size ? size : 1);
  uint32_t x = seed * 2654435761u + 1u;
  if (!out) Die("malloc");
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = (unsigned char)(x >> 16);
  }
  return out;
}

static void WriteFile(const char *path, const unsigned char *data, size_t size) {
  FILE *f = fopen(path, "wb");
  if (!f) Die(path);
  if (size && fwrite(data, 1, size, f) != size) Die(path);
  if (fclose(f) != 0) Die(path);
}

/* The whole file, or NULL when it cannot be read. */
static unsigned char *ReadFile(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  unsigned char *data = NULL;
  size_t used = 0, cap = 0;
  if (!f) return NULL;
  for (;;) {
    if (used == cap) {
      cap = cap ? cap * 2 : 4096;
      data = realloc(data, cap);
      if (!data) Die("realloc");
    }
    size_t got = fread(data + used, 1, cap - used, f);
    used += got;
    if (got == 0) break;
  }
  fclose(f);
  *size = used;
  return data;
}

static int AllBytes(const void *buffer, size_t size, unsigned char value) {
  const unsigned char *p = buffer;
  for (size_t i = 0; i < size; ++i)
    if (p[i] != value) return 0;
  return 1;
}

/* The tree that is archived: two files in the base directory, two in docs,
 * sizes around the 1024-byte blocks of creation. */
struct Member {
  const char *name;
  const char *destination; /* as stored */
  const char *relative;    /* below the base directory */
  size_t size;
  unsigned seed;
  unsigned char *data;
  int seen;
};

static struct Member members[] = {
    {"empty.txt", "\\", "empty.txt", 0, 1, NULL, 0},
    {"block.bin", "\\", "block.bin", 1024, 2, NULL, 0},
    {"odd.bin", "/docs", "docs/odd.bin", 1500, 3, NULL, 0},
    {"readme.txt", "/docs", "docs/readme.txt", 300, 4, NULL, 0},
};
#define MEMBER_COUNT ((int)(sizeof members / sizeof members[0]))

static struct Member *FindMember(const char *name) {
  for (int i = 0; i < MEMBER_COUNT; ++i)
    if (strcmp(members[i].name, name) == 0) return &members[i];
  return NULL;
}

static const char *BaseName(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

/* ---- progress calls, recorded as they come ---- */

struct ProgressCall {
  const char *path_pointer;
  char path[PATH_BYTES];
  TArchiveHeader header;
  int32_t index, size, written;
};

#define MAX_CALLS 64
static struct ProgressCall calls[MAX_CALLS];
static int call_count;

static int32_t KVT_CALL RecordProgress(const char *path, const TArchiveHeader *header,
                                       int32_t index, int32_t size, int32_t written) {
  if (call_count == MAX_CALLS) {
    ++call_count; /* seen as too many below */
    return 0;
  }
  struct ProgressCall *c = &calls[call_count++];
  c->path_pointer = path;
  snprintf(c->path, sizeof c->path, "%s", path ? path : "(null)");
  c->header = *header;
  c->index = index;
  c->size = size;
  c->written = written;
  return 1; /* ignored by the library */
}

static void CheckHeader(const TArchiveHeader *h, uint32_t count) {
  CHECK_INT(h->FileCount, count);
  CHECK_INT(h->CompressionType, 1);
  CHECK_INT(h->DataStart, 16 + 53 * count);
  CHECK_INT(h->Reserved, 0);
}

/* The recorded calls of one creation or extraction: start, then for every
 * member its before-member call and its data calls, then end. Returns the
 * member order (names by 1-based index) in order[]. */
static void CheckProgress(const char *archive, int creating, const char *order[MEMBER_COUNT + 1]) {
  CHECK(call_count <= MAX_CALLS);
  if (call_count < 2 || call_count > MAX_CALLS) return;
  const struct ProgressCall *first = &calls[0], *last = &calls[call_count - 1];
  CHECK(first->path_pointer == archive); /* the caller's own pointer, handed back */
  CHECK_INT(first->index, -1);
  CHECK_INT(first->size, -1);
  CHECK_INT(first->written, KVT_PROGRESS_START);
  CheckHeader(&first->header, MEMBER_COUNT);
  CHECK(last->path_pointer == archive);
  CHECK_INT(last->index, -2);
  CHECK_INT(last->size, -2);
  CHECK_INT(last->written, KVT_PROGRESS_END);

  for (int i = 0; i < MEMBER_COUNT; ++i) members[i].seen = 0;
  int expected_index = 1;
  for (int k = 1; k < call_count - 1;) {
    const struct ProgressCall *before = &calls[k++];
    CHECK_INT(before->written, KVT_PROGRESS_MEMBER);
    CHECK_INT(before->index, expected_index);
    struct Member *m = FindMember(BaseName(before->path));
    CHECK(m != NULL);
    if (!m) return;
    CHECK(!m->seen);
    m->seen = 1;
    order[expected_index] = m->name;
    CHECK_INT(before->size, m->size);
    int64_t total = 0;
    int data_calls = 0;
    while (k < call_count - 1 && calls[k].written != KVT_PROGRESS_MEMBER) {
      const struct ProgressCall *data = &calls[k++];
      CHECK(strcmp(data->path, before->path) == 0);
      CHECK_INT(data->index, before->index);
      CHECK_INT(data->size, before->size);
      CHECK(data->written >= 0);
      if (creating) CHECK(data->written > 0 && data->written <= 1024);
      total += data->written;
      ++data_calls;
    }
    CHECK_INT(total, m->size);
    if (creating)
      CHECK_INT(data_calls, (m->size + 1023) / 1024); /* an empty file gets none */
    else
      CHECK_INT(data_calls, 1); /* one write per member, also an empty one */
    ++expected_index;
  }
  CHECK_INT(expected_index, MEMBER_COUNT + 1);
  for (int i = 0; i < MEMBER_COUNT; ++i) CHECK(members[i].seen);
}

/* ---- listing calls ---- */

struct ListCall {
  int has_item;
  TArchiveHeader header;
  TListItem item;
};

static struct ListCall list_calls[MAX_CALLS];
static int list_count;
static int stop_after; /* nonzero result at this call (1 = the header call); 0 never */

static int32_t KVT_CALL RecordList(const TArchiveHeader *header, const TListItem *item) {
  if (list_count < MAX_CALLS) {
    struct ListCall *c = &list_calls[list_count];
    c->header = *header;
    c->has_item = item != NULL;
    if (item) c->item = *item;
  }
  ++list_count;
  return list_count == stop_after;
}

static void TestIdentity(void) {
  CHECK_INT(DLLVersion(), 6);
  const char *title = KVTTitle(), *version = KVTVersion(), *author = KVTAuthor();
  CHECK(title && strcmp(title, "KVT tool") == 0);
  CHECK(version && strcmp(version, " v0.6") == 0);
  CHECK(author && author[0] == ' ' && strlen(author) > 1 && !strpbrk(author, "\r\n"));
  CHECK(KVTTitle() == title);
  CHECK(KVTVersion() == version);
  CHECK(KVTAuthor() == author);
}

static void MakeTree(const char *base) {
  char path[PATH_BYTES];
  if (mkdir(base, 0777) != 0) Die(base);
  Join(path, base, "docs");
  if (mkdir(path, 0777) != 0) Die(path);
  for (int i = 0; i < MEMBER_COUNT; ++i) {
    members[i].data = Content(members[i].size, members[i].seed);
    Join(path, base, members[i].relative);
    WriteFile(path, members[i].data, members[i].size);
  }
}

/* Member name by table position, as creation numbered them. */
static const char *table_order[MEMBER_COUNT + 1];

static void TestCreate(const char *archive, const char *base) {
  char spec[PATH_BYTES];
  Join(spec, base, "*");
  call_count = 0;
  CHECK_INT(CreateKVT(archive, spec, RecordProgress), MEMBER_COUNT);
  CheckProgress(archive, 1, table_order);

  size_t size = 0;
  unsigned char *bytes = ReadFile(archive, &size);
  CHECK(bytes != NULL);
  if (!bytes) return;
  size_t data = 0;
  for (int i = 0; i < MEMBER_COUNT; ++i) data += members[i].size;
  CHECK_INT(size, 16 + 53 * MEMBER_COUNT + data + 4);
  if (size >= 4) CHECK(memcmp(bytes + size - 4, "\x26\x0D\x80\x0B", 4) == 0);
  free(bytes);
}

static void TestList(const char *archive, const char *missing) {
  list_count = 0;
  stop_after = 0;
  CHECK_INT(ListKVT(archive, RecordList), MEMBER_COUNT);
  CHECK_INT(list_count, MEMBER_COUNT + 1);
  if (list_count != MEMBER_COUNT + 1) return;
  CHECK(!list_calls[0].has_item);
  uint32_t next_start = 16 + 53 * MEMBER_COUNT;
  for (int k = 0; k <= MEMBER_COUNT; ++k) {
    CheckHeader(&list_calls[k].header, MEMBER_COUNT);
    if (k == 0) continue;
    const TListItem *item = &list_calls[k].item;
    CHECK(list_calls[k].has_item);
    CHECK_INT(item->FileNumber, k);
    CHECK(memchr(item->FileName, 0, sizeof item->FileName) != NULL);
    CHECK(memchr(item->Destination, 0, sizeof item->Destination) != NULL);
    CHECK(table_order[k] && strcmp(item->FileName, table_order[k]) == 0);
    const struct Member *m = FindMember(item->FileName);
    CHECK(m != NULL);
    if (!m) continue;
    CHECK_INT(item->FileSize, m->size);
    CHECK(strcmp(item->Destination, m->destination) == 0);
    CHECK_INT(item->StartOffset, next_start);
    CHECK_INT(item->EndOffset, next_start + m->size);
    next_start = item->EndOffset;
  }

  /* A nonzero result stops the listing; the result is still FileCount. */
  static const struct {
    int stop_at, calls;
  } stops[] = {{1, 1}, {3, 3}};
  for (size_t i = 0; i < sizeof stops / sizeof stops[0]; ++i) {
    list_count = 0;
    stop_after = stops[i].stop_at;
    CHECK_INT(ListKVT(archive, RecordList), MEMBER_COUNT);
    CHECK_INT(list_count, stops[i].calls);
  }
  stop_after = 0;

  /* The archive is read before the callback is looked at. */
  CHECK_INT(ListKVT(archive, NULL), KVT_ERR_NO_CALLBACK);
  CHECK_INT(ListKVT(missing, NULL), KVT_ERR_OPEN);
  list_count = 0;
  CHECK_INT(ListKVT(missing, RecordList), KVT_ERR_OPEN);
  CHECK_INT(list_count, 0);
}

static void CompareTree(const char *target) {
  char path[PATH_BYTES];
  for (int i = 0; i < MEMBER_COUNT; ++i) {
    size_t size = 0;
    Join(path, target, members[i].relative);
    unsigned char *bytes = ReadFile(path, &size);
    CHECK(bytes != NULL);
    if (!bytes) continue;
    CHECK_INT(size, members[i].size);
    CHECK(size == members[i].size && memcmp(bytes, members[i].data, size) == 0);
    free(bytes);
  }
}

static void TestExtract(const char *archive, const char *work) {
  char target[PATH_BYTES];
  Join(target, work, "out");
  if (mkdir(target, 0777) != 0) Die(target);
  const char *order[MEMBER_COUNT + 1] = {0};
  call_count = 0;
  CHECK_INT(ExtractKVT(archive, target, RecordProgress), MEMBER_COUNT);
  CheckProgress(archive, 0, order);
  for (int k = 1; k <= MEMBER_COUNT; ++k)
    CHECK(order[k] && table_order[k] && strcmp(order[k], table_order[k]) == 0);
  /* Before-member calls carry the output path below the target. */
  for (int k = 0; k < call_count && k < MAX_CALLS; ++k) {
    if (calls[k].written != KVT_PROGRESS_MEMBER) continue;
    const struct Member *m = FindMember(BaseName(calls[k].path));
    char expected[PATH_BYTES];
    if (!m) continue;
    Join(expected, target, m->relative);
    CHECK(strcmp(calls[k].path, expected) == 0);
  }
  CompareTree(target);

  /* Without a callback, into a target named with a trailing separator. */
  char second[PATH_BYTES], with_slash[PATH_BYTES];
  Join(second, work, "out2");
  if (mkdir(second, 0777) != 0) Die(second);
  Join(with_slash, second, "");
  CHECK_INT(ExtractKVT(archive, with_slash, NULL), MEMBER_COUNT);
  CompareTree(second);
}

static void TestParseBuffers(const char *archive, const char *work) {
  const int n = MEMBER_COUNT;
  size_t size = 0;
  unsigned char *raw = ReadFile(archive, &size);
  CHECK(raw != NULL && size > 16 + 53 * (size_t)n);
  if (!raw || size <= 16 + 53 * (size_t)n) {
    free(raw);
    return;
  }
  TArchiveHeader header;
  TArchiveEntry *entries = malloc(KVT_ENTRY_TABLE_BYTES);
  TEntryOffsets *offsets = malloc(KVT_OFFSET_TABLE_BYTES);
  if (!entries || !offsets) Die("malloc");

  /* A full-size entry buffer filled with 0xFF: only 53 x FileCount bytes
   * change; header and offsets are cleared and then filled. */
  memset(&header, 0xFF, sizeof header);
  memset(entries, 0xFF, KVT_ENTRY_TABLE_BYTES);
  memset(offsets, 0xFF, KVT_OFFSET_TABLE_BYTES);
  CHECK_INT(ParseKVTArchive(archive, &header, entries, offsets), n);
  CHECK(memcmp(&header, raw, 16) == 0);
  CHECK(memcmp(entries, raw + 16, 53 * (size_t)n) == 0);
  CHECK(AllBytes((unsigned char *)entries + 53 * n, KVT_ENTRY_TABLE_BYTES - 53 * n, 0xFF));
  uint32_t start = 16 + 53 * (uint32_t)n;
  for (int i = 0; i < n; ++i) {
    CHECK_INT(offsets[i].StartOffset, start);
    CHECK_INT(offsets[i].EndOffset, start + entries[i].FileSize);
    start = offsets[i].EndOffset;
  }
  CHECK(AllBytes(offsets + n, KVT_OFFSET_TABLE_BYTES - 8 * (size_t)n, 0));

  /* An entry buffer of exactly FileCount entries is enough (an overflow
   * shows under AddressSanitizer). */
  TArchiveEntry *exact = malloc(53 * (size_t)n);
  if (!exact) Die("malloc");
  CHECK_INT(ParseKVTArchive(archive, &header, exact, offsets), n);
  CHECK(memcmp(exact, raw + 16, 53 * (size_t)n) == 0);
  free(exact);

  /* A blank or null name: -1, header and offsets zeroed, entries untouched. */
  const char *blank_names[] = {"   ", " \t\r\n ", "", NULL};
  for (size_t i = 0; i < sizeof blank_names / sizeof blank_names[0]; ++i) {
    memset(&header, 0xFF, sizeof header);
    memset(entries, 0xFF, KVT_ENTRY_TABLE_BYTES);
    memset(offsets, 0xFF, KVT_OFFSET_TABLE_BYTES);
    CHECK_INT(ParseKVTArchive(blank_names[i], &header, entries, offsets), KVT_ERR_EMPTY_NAME);
    CHECK(AllBytes(&header, sizeof header, 0));
    CHECK(AllBytes(offsets, KVT_OFFSET_TABLE_BYTES, 0));
    CHECK(AllBytes(entries, KVT_ENTRY_TABLE_BYTES, 0xFF));
  }

  /* Failures before the table is read leave the entry buffer alone too. */
  char missing[PATH_BYTES], short_file[PATH_BYTES], invalid[PATH_BYTES];
  Join(missing, work, "missing.kvt");
  Join(short_file, work, "short.kvt");
  Join(invalid, work, "invalid.kvt");
  WriteFile(short_file, raw, 10);
  unsigned char bad_header[16] = {0};
  memcpy(bad_header, raw, 16);
  bad_header[4] = 2; /* CompressionType 2 */
  WriteFile(invalid, bad_header, sizeof bad_header);
  static const int32_t expected_codes[] = {KVT_ERR_OPEN, KVT_ERR_HEADER_SHORT, KVT_ERR_HEADER_INVALID};
  const char *names[] = {missing, short_file, invalid};
  for (size_t i = 0; i < 3; ++i) {
    memset(entries, 0xFF, KVT_ENTRY_TABLE_BYTES);
    memset(offsets, 0xFF, KVT_OFFSET_TABLE_BYTES);
    CHECK_INT(ParseKVTArchive(names[i], &header, entries, offsets), expected_codes[i]);
    CHECK(AllBytes(entries, KVT_ENTRY_TABLE_BYTES, 0xFF));
    CHECK(AllBytes(offsets, KVT_OFFSET_TABLE_BYTES, 0));
  }
  free(entries);
  free(offsets);
  free(raw);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: c_client SCRATCH_DIR\n");
    return 2;
  }
  char work[PATH_BYTES], base[PATH_BYTES], archive[PATH_BYTES], missing[PATH_BYTES];
  Join(work, argv[1], "c_client.XXXXXX");
  if (!mkdtemp(work)) Die(work);
  Join(base, work, "src");
  Join(archive, work, "tree.kvt");
  Join(missing, work, "no-such.kvt");

  TestIdentity();
  MakeTree(base);
  TestCreate(archive, base);
  TestList(archive, missing);
  TestExtract(archive, work);
  TestParseBuffers(archive, work);

  for (int i = 0; i < MEMBER_COUNT; ++i) free(members[i].data);
  if (failures) {
    fprintf(stderr, "c_client: %d check(s) failed (files kept in %s)\n", failures, work);
    return 1;
  }
  printf("c_client: all checks passed\n");
  return 0;
}
