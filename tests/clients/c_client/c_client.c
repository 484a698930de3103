/* An outside program of the kvtunit library, written in plain C against
 * <kvtunit.h> alone: it checks the identity exports, makes a small tree,
 * archives it, lists, reads and extracts the archive and compares the files,
 * with every progress and list call, the result codes and the buffer rules
 * of ParseKVTArchive.
 *
 * One source, built three ways:
 *  - linked to the library: on Linux with -lkvtunit, on Windows through the
 *    import library libkvtunit.dll.a; the linker binds the calls;
 *  - on Windows with KVT_CLIENT_LOAD_AT_RUN_TIME defined, nothing linked:
 *    the DLL is loaded with LoadLibraryA and every export is bound at run
 *    time by name and by ordinal, which must give one function.
 * Either way the calls go through the table `kvt`. On 32-bit Windows the
 * exports must also follow stdcall: the callee removes its arguments.
 *
 * Usage: c_client SCRATCH_DIR            (linked)
 *        c_client SCRATCH_DIR LIBRARY    (KVT_CLIENT_LOAD_AT_RUN_TIME)
 * SCRATCH_DIR is an existing directory; a fresh directory is made in it and
 * removed when every check passed. Every failed check is printed, and the
 * exit status is 1 if there was one, 2 when the client cannot run. */
#ifndef _WIN32
#define _XOPEN_SOURCE 700
#endif

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvtunit.h"

#if defined(KVT_CLIENT_LOAD_AT_RUN_TIME) && !defined(_WIN32)
#error "KVT_CLIENT_LOAD_AT_RUN_TIME binds the exports of a Windows DLL"
#endif

#define PATH_BYTES 4096

/* ------------------------------------------------------------------ checks */

static int checks, failures;

static int Check(int ok, const char *what, int line) {
  ++checks;
  if (!ok) {
    ++failures;
    fprintf(stderr, "c_client.c:%d: check failed: %s\n", line, what);
  }
  return ok;
}
#define CHECK(cond) Check((cond) != 0, #cond, __LINE__)

static int CheckInt(long long actual, long long expected, const char *what, int line) {
  int ok = Check(actual == expected, what, line);
  if (!ok) fprintf(stderr, "    got %lld, expected %lld\n", actual, expected);
  return ok;
}
#define CHECK_INT(actual, expected) \
  CheckInt((long long)(actual), (long long)(expected), #actual " == " #expected, __LINE__)

static int CheckStr(const char *actual, const char *expected, const char *what, int line) {
  int ok = Check(actual && strcmp(actual, expected) == 0, what, line);
  if (!ok) fprintf(stderr, "    got \"%s\", expected \"%s\"\n", actual ? actual : "(null)", expected);
  return ok;
}
#define CHECK_STR(actual, expected) CheckStr((actual), (expected), #actual " == " #expected, __LINE__)

static void Die(const char *what) {
  fprintf(stderr, "c_client: %s: %s\n", what, strerror(errno));
  exit(2);
}

/* ---------------------------------------------------------------- platform */

#ifdef _WIN32
#define SEP '\\'
#define ALL_FILES "*.*"

static int MakeDir(const char *path) { return CreateDirectoryA(path, NULL) != 0; }
static int ChangeDir(const char *path) { return SetCurrentDirectoryA(path) != 0; }
static void CurrentDir(char *out) {
  DWORD n = GetCurrentDirectoryA(PATH_BYTES, out);
  if (n == 0 || n >= PATH_BYTES) out[0] = '\0';
}
static int FullPath(const char *path, char *out) {
  DWORD n = GetFullPathNameA(path, PATH_BYTES, out, NULL);
  return n > 0 && n < PATH_BYTES;
}
/* A hidden system file is archived like any other. */
static int MakeHidden(const char *path) {
  return SetFileAttributesA(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) != 0;
}

static void RemoveTree(const char *dir) {
  char pattern[PATH_BYTES];
  WIN32_FIND_DATAA data;
  snprintf(pattern, sizeof pattern, "%s\\*.*", dir);
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      char path[PATH_BYTES];
      if (!strcmp(data.cFileName, ".") || !strcmp(data.cFileName, "..")) continue;
      snprintf(path, sizeof path, "%s\\%s", dir, data.cFileName);
      SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path);
      else
        DeleteFileA(path);
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(dir);
}

