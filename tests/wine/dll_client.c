/* A plain C program that uses kvtunit.dll as an outside program does: it
 * loads the library at run time, binds every export by name and by ordinal,
 * and runs creation, listing, reading and extraction on a tree it writes.
 * Only the public header is shared with the library; nothing is linked.
 *
 * Usage: kvt_dll_client PATH\TO\kvtunit.dll */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvtunit.h"

static int g_checks, g_failed;

/* Counts every check and prints the failing expression with its line; it returns ok so that
   callers can branch on a check, as BindExports and main do. */
static int Check(int ok, const char *what, int line) {
  ++g_checks;
  if (!ok) {
    ++g_failed;
    printf("dll_client.c:%d: check failed: %s\n", line, what);
  }
  return ok;
}
#define CHECK(cond) Check((cond) != 0, #cond, __LINE__)
/* Compares as long long so that signed results, unsigned counts and size_t sizes all fit one
   signature; on failure it also prints both values. */
static int CheckInt(long long actual, long long expected, const char *what, int line) {
  int ok = Check(actual == expected, what, line);
  if (!ok) printf("    got %lld, expected %lld\n", actual, expected);
  return ok;
}
#define CHECK_INT(actual, expected) \
  CheckInt((long long)(actual), (long long)(expected), #actual " == " #expected, __LINE__)
/* A NULL actual string fails the check instead of reaching strcmp, and is printed as "(null)". */
#define CHECK_STR(actual, expected)                                                      \
  do {                                                                                   \
    const char *a_ = (actual), *e_ = (expected);                                         \
    if (!Check(a_ && strcmp(a_, e_) == 0, #actual " == \"" #expected "\"", __LINE__))    \
      printf("    got \"%s\", expected \"%s\"\n", a_ ? a_ : "(null)", e_);              \
  } while (0)

/* ------------------------------------------------------------ the exports */

typedef int32_t(KVT_CALL *DLLVersionFn)(void);
/* Pointer types matching the export signatures in kvtunit.h, including its KVT_CALL convention, so
   that calls through them push and clean arguments as the library expects. */
typedef int32_t(KVT_CALL *CreateFn)(const char *, const char *, TProgressCallback);
typedef int32_t(KVT_CALL *ExtractFn)(const char *, const char *, TProgressCallback);
typedef int32_t(KVT_CALL *ListFn)(const char *, TListCallback);
typedef int32_t(KVT_CALL *ParseFn)(const char *, TArchiveHeader *, TArchiveEntry *, TEntryOffsets *);
typedef const char *(KVT_CALL *TextFn)(void);

/* Filled only by BindExports; the tests run only after it reports that every export was found. */
static DLLVersionFn pDLLVersion;
static CreateFn pCreateKVT;
static ExtractFn pExtractKVT;
static ListFn pListKVT;
static ParseFn pParseKVTArchive;
static TextFn pKVTTitle, pKVTVersion, pKVTAuthor;

/* A neutral function pointer type that holds an address from GetProcAddress until it is cast to
   its real signature. */
typedef void (*AnyFn)(void);

/* Binds every export by name and by ordinal; both must give one address. */
static int BindExports(HMODULE dll) {
  /* The ordinals 1 to 8 each export is expected to carry; GetProcAddress must resolve each name
     and its ordinal to one address. */
  static const struct {
    const char *name;
    WORD ordinal;
  } exports[] = {{"DLLVersion", 1}, {"CreateKVT", 2},       {"ExtractKVT", 3}, {"ListKVT", 4},
                 {"ParseKVTArchive", 5}, {"KVTTitle", 6}, {"KVTVersion", 7}, {"KVTAuthor", 8}};
  AnyFn bound[8];
  int all = 1;
  for (int i = 0; i < 8; ++i) {
    AnyFn by_name = (AnyFn)GetProcAddress(dll, exports[i].name);
    AnyFn by_ordinal = (AnyFn)GetProcAddress(dll, MAKEINTRESOURCEA(exports[i].ordinal));
    /* Only a missing name clears all; a missing ordinal alone shows up through the inequality
       check that follows. */
    if (!Check(by_name != NULL, exports[i].name, __LINE__)) all = 0;
    if (!Check(by_name == by_ordinal, "export by name and by ordinal are one function", __LINE__)) {
      printf("    %s: by name %p, by ordinal %u %p\n", exports[i].name, (void *)by_name,
             exports[i].ordinal, (void *)by_ordinal);
      all = 0;
    }
    bound[i] = by_name;
  }
  /* Exactly eight exports, none under a decorated name. */
  CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(9)) == NULL);
  /* Decorated stdcall names (leading underscore, @ and argument bytes, 12 for three pointers) must
     not resolve, so a client binds only by the plain name. */
  CHECK(GetProcAddress(dll, "_CreateKVT@12") == NULL);
  CHECK(GetProcAddress(dll, "CreateKVT@12") == NULL);
  pDLLVersion = (DLLVersionFn)bound[0];
  pCreateKVT = (CreateFn)bound[1];
  pExtractKVT = (ExtractFn)bound[2];
  pListKVT = (ListFn)bound[3];
  pParseKVTArchive = (ParseFn)bound[4];
  pKVTTitle = (TextFn)bound[5];
  pKVTVersion = (TextFn)bound[6];
  pKVTAuthor = (TextFn)bound[7];
  return all;
}

/* Calls a function of two pointer arguments by pushing them itself, and
 * returns how many bytes of arguments the function removed from the stack:
 * 8 when it follows stdcall, 0 when it follows cdecl. */
static int ArgumentBytesRemoved(AnyFn fn, const void *first, const void *second, int32_t *result) {
  int left_on_stack;
  int32_t r;
  /* ESI is callee-saved under both cdecl and stdcall, so it still holds the stack pointer from
     before the two pushes when the call returns. ECX becomes the number of argument bytes still on
     the stack, and ESP is reset from ESI whichever convention ran. The result comes back in EAX.
     This works only on 32-bit x86. */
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
  /* Eight bytes were pushed: a cdecl callee leaves all 8 (8 - 8 = 0) and a stdcall callee removes
     them (8 - 0 = 8). */
  return 8 - left_on_stack;
}

/* ------------------------------------------------------- recorded calls */

typedef struct {
  char path[MAX_PATH + 32];
  /* Kept apart from the copied text so checks can compare it by identity with the archive name the
     test passed in. */
  const char *path_pointer;
  int32_t index, size, written;
  uint32_t file_count;
} ProgressCall;

/* Room for 64 calls; calls beyond that are counted but not stored, so checks can see the overflow
   in g_call_count. */
static ProgressCall g_calls[64];
static int g_call_count;

static int32_t KVT_CALL RecordProgress(const char *path, const TArchiveHeader *header, int32_t index,
                                       int32_t size, int32_t written) {
  if (g_call_count < 64) {
    ProgressCall *c = &g_calls[g_call_count];
    snprintf(c->path, sizeof c->path, "%s", path ? path : "(null)");
    c->path_pointer = path;
    c->index = index;
    c->size = size;
    c->written = written;
    /* 0xFFFFFFFF marks a call that came without a header, so it cannot be taken for a count of
       zero. */
    c->file_count = header ? header->FileCount : 0xFFFFFFFFu;
  }
  ++g_call_count;
  /* Any value works here; the test only checks that the library goes on whatever the callback
     returns. */
  return 77; /* ignored by the library */
}

typedef struct {
  int has_item;
  uint32_t file_count;
  TListItem item;
} ListCall;

static ListCall g_list[16];
static int g_list_count;
/* Zero-based index of the call that returns 1; -1 lets every call return 0. */
static int g_list_stop_at = -1; /* the call that returns nonzero */

static int32_t KVT_CALL RecordListing(const TArchiveHeader *header, const TListItem *item) {
  if (g_list_count < 16) {
    ListCall *c = &g_list[g_list_count];
    c->has_item = item != NULL;
    c->file_count = header->FileCount;
    if (item) c->item = *item;
  }
  /* Post-increment compares the index of this call, so with g_list_stop_at = 2 the third call (the
     second item) stops the listing and g_list_count ends at 3. */
  return g_list_count++ == g_list_stop_at ? 1 : 0;
}

/* ----------------------------------------------------------------- files */

typedef struct {
  const char *relative; /* below the source tree, with "\" */
  const char *directory; /* Destination as stored */
  const char *name;
  size_t size;
  int hidden;
} SourceFile;

/* The expected tree: root members stored with "\\" as Destination and those under docs with
   "/docs"; sizes cover empty, one partial block, more than one block and exactly two 1024-byte
   blocks. secret.txt is made hidden and system, and the archive still counts five members. */
static const SourceFile kFiles[] = {
    {"readme.txt", "\\", "readme.txt", 9, 0},
    {"empty.dat", "\\", "empty.dat", 0, 0},
    {"block.bin", "\\", "block.bin", 1500, 0},
    {"docs\\guide.txt", "/docs", "guide.txt", 2048, 0},
    {"docs\\secret.txt", "/docs", "secret.txt", 5, 1},
};
#define FILE_COUNT 5

/* Derives each byte from its position and the file's index so that every file has distinct
   content; for index 2 and i = 300 that gives (2100 + 62 + 1) & 0xFF = 115. */
static void Content(size_t index, char *out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = (char)((i * 7 + index * 31 + i / 256) & 0xFF);
}

static int WriteWholeFile(const char *path, const char *data, size_t size) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD put = 0;
  /* An empty file skips WriteFile; put stays 0, which then equals size. */
  BOOL ok = size == 0 || WriteFile(h, data, (DWORD)size, &put, NULL);
  CloseHandle(h);
  return ok && put == size;
}

