/* Runs one operation of kvtunit.dll, loaded at run time, for the scripts
 * that compare the Windows library with the Linux build.
 *
 * Usage: kvtunit_cli PATH\TO\kvtunit.dll create ARCHIVE FILESPEC
 *        kvtunit_cli PATH\TO\kvtunit.dll extract ARCHIVE TARGET
 * Prints the operation's result; the exit status is 0 for a count, 1 for a
 * negative result and 2 for a usage or loading error. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "kvtunit.h"

typedef int32_t(KVT_CALL *Operation)(const char *, const char *, TProgressCallback);

int main(int argc, char **argv) {
  if (argc != 5 || (strcmp(argv[2], "create") != 0 && strcmp(argv[2], "extract") != 0)) {
    fprintf(stderr, "usage: kvtunit_cli DLL create ARCHIVE FILESPEC | extract ARCHIVE TARGET\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA(argv[1]);
  if (!dll) {
    fprintf(stderr, "kvtunit_cli: cannot load %s: error %lu\n", argv[1], (unsigned long)GetLastError());
    return 2;
  }
  const char *name = strcmp(argv[2], "create") == 0 ? "CreateKVT" : "ExtractKVT";
  Operation op = (Operation)(void (*)(void))GetProcAddress(dll, name);
  if (!op) {
    fprintf(stderr, "kvtunit_cli: %s is not exported\n", name);
    return 2;
  }
  int32_t result = op(argv[3], argv[4], NULL);
  printf("%s: %ld\n", name, (long)result);
  FreeLibrary(dll);
  return result < 0 ? 1 : 0;
}