/* A directory of its own in parent, named by the process. */
static int MakeWorkDir(const char *parent, char *out) {
  snprintf(out, PATH_BYTES, "%s\\c_client.%lu", parent, (unsigned long)GetCurrentProcessId());
  RemoveTree(out);
  return MakeDir(out);
}
#else
#define SEP '/'
#define ALL_FILES "*"

static int MakeDir(const char *path) { return mkdir(path, 0777) == 0; }
static int ChangeDir(const char *path) { return chdir(path) == 0; }
static void CurrentDir(char *out) {
  if (!getcwd(out, PATH_BYTES)) out[0] = '\0';
}
static int FullPath(const char *path, char *out) {
  char resolved[PATH_MAX];
  if (!realpath(path, resolved) || strlen(resolved) >= PATH_BYTES) return 0;
  strcpy(out, resolved);
  return 1;
}
static int MakeHidden(const char *path) {
  (void)path; /* no such attribute here */
  return 1;
}

static int RemoveEntry(const char *path, const struct stat *st, int type, struct FTW *ftw) {
  (void)st;
  (void)type;
  (void)ftw;
  return remove(path);
}
static void RemoveTree(const char *dir) { nftw(dir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

static int MakeWorkDir(const char *parent, char *out) {
  if (snprintf(out, PATH_BYTES, "%s/c_client.XXXXXX", parent) >= PATH_BYTES) return 0;
  return mkdtemp(out) != NULL;
}
#endif

/* dir, the separator and relative, whose "/" become the separator. */
static void Join(char *out, const char *dir, const char *relative) {
  if (snprintf(out, PATH_BYTES, "%s%c%s", dir, SEP, relative) >= PATH_BYTES) {
    fprintf(stderr, "c_client: path too long\n");
    exit(2);
  }
  for (char *p = out + strlen(dir); *p; ++p)
    if (*p == '/') *p = SEP;
}

/* ------------------------------------------------------- the library's calls */

typedef struct {
  int32_t(KVT_CALL *DLLVersion)(void);
  int32_t(KVT_CALL *CreateKVT)(const char *, const char *, TProgressCallback);
  int32_t(KVT_CALL *ExtractKVT)(const char *, const char *, TProgressCallback);
  int32_t(KVT_CALL *ListKVT)(const char *, TListCallback);
  int32_t(KVT_CALL *ParseKVTArchive)(const char *, TArchiveHeader *, TArchiveEntry *, TEntryOffsets *);
  const char *(KVT_CALL *KVTTitle)(void);
  const char *(KVT_CALL *KVTVersion)(void);
  const char *(KVT_CALL *KVTAuthor)(void);
} Library;

static Library kvt;

#ifdef _WIN32
typedef void (*AnyFn)(void);
#endif

#ifdef KVT_CLIENT_LOAD_AT_RUN_TIME
/* Binds every export by name and by ordinal; both must give one address. */
static int BindExports(HMODULE dll) {
  static const struct {
    const char *name;
    WORD ordinal;
  } exports[] = {{"DLLVersion", 1}, {"CreateKVT", 2}, {"ExtractKVT", 3}, {"ListKVT", 4},
                 {"ParseKVTArchive", 5}, {"KVTTitle", 6}, {"KVTVersion", 7}, {"KVTAuthor", 8}};
  AnyFn bound[8];
  int all = 1;
  for (int i = 0; i < 8; ++i) {
    AnyFn by_name = (AnyFn)GetProcAddress(dll, exports[i].name);
    AnyFn by_ordinal = (AnyFn)GetProcAddress(dll, MAKEINTRESOURCEA(exports[i].ordinal));
    if (!Check(by_name != NULL, exports[i].name, __LINE__)) all = 0;
    if (!Check(by_name == by_ordinal, "export by name and by ordinal are one function", __LINE__)) {
      fprintf(stderr, "    %s: by name %p, by ordinal %u %p\n", exports[i].name, (void *)by_name,
              exports[i].ordinal, (void *)by_ordinal);
      all = 0;
    }
    bound[i] = by_name;
  }
  /* Exactly eight exports, none under a decorated name. */
  CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(9)) == NULL);
  CHECK(GetProcAddress(dll, "_CreateKVT@12") == NULL);
  CHECK(GetProcAddress(dll, "CreateKVT@12") == NULL);
  kvt.DLLVersion = (int32_t(KVT_CALL *)(void))bound[0];
  kvt.CreateKVT = (int32_t(KVT_CALL *)(const char *, const char *, TProgressCallback))bound[1];
  kvt.ExtractKVT = (int32_t(KVT_CALL *)(const char *, const char *, TProgressCallback))bound[2];
  kvt.ListKVT = (int32_t(KVT_CALL *)(const char *, TListCallback))bound[3];
  kvt.ParseKVTArchive =
      (int32_t(KVT_CALL *)(const char *, TArchiveHeader *, TArchiveEntry *, TEntryOffsets *))bound[4];
  kvt.KVTTitle = (const char *(KVT_CALL *)(void))bound[5];
  kvt.KVTVersion = (const char *(KVT_CALL *)(void))bound[6];
  kvt.KVTAuthor = (const char *(KVT_CALL *)(void))bound[7];
  return all;
}
#else
static void UseLinkedExports(void) {
  kvt.DLLVersion = DLLVersion;
  kvt.CreateKVT = CreateKVT;
  kvt.ExtractKVT = ExtractKVT;
  kvt.ListKVT = ListKVT;
  kvt.ParseKVTArchive = ParseKVTArchive;
  kvt.KVTTitle = KVTTitle;
  kvt.KVTVersion = KVTVersion;
  kvt.KVTAuthor = KVTAuthor;
}
#endif