/* The whole file in a new buffer, its size in *size; NULL when unreadable. */
static char *ReadWholeFile(const char *path, size_t *size) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return NULL;
  DWORD n = GetFileSize(h, NULL), got = 0;
  /* One extra byte so that an empty file still gets a buffer to return; the caller frees it. */
  char *data = malloc(n + 1);
  if (n > 0 && !ReadFile(h, data, n, &got, NULL)) got = 0;
  CloseHandle(h);
  /* A short read counts as unreadable, freeing the buffer and returning NULL. */
  if (got != n) {
    free(data);
    return NULL;
  }
  *size = n;
  return data;
}

static int SameBytes(const char *path, size_t index, size_t size) {
  size_t got_size = 0;
  char *got = ReadWholeFile(path, &got_size);
  char *want = malloc(size + 1);
  Content(index, want, size);
  /* A file that could not be read (got NULL) compares unequal. */
  int same = got && got_size == size && memcmp(got, want, size) == 0;
  free(got);
  free(want);
  return same;
}

static void Join(char *out, size_t n, const char *dir, const char *relative) {
  snprintf(out, n, "%s\\%s", dir, relative);
}

/* Removes a tree made by this program. */
static void RemoveTree(const char *dir) {
  char pattern[MAX_PATH];
  WIN32_FIND_DATAA data;
  snprintf(pattern, sizeof pattern, "%s\\*.*", dir);
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      char path[MAX_PATH];
      if (!strcmp(data.cFileName, ".") || !strcmp(data.cFileName, "..")) continue;
      Join(path, sizeof path, dir, data.cFileName);
      /* Clears hidden, system and read-only attributes first so that DeleteFileA and
         RemoveDirectoryA are not refused. */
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

/* ----------------------------------------------------------------- tests */

static void TestIdentity(void) {
  CHECK_INT(pDLLVersion(), 6);
  /* The three text exports are compared by content here and by pointer below; an equal pointer on
     each call shows that the library returns one fixed string. */
  const char *title = pKVTTitle(), *version = pKVTVersion(), *author = pKVTAuthor();
  CHECK_STR(title, "KVT tool");
  CHECK_STR(version, " v0.6");
  /* The author text is only required to start with a space, hold more than that space and stay on
     one line. */
  CHECK(author != NULL && author[0] == ' ' && strlen(author) > 1 && !strpbrk(author, "\r\n"));
  CHECK(pKVTTitle() == title);
  CHECK(pKVTVersion() == version);
  CHECK(pKVTAuthor() == author);
}

static void TestStdcall(void) {
  /* The probe tells the conventions apart: msvcrt's strcmp is cdecl,
   * KERNEL32's lstrcmpA is stdcall. */
  int32_t result = -1;
  AnyFn cdecl_fn = (AnyFn)GetProcAddress(GetModuleHandleA("msvcrt.dll"), "strcmp");
  AnyFn stdcall_fn = (AnyFn)GetProcAddress(GetModuleHandleA("kernel32.dll"), "lstrcmpA");
  /* Checks the probe against two system functions of known convention first, so that the result
     for ListKVT can be trusted. */
  if (CHECK(cdecl_fn && stdcall_fn)) {
    CHECK_INT(ArgumentBytesRemoved(cdecl_fn, "a", "a", &result), 0);
    CHECK_INT(result, 0);
    CHECK_INT(ArgumentBytesRemoved(stdcall_fn, "a", "a", &result), 8);
    CHECK_INT(result, 0);
  }
  /* ListKVT("", NULL) reads nothing: -1, and the callee cleans its two arguments. */
  int removed = ArgumentBytesRemoved((AnyFn)pListKVT, "", NULL, &result);
  CHECK_INT(result, KVT_ERR_EMPTY_NAME);
  CHECK_INT(removed, 8);
}

/* Checks the creation calls: start, then for each member -100 and one call
 * per block of 1024 bytes, then end. Fills order[] with the member index
 * (into kFiles) of each archive position. */
static void CheckCreationCalls(const char *archive, const char *src, int order[FILE_COUNT]) {
  int at = 0;
  /* The minimum is one start call, one end call and for each member one before-call and at least
     one data call; more than 64 calls would have overrun what g_calls stored. */
  if (!CHECK(g_call_count >= 2 + 2 * FILE_COUNT) || g_call_count > 64) return;
  CHECK(g_calls[at].path_pointer == archive);
  CHECK_INT(g_calls[at].index, -1);
  CHECK_INT(g_calls[at].size, -1);
  CHECK_INT(g_calls[at].written, -1);
  CHECK_INT(g_calls[at].file_count, FILE_COUNT);
  ++at;
  /* With kFiles the expected sequence is 13 calls: start, 5 member calls, data calls 1 for readme
     (9), none for empty.dat, 2 for block.bin (1024 and 476), 2 for guide.txt (1024 and 1024), 1
     for secret.txt (5), then end. */
  for (int member = 1; member <= FILE_COUNT; ++member) {
    const ProgressCall *before = &g_calls[at++];
    CHECK_INT(before->written, KVT_PROGRESS_MEMBER);
    CHECK_INT(before->index, member);
    int found = -1;
    /* Identifies the member by its full source path rather than assuming any order, and records
       that order for the later tests. */
    for (int f = 0; f < FILE_COUNT; ++f) {
      char path[MAX_PATH];
      Join(path, sizeof path, src, kFiles[f].relative);
      if (!strcmp(path, before->path)) found = f;
    }
    if (!Check(found >= 0, "the member's path is a source file's full path", __LINE__)) {
      printf("    path \"%s\"\n", before->path);
      return;
    }
    order[member - 1] = found;
    CHECK_INT(before->size, kFiles[found].size);
    for (size_t left = kFiles[found].size; left > 0;) {
      size_t block = left < 1024 ? left : 1024;
      const ProgressCall *data = &g_calls[at++];
      CHECK_STR(data->path, before->path);
      CHECK_INT(data->index, member);
      CHECK_INT(data->size, kFiles[found].size);
      CHECK_INT(data->written, block);
      left -= block;
    }
  }
  /* Exactly one call, the end call, must follow the last data call. */
  CHECK_INT(g_call_count, at + 1);
  CHECK(g_calls[at].path_pointer == archive);
  CHECK_INT(g_calls[at].index, -2);
  CHECK_INT(g_calls[at].size, -2);
  CHECK_INT(g_calls[at].written, -2);
}

static void TestParse(const char *archive, const int order[FILE_COUNT]) {
  /* Static because the arrays span KVT_MAX_ENTRIES; zeros is a reference block of cleared bytes
     used by the memcmp checks. */
  static TArchiveEntry entries[KVT_MAX_ENTRIES];
  static TEntryOffsets offsets[KVT_MAX_ENTRIES];
  static unsigned char zeros[KVT_OFFSET_TABLE_BYTES];
  TArchiveHeader header;
  /* The checks take the data to begin after a 16-byte header and 53 bytes per entry: 16 + 53 * 5 =
     281 here. */
  const size_t table = 53 * FILE_COUNT;
  /* Fills everything with 0xFF so the checks can tell which bytes the library wrote. */
  memset(&header, 0xFF, sizeof header);
  memset(entries, 0xFF, sizeof entries);
  memset(offsets, 0xFF, sizeof offsets);
  CHECK_INT(pParseKVTArchive(archive, &header, entries, offsets), FILE_COUNT);
  CHECK_INT(header.FileCount, FILE_COUNT);
  CHECK_INT(header.CompressionType, 1);
  CHECK_INT(header.DataStart, 16 + table);
  CHECK_INT(header.Reserved, 0);
  /* Member data lie back to back in archive order, each StartOffset equal to the previous
     EndOffset. */
  uint32_t start = 16 + table;
  for (int i = 0; i < FILE_COUNT; ++i) {
    const SourceFile *f = &kFiles[order[i]];
    CHECK_STR(entries[i].FileName, f->name);
    CHECK_STR(entries[i].Destination, f->directory);
    CHECK_INT(entries[i].FileSize, f->size);
    CHECK_INT(entries[i].FileNumber, i + 1);
    CHECK_INT(offsets[i].StartOffset, start);
    start += (uint32_t)f->size;
    CHECK_INT(offsets[i].EndOffset, start);
  }
  /* The library writes only the entries it reads; the offsets are cleared. */
  const unsigned char *bytes = (const unsigned char *)entries;
  size_t untouched = 0;
  /* Every byte of entries past the first five entries must still be 0xFF. */
  for (size_t i = table; i < sizeof entries; ++i) untouched += bytes[i] == 0xFF;
  CHECK_INT(untouched, sizeof entries - table);
  CHECK(memcmp(&offsets[FILE_COUNT], zeros, sizeof offsets - FILE_COUNT * sizeof offsets[0]) == 0);

  /* A blank name: -1; header and offsets cleared, entries left as they were. */
  memset(&header, 0xFF, sizeof header);
  memset(entries, 0xFF, sizeof entries);
  memset(offsets, 0xFF, sizeof offsets);
  CHECK_INT(pParseKVTArchive("   ", &header, entries, offsets), KVT_ERR_EMPTY_NAME);
  CHECK(memcmp(&header, zeros, sizeof header) == 0);
  CHECK(memcmp(offsets, zeros, sizeof offsets) == 0);
  untouched = 0;
  for (size_t i = 0; i < sizeof entries; ++i) untouched += bytes[i] == 0xFF;
  CHECK_INT(untouched, sizeof entries);
  /* A NULL name is reported like a blank one. */
  CHECK_INT(pParseKVTArchive(NULL, &header, entries, offsets), KVT_ERR_EMPTY_NAME);
}

static void TestList(const char *archive, const int order[FILE_COUNT]) {
  g_list_count = 0;
  g_list_stop_at = -1;
  CHECK_INT(pListKVT(archive, RecordListing), FILE_COUNT);
  CHECK_INT(g_list_count, 1 + FILE_COUNT);
  CHECK(!g_list[0].has_item);
  uint32_t start = 16 + 53 * FILE_COUNT;
  /* Bounded by g_list_count as well, so a short listing cannot send the checks into unrecorded
     slots. */
  for (int i = 1; i <= FILE_COUNT && i < g_list_count; ++i) {
    const TListItem *item = &g_list[i].item;
    const SourceFile *f = &kFiles[order[i - 1]];
    CHECK(g_list[i].has_item);
    CHECK_INT(g_list[i].file_count, FILE_COUNT);
    CHECK_STR(item->FileName, f->name);
    CHECK_STR(item->Destination, f->directory);
    CHECK_INT(item->FileSize, f->size);
    CHECK_INT(item->FileNumber, i);
    CHECK_INT(item->StartOffset, start);
    start += (uint32_t)f->size;
    CHECK_INT(item->EndOffset, start);
  }
  /* A nonzero result on item 2 ends the listing; the count stays. */
  g_list_count = 0;
  g_list_stop_at = 2;
  CHECK_INT(pListKVT(archive, RecordListing), FILE_COUNT);
  CHECK_INT(g_list_count, 3);
  /* The name check comes before the callback check: "" with NULL gave KVT_ERR_EMPTY_NAME in
     TestStdcall, while a real archive with NULL gives KVT_ERR_NO_CALLBACK. */
  CHECK_INT(pListKVT(archive, NULL), KVT_ERR_NO_CALLBACK);
}

static void TestExtract(const char *archive, const char *base, const int order[FILE_COUNT]) {
  char target[MAX_PATH];
  Join(target, sizeof target, base, "out");
  CHECK(CreateDirectoryA(target, NULL));
  g_call_count = 0;
  CHECK_INT(pExtractKVT(archive, target, RecordProgress), FILE_COUNT);
  /* Unlike creation, extraction makes one data call per member carrying its whole size, empty.dat
     included, so the count is 1 + 2 * 5 + 1 = 12. */
  if (!CHECK_INT(g_call_count, 2 + 2 * FILE_COUNT)) return;
  CHECK(g_calls[0].path_pointer == archive);
  CHECK_INT(g_calls[0].written, -1);
  CHECK_INT(g_calls[0].index, -1);
  for (int i = 0; i < FILE_COUNT; ++i) {
    const SourceFile *f = &kFiles[order[i]];
    char path[MAX_PATH];
    Join(path, sizeof path, target, f->relative);
    const ProgressCall *before = &g_calls[1 + 2 * i], *data = &g_calls[2 + 2 * i];
    CHECK_STR(before->path, path);
    CHECK_INT(before->index, i + 1);
    CHECK_INT(before->size, f->size);
    CHECK_INT(before->written, KVT_PROGRESS_MEMBER);
    CHECK_STR(data->path, path);
    CHECK_INT(data->written, f->size);
    if (!Check(SameBytes(path, (size_t)order[i], f->size), "extracted file equals its source", __LINE__))
      printf("    %s\n", path);
  }
  CHECK(g_calls[1 + 2 * FILE_COUNT].path_pointer == archive);
  CHECK_INT(g_calls[1 + 2 * FILE_COUNT].written, -2);

  /* No target: the current directory, which is the same after the call. */
  char here[MAX_PATH], after[MAX_PATH];
  Join(here, sizeof here, base, "here");
  CHECK(CreateDirectoryA(here, NULL));
  CHECK(SetCurrentDirectoryA(here));
  /* A NULL target and NULL callback must also work; the files are then checked by kFiles index,
     not by archive order. */
  CHECK_INT(pExtractKVT(archive, NULL, NULL), FILE_COUNT);
  GetCurrentDirectoryA(sizeof after, after);
  CHECK_STR(after, here);
  for (int f = 0; f < FILE_COUNT; ++f) {
    char path[MAX_PATH];
    Join(path, sizeof path, here, kFiles[f].relative);
    CHECK(SameBytes(path, (size_t)f, kFiles[f].size));
  }
  /* Leaves here so that RemoveTree can delete the directory that was current. */
  SetCurrentDirectoryA(base);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    printf("usage: %s PATH\\TO\\kvtunit.dll\n", argv[0]);
    /* 2 marks a usage error, kept apart from 1 for failed checks. */
    return 2;
  }
  HMODULE dll = LoadLibraryA(argv[1]);
  if (!Check(dll != NULL, "LoadLibraryA of the library", __LINE__)) {
    printf("    %s: error %lu\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  if (BindExports(dll)) {
    TestIdentity();
    TestStdcall();

    /* A scratch tree under the temporary directory, named by drive letter. */
    char temp[MAX_PATH], base[MAX_PATH], src[MAX_PATH], archive[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    /* The process id keeps concurrent runs apart; any leftover tree of that name is removed before
       it is made again. */
    snprintf(base, sizeof base, "%skvt-dll-client-%lu", temp, (unsigned long)GetCurrentProcessId());
    RemoveTree(base);
    CHECK(CreateDirectoryA(base, NULL));
    /* The library's paths are expected to start with a drive letter, so a base of another form
       would make later checks meaningless. */
    CHECK(base[1] == ':');
    Join(src, sizeof src, base, "src");
    CHECK(CreateDirectoryA(src, NULL));
    char docs[MAX_PATH];
    Join(docs, sizeof docs, src, "docs");
    CHECK(CreateDirectoryA(docs, NULL));
    for (int f = 0; f < FILE_COUNT; ++f) {
      char path[MAX_PATH];
      char *data = malloc(kFiles[f].size + 1);
      Content((size_t)f, data, kFiles[f].size);
      Join(path, sizeof path, src, kFiles[f].relative);
      CHECK(WriteWholeFile(path, data, kFiles[f].size));
      if (kFiles[f].hidden) CHECK(SetFileAttributesA(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
      free(data);
    }
    Join(archive, sizeof archive, base, "tree.kvt");

    /* Nothing fits: 0, no archive, no call. */
    char spec[MAX_PATH];
    /* A pattern that matches no file must give 0 members, no progress call and no archive file. */
    snprintf(spec, sizeof spec, "%s\\*.none", src);
    g_call_count = 0;
    CHECK_INT(pCreateKVT(archive, spec, RecordProgress), 0);
    CHECK_INT(g_call_count, 0);
    CHECK(GetFileAttributesA(archive) == INVALID_FILE_ATTRIBUTES);

    int order[FILE_COUNT] = {0};
    snprintf(spec, sizeof spec, "%s\\*.*", src);
    g_call_count = 0;
    CHECK_INT(pCreateKVT(archive, spec, RecordProgress), FILE_COUNT);
    CheckCreationCalls(archive, src, order);
    size_t archive_size = 0;
    char *bytes = ReadWholeFile(archive, &archive_size);
    /* Header and table (281), member data (9 + 0 + 1500 + 2048 + 5 = 3562) and a 4-byte trailer:
       3847 bytes. */
    CHECK_INT(archive_size, 16 + 53 * FILE_COUNT + 9 + 0 + 1500 + 2048 + 5 + 4);
    CHECK(bytes && memcmp(bytes + archive_size - 4, "\x26\x0D\x80\x0B", 4) == 0);
    free(bytes);

    /* These tests all read the archive made above and take order from CheckCreationCalls. */
    TestParse(archive, order);
    TestList(archive, order);
    CHECK_INT(pListKVT("no such archive.kvt", NULL), KVT_ERR_OPEN);
    TestExtract(archive, base, order);
    /* The scratch tree is kept when any check failed, so its files can be inspected. */
    if (g_failed == 0) RemoveTree(base);
  }
  FreeLibrary(dll);
  printf("dll_client: %d checks, %d failed\n", g_checks, g_failed);
  return g_failed ? 1 : 0;
}