#if defined(_WIN32) && defined(__i386__)
/* Calls a function of two pointer arguments by pushing them itself, and
 * returns how many bytes of arguments the function removed from the stack:
 * 8 when it follows stdcall, 0 when it follows cdecl. */
static int ArgumentBytesRemoved(AnyFn fn, const void *first, const void *second, int32_t *result) {
  int left_on_stack;
  int32_t r;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "pushl %[second]\n\t"
      "pushl %[first]\n\t"
      "call *%[fn]\n\t"
      "movl %%esi, %%ecx\n\t"
      "subl %%esp, %%ecx\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(r), "=c"(left_on_stack)
      : [fn] "r"(fn), [first] "r"(first), [second] "r"(second)
      : "esi", "edx", "memory", "cc");
  *result = r;
  return 8 - left_on_stack;
}

static void TestStdcall(void) {
  /* The probe tells the conventions apart: msvcrt's strcmp is cdecl,
   * KERNEL32's lstrcmpA is stdcall. */
  int32_t result = -1;
  AnyFn cdecl_fn = (AnyFn)GetProcAddress(LoadLibraryA("msvcrt.dll"), "strcmp");
  AnyFn stdcall_fn = (AnyFn)GetProcAddress(GetModuleHandleA("kernel32.dll"), "lstrcmpA");
  if (CHECK(cdecl_fn && stdcall_fn)) {
    CHECK_INT(ArgumentBytesRemoved(cdecl_fn, "a", "a", &result), 0);
    CHECK_INT(result, 0);
    CHECK_INT(ArgumentBytesRemoved(stdcall_fn, "a", "a", &result), 8);
    CHECK_INT(result, 0);
  }
  /* ListKVT("", NULL) reads nothing: -1, and the callee cleans its two arguments. */
  int removed = ArgumentBytesRemoved((AnyFn)kvt.ListKVT, "", NULL, &result);
  CHECK_INT(result, KVT_ERR_EMPTY_NAME);
  CHECK_INT(removed, 8);
}
#endif

/* ------------------------------------------------------------------- files */

/* Deterministic contents, every byte value among them (the tests' Content()). */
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

static int WriteBytes(const char *path, const unsigned char *data, size_t size) {
  FILE *f = fopen(path, "wb");
  if (!f) return 0;
  int ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

/* The whole file, or NULL when it cannot be read. */
static unsigned char *ReadBytes(const char *path, size_t *size) {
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

/* The tree that is archived: files in the base directory and in docs, sizes
 * around the 1024-byte blocks of creation, one of them hidden on Windows. */
struct Member {
  const char *name;
  const char *destination; /* as stored */
  const char *relative;    /* below the base directory, with "/" */
  size_t size;
  int hidden;
  unsigned char *data;
  int seen;
};

static struct Member members[] = {
    {"empty.txt", "\\", "empty.txt", 0, 0, NULL, 0},
    {"small.txt", "\\", "small.txt", 9, 0, NULL, 0},
    {"block.bin", "\\", "block.bin", 1024, 0, NULL, 0},
    {"odd.bin", "/docs", "docs/odd.bin", 1500, 0, NULL, 0},
    {"readme.txt", "/docs", "docs/readme.txt", 300, 0, NULL, 0},
    {"guide.txt", "/docs", "docs/guide.txt", 2048, 0, NULL, 0},
    {"secret.txt", "/docs", "docs/secret.txt", 5, 1, NULL, 0},
};
#define MEMBER_COUNT ((int)(sizeof members / sizeof members[0]))

/* The member whose path below dir is path, or NULL. */
static struct Member *MemberAt(const char *dir, const char *path) {
  char full[PATH_BYTES];
  for (int i = 0; i < MEMBER_COUNT; ++i) {
    Join(full, dir, members[i].relative);
    if (strcmp(full, path) == 0) return &members[i];
  }
  return NULL;
}

static void MakeTree(const char *base) {
  char path[PATH_BYTES];
  CHECK(MakeDir(base));
  Join(path, base, "docs");
  CHECK(MakeDir(path));
  for (int i = 0; i < MEMBER_COUNT; ++i) {
    members[i].data = Content(members[i].size, (unsigned)i + 1u);
    Join(path, base, members[i].relative);
    CHECK(WriteBytes(path, members[i].data, members[i].size));
    if (members[i].hidden) CHECK(MakeHidden(path));
  }
}

static void CompareTree(const char *target) {
  char path[PATH_BYTES];
  for (int i = 0; i < MEMBER_COUNT; ++i) {
    size_t size = 0;
    Join(path, target, members[i].relative);
    unsigned char *bytes = ReadBytes(path, &size);
    if (!Check(bytes != NULL, "the extracted file reads", __LINE__)) {
      fprintf(stderr, "    %s\n", path);
      continue;
    }
    CHECK_INT(size, members[i].size);
    if (!Check(size == members[i].size && memcmp(bytes, members[i].data, size) == 0,
               "extracted file equals its source", __LINE__))
      fprintf(stderr, "    %s\n", path);
    free(bytes);
  }
}

/* ------------------------------------------------ progress calls, as they come */

struct ProgressCall {
  const char *path_pointer;
  char path[PATH_BYTES];
  int has_header;
  TArchiveHeader header;
  int32_t index, size, written;
};

#define MAX_CALLS 64
static struct ProgressCall calls[MAX_CALLS];
static int call_count;

static int32_t KVT_CALL RecordProgress(const char *path, const TArchiveHeader *header,
                                       int32_t index, int32_t size, int32_t written) {
  if (call_count < MAX_CALLS) {
    struct ProgressCall *c = &calls[call_count];
    c->path_pointer = path;
    snprintf(c->path, sizeof c->path, "%s", path ? path : "(null)");
    c->has_header = header != NULL;
    if (header) c->header = *header;
    c->index = index;
    c->size = size;
    c->written = written;
  }
  ++call_count; /* beyond MAX_CALLS: seen as too many */
  return 77;    /* ignored by the library */
}

static void CheckHeader(const TArchiveHeader *h, uint32_t count) {
  CHECK_INT(h->FileCount, count);
  CHECK_INT(h->CompressionType, 1);
  CHECK_INT(h->DataStart, 16 + 53 * count);
  CHECK_INT(h->Reserved, 0);
}

/* The recorded calls of one creation or extraction: start, then for every
 * member its before-member call with the member's path below dir, and its
 * data calls (creation: one per block of 1024 bytes, none for an empty
 * file; extraction: one, also for an empty member), then end. Fills
 * order[1..MEMBER_COUNT] with the member at each position. */
static void CheckProgress(const char *archive, const char *dir, int creating,
                          const struct Member *order[MEMBER_COUNT + 1]) {
  CHECK(call_count <= MAX_CALLS);
  if (!CHECK(call_count >= 2) || call_count > MAX_CALLS) return;
  if (!creating) CHECK_INT(call_count, 2 + 2 * MEMBER_COUNT);
  const struct ProgressCall *first = &calls[0], *last = &calls[call_count - 1];
  CHECK(first->path_pointer == archive); /* the caller's own pointer, handed back */
  CHECK_INT(first->index, -1);
  CHECK_INT(first->size, -1);
  CHECK_INT(first->written, KVT_PROGRESS_START);
  if (CHECK(first->has_header)) CheckHeader(&first->header, MEMBER_COUNT);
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
    struct Member *m = MemberAt(dir, before->path);
    if (!Check(m != NULL, "the member's path is its file's full path", __LINE__)) {
      fprintf(stderr, "    path \"%s\"\n", before->path);
      return;
    }
    CHECK(!m->seen);
    m->seen = 1;
    if (expected_index <= MEMBER_COUNT) order[expected_index] = m;
    CHECK_INT(before->size, m->size);
    int64_t total = 0;
    int data_calls = 0;
    while (k < call_count - 1 && calls[k].written != KVT_PROGRESS_MEMBER) {
      const struct ProgressCall *data = &calls[k++];
      const int64_t left = (int64_t)m->size - total;
      CHECK_STR(data->path, before->path);
      CHECK_INT(data->index, before->index);
      CHECK_INT(data->size, before->size);
      CHECK_INT(data->written, creating ? (left < 1024 ? left : 1024) : (int64_t)m->size);
      total += data->written;
      ++data_calls;
    }
    CHECK_INT(total, m->size);
    if (creating)
      CHECK_INT(data_calls, (m->size + 1023) / 1024);
    else
      CHECK_INT(data_calls, 1);
    ++expected_index;
  }
  CHECK_INT(expected_index, MEMBER_COUNT + 1);
  for (int i = 0; i < MEMBER_COUNT; ++i) CHECK(members[i].seen);
}

/* ---------------------------------------------------------------- list calls */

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

/* ------------------------------------------------------------------- tests */

/* The member at each position of the archive, as creation numbered them. */
static const struct Member *table_order[MEMBER_COUNT + 1];

static void TestIdentity(void) {
  CHECK_INT(kvt.DLLVersion(), 6);
  const char *title = kvt.KVTTitle(), *version = kvt.KVTVersion(), *author = kvt.KVTAuthor();
  CHECK_STR(title, "KVT tool");
  CHECK_STR(version, " v0.6");
  CHECK(author && author[0] == ' ' && strlen(author) > 1 && !strpbrk(author, "\r\n"));
  CHECK(kvt.KVTTitle() == title);
  CHECK(kvt.KVTVersion() == version);
  CHECK(kvt.KVTAuthor() == author);
}

static void TestCreate(const char *archive, const char *base) {
  char spec[PATH_BYTES];
  /* Nothing fits: 0, no archive, no call. */
  Join(spec, base, "*.none");
  call_count = 0;
  CHECK_INT(kvt.CreateKVT(archive, spec, RecordProgress), 0);
  CHECK_INT(call_count, 0);
  size_t size = 0;
  unsigned char *bytes = ReadBytes(archive, &size);
  CHECK(bytes == NULL);
  free(bytes);

  Join(spec, base, ALL_FILES);
  call_count = 0;
  CHECK_INT(kvt.CreateKVT(archive, spec, RecordProgress), MEMBER_COUNT);
  CheckProgress(archive, base, 1, table_order);

  bytes = ReadBytes(archive, &size);
  if (!CHECK(bytes != NULL)) return;
  size_t data = 0;
  for (int i = 0; i < MEMBER_COUNT; ++i) data += members[i].size;
  CHECK_INT(size, 16 + 53 * MEMBER_COUNT + data + 4);
  if (size >= 4) CHECK(memcmp(bytes + size - 4, "\x26\x0D\x80\x0B", 4) == 0);
  free(bytes);
}

static void TestList(const char *archive, const char *missing) {
  list_count = 0;
  stop_after = 0;
  CHECK_INT(kvt.ListKVT(archive, RecordList), MEMBER_COUNT);
  CHECK_INT(list_count, MEMBER_COUNT + 1);
  if (list_count != MEMBER_COUNT + 1) return;
  CHECK(!list_calls[0].has_item);
  uint32_t next_start = 16 + 53 * MEMBER_COUNT;
  for (int k = 0; k <= MEMBER_COUNT; ++k) {
    CheckHeader(&list_calls[k].header, MEMBER_COUNT);
    if (k == 0) continue;
    const TListItem *item = &list_calls[k].item;
    const struct Member *m = table_order[k];
    CHECK(list_calls[k].has_item);
    CHECK_INT(item->FileNumber, k);
    CHECK(memchr(item->FileName, 0, sizeof item->FileName) != NULL);
    CHECK(memchr(item->Destination, 0, sizeof item->Destination) != NULL);
    if (!CHECK(m != NULL)) continue;
    CHECK_STR(item->FileName, m->name);
    CHECK_STR(item->Destination, m->destination);
    CHECK_INT(item->FileSize, m->size);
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
    CHECK_INT(kvt.ListKVT(archive, RecordList), MEMBER_COUNT);
    CHECK_INT(list_count, stops[i].calls);
  }
  stop_after = 0;

  /* The archive is read before the callback is looked at. */
  CHECK_INT(kvt.ListKVT(archive, NULL), KVT_ERR_NO_CALLBACK);
  CHECK_INT(kvt.ListKVT(missing, NULL), KVT_ERR_OPEN);
  list_count = 0;
  CHECK_INT(kvt.ListKVT(missing, RecordList), KVT_ERR_OPEN);
  CHECK_INT(list_count, 0);
}

static void TestParse(const char *archive, const char *work) {
  const int n = MEMBER_COUNT;
  const size_t table = 53 * (size_t)n;
  size_t size = 0;
  unsigned char *raw = ReadBytes(archive, &size);
  if (!CHECK(raw != NULL && size > 16 + table)) {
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
  CHECK_INT(kvt.ParseKVTArchive(archive, &header, entries, offsets), n);
  CHECK(memcmp(&header, raw, 16) == 0);
  CheckHeader(&header, (uint32_t)n);
  CHECK(memcmp(entries, raw + 16, table) == 0);
  CHECK(AllBytes((unsigned char *)entries + table, KVT_ENTRY_TABLE_BYTES - table, 0xFF));
  uint32_t start = 16 + (uint32_t)table;
  for (int i = 0; i < n; ++i) {
    const struct Member *m = table_order[i + 1];
    if (CHECK(m != NULL)) {
      CHECK_STR(entries[i].FileName, m->name);
      CHECK_STR(entries[i].Destination, m->destination);
      CHECK_INT(entries[i].FileSize, m->size);
    }
    CHECK_INT(entries[i].FileNumber, i + 1);
    CHECK_INT(offsets[i].StartOffset, start);
    CHECK_INT(offsets[i].EndOffset, start + entries[i].FileSize);
    start = offsets[i].EndOffset;
  }
  CHECK(AllBytes(offsets + n, KVT_OFFSET_TABLE_BYTES - 8 * (size_t)n, 0));

  /* An entry buffer of exactly FileCount entries is enough (an overflow
   * shows under AddressSanitizer). */
  TArchiveEntry *exact = malloc(table);
  if (!exact) Die("malloc");
  CHECK_INT(kvt.ParseKVTArchive(archive, &header, exact, offsets), n);
  CHECK(memcmp(exact, raw + 16, table) == 0);
  free(exact);

  /* A blank or null name: -1, header and offsets zeroed, entries untouched. */
  const char *blank_names[] = {"   ", " \t\r\n ", "", NULL};
  for (size_t i = 0; i < sizeof blank_names / sizeof blank_names[0]; ++i) {
    memset(&header, 0xFF, sizeof header);
    memset(entries, 0xFF, KVT_ENTRY_TABLE_BYTES);
    memset(offsets, 0xFF, KVT_OFFSET_TABLE_BYTES);
    CHECK_INT(kvt.ParseKVTArchive(blank_names[i], &header, entries, offsets), KVT_ERR_EMPTY_NAME);
    CHECK(AllBytes(&header, sizeof header, 0));
    CHECK(AllBytes(offsets, KVT_OFFSET_TABLE_BYTES, 0));
    CHECK(AllBytes(entries, KVT_ENTRY_TABLE_BYTES, 0xFF));
  }

  /* Failures before the table is read leave the entry buffer alone too. */
  char missing[PATH_BYTES], short_file[PATH_BYTES], invalid[PATH_BYTES];
  Join(missing, work, "missing.kvt");
  Join(short_file, work, "short.kvt");
  Join(invalid, work, "invalid.kvt");
  CHECK(WriteBytes(short_file, raw, 10));
  unsigned char bad_header[16];
  memcpy(bad_header, raw, 16);
  bad_header[4] = 2; /* CompressionType 2 */
  CHECK(WriteBytes(invalid, bad_header, sizeof bad_header));
  static const int32_t expected_codes[] = {KVT_ERR_OPEN, KVT_ERR_HEADER_SHORT, KVT_ERR_HEADER_INVALID};
  const char *names[] = {missing, short_file, invalid};
  for (size_t i = 0; i < 3; ++i) {
    memset(entries, 0xFF, KVT_ENTRY_TABLE_BYTES);
    memset(offsets, 0xFF, KVT_OFFSET_TABLE_BYTES);
    CHECK_INT(kvt.ParseKVTArchive(names[i], &header, entries, offsets), expected_codes[i]);
    CHECK(AllBytes(entries, KVT_ENTRY_TABLE_BYTES, 0xFF));
    CHECK(AllBytes(offsets, KVT_OFFSET_TABLE_BYTES, 0));
  }

  /* A null record, in each of the three places, on an archive that reads:
   * -6, and the two records passed keep their pattern, not even cleared. */
  static const struct {
    const char *label;
    int header, entries, offsets; /* passed (1) or null (0) */
  } nulls[] = {{"null header", 0, 1, 1}, {"null entries", 1, 0, 1}, {"null offsets", 1, 1, 0}};
  for (size_t i = 0; i < sizeof nulls / sizeof nulls[0]; ++i) {
    memset(&header, 0xA5, sizeof header);
    memset(entries, 0xA5, KVT_ENTRY_TABLE_BYTES);
    memset(offsets, 0xA5, KVT_OFFSET_TABLE_BYTES);
    const int32_t result = kvt.ParseKVTArchive(archive, nulls[i].header ? &header : NULL,
                                               nulls[i].entries ? entries : NULL,
                                               nulls[i].offsets ? offsets : NULL);
    if (!CHECK_INT(result, KVT_ERR_NULL_RECORD)) fprintf(stderr, "    %s\n", nulls[i].label);
    if (!CHECK(AllBytes(&header, sizeof header, 0xA5) &&
               AllBytes(entries, KVT_ENTRY_TABLE_BYTES, 0xA5) &&
               AllBytes(offsets, KVT_OFFSET_TABLE_BYTES, 0xA5)))
      fprintf(stderr, "    %s: a record passed was written\n", nulls[i].label);
  }
  free(entries);
  free(offsets);
  free(raw);
}

static void TestExtract(const char *archive, const char *work) {
  char target[PATH_BYTES];
  Join(target, work, "out");
  CHECK(MakeDir(target));
  const struct Member *order[MEMBER_COUNT + 1] = {0};
  call_count = 0;
  CHECK_INT(kvt.ExtractKVT(archive, target, RecordProgress), MEMBER_COUNT);
  CheckProgress(archive, target, 0, order);
  for (int k = 1; k <= MEMBER_COUNT; ++k) CHECK(order[k] && order[k] == table_order[k]);
  CompareTree(target);

  /* Without a callback, into a target named with a trailing separator. */
  char second[PATH_BYTES], with_separator[PATH_BYTES];
  Join(second, work, "out2");
  CHECK(MakeDir(second));
  Join(with_separator, second, "");
  CHECK_INT(kvt.ExtractKVT(archive, with_separator, NULL), MEMBER_COUNT);
  CompareTree(second);

  /* No target: the current directory, which is the same after the call. */
  char here[PATH_BYTES], after[PATH_BYTES], before[PATH_BYTES];
  Join(here, work, "here");
  CHECK(MakeDir(here));
  CurrentDir(before);
  if (CHECK(ChangeDir(here))) {
    CHECK_INT(kvt.ExtractKVT(archive, NULL, NULL), MEMBER_COUNT);
    CurrentDir(after);
    CHECK_STR(after, here);
    CompareTree(here);
    CHECK(ChangeDir(before)); /* Windows removes no directory that is current */
  }
}

int main(int argc, char **argv) {
#ifdef KVT_CLIENT_LOAD_AT_RUN_TIME
  if (argc != 3) {
    fprintf(stderr, "usage: c_client SCRATCH_DIR PATH\\TO\\kvtunit.dll\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA(argv[2]);
  if (!Check(dll != NULL, "LoadLibraryA of the library", __LINE__)) {
    fprintf(stderr, "    %s: error %lu\n", argv[2], (unsigned long)GetLastError());
    return 1;
  }
  if (!BindExports(dll)) {
    fprintf(stderr, "c_client: %d of %d checks failed\n", failures, checks);
    return 1;
  }
#else
  if (argc != 2) {
    fprintf(stderr, "usage: c_client SCRATCH_DIR\n");
    return 2;
  }
  UseLinkedExports();
#endif
  char scratch[PATH_BYTES], work[PATH_BYTES], base[PATH_BYTES], archive[PATH_BYTES],
      missing[PATH_BYTES];
  if (!FullPath(argv[1], scratch)) Die(argv[1]);
  if (!MakeWorkDir(scratch, work)) Die(work);
#ifdef _WIN32
  CHECK(work[1] == ':'); /* the paths given to the library are named by drive letter */
#endif
  Join(base, work, "src");
  Join(archive, work, "tree.kvt");
  Join(missing, work, "no-such.kvt");

  TestIdentity();
#if defined(_WIN32) && defined(__i386__)
  TestStdcall(); /* elsewhere there is one calling convention only */
#endif
  MakeTree(base);
  TestCreate(archive, base);
  TestList(archive, missing);
  TestParse(archive, work);
  TestExtract(archive, work);

  for (int i = 0; i < MEMBER_COUNT; ++i) free(members[i].data);
#ifdef KVT_CLIENT_LOAD_AT_RUN_TIME
  FreeLibrary(dll);
#endif
  if (failures) {
    fprintf(stderr, "c_client: %d of %d checks failed (files kept in %s)\n", failures, checks, work);
    return 1;
  }
  RemoveTree(work);
  printf("c_client: all %d checks passed\n", checks);
  return 0;
}
