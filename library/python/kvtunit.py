"""Python access to kvtunit, the KVT archive library, through ctypes.

A KVT archive is one uncompressed file that holds a tree of files: a 16-byte
header, a table of 53-byte entries (name, size, relative directory, number),
the members' bytes back to back and a 4-byte trailer.

    import kvtunit
    count = kvtunit.create("backup.kvt", "/srv/data/*")
    header, members = kvtunit.list_archive("backup.kvt")
    for m in members:
        print(m.number, m.destination, m.name, m.size)
    kvtunit.extract("backup.kvt", "/tmp/restore")

Failures are raised as KvtError, whose ``code`` is the library's negative
result code and whose ``meaning`` says what it stands for.

Finding the library: ``Library(path)`` loads the file at ``path``. Without a
path (and for the module-level functions, which use one shared ``Library()``
loaded on first use) the environment variable KVTUNIT_LIBRARY names the file;
without it, the library installed with this module (``cmake --install`` and
the packages put the module where the interpreter finds installed packages,
and record where the library lies from there); then the system's loader is
asked for ``libkvtunit.so.6`` (so LD_LIBRARY_PATH and the loader's cache
apply), and failing that for the name that ``ctypes.util.find_library``
gives. On Windows the library beside the module is ``x64\\kvtunit.dll`` for a
64-bit interpreter and ``x86\\kvtunit.dll`` for a 32-bit one (as the Windows
zip lays them out), or ``kvtunit.dll`` itself beside the module; then the
system's search for ``kvtunit.dll``. A library whose DLLVersion() is not 6
is refused.

Text: names cross the library as 8-bit strings, passed through unchanged.
Paths given to this module may be str, bytes or os.PathLike; str is encoded
with os.fsencode. The library reads a name up to its first NUL, so a path
holding a NUL character is refused with ValueError, naming the argument,
before the library is called. Text read from the archive (member names and
directories) and the paths handed to progress functions are decoded with
os.fsdecode: the file system encoding with the 'surrogateescape' error
handler on POSIX, so bytes that are not valid in that encoding survive as
lone surrogates and os.fsencode gives the original bytes back.

Progress functions: ``extract`` and ``create`` take an optional function
called as ``progress(path, index, size, written)`` while the library works,
on the calling thread. ``written`` tells the kind of call:

    START (-1)     once at the start; path is the archive, index and size -1
    MEMBER (-100)  before a member; path is the output file (extraction) or
                   the source file (creation), index its 1-based position in
                   the table, size its size in bytes
    END (-2)       once at the end; path is the archive, index and size -2
    0 or more      after data were written for the member announced last:
                   extraction makes one such call per member with the
                   member's byte count; creation one per block of at most
                   1024 bytes with that block's count (none for an empty file)

A progress function cannot stop the operation: the library ignores what it
returns. If it raises, the exception is kept, the function is not called
again during that operation, the operation runs to its end, and then the
exception is raised from ``extract`` or ``create`` (the operation's count is
then lost; its effects on disk stand).

Threads: the library's calls release the interpreter lock while they run.
No call keeps state or changes the process's current directory: listing,
parsing, extraction and creation may run on many threads at once (readers
also on the same archive), and a callback may call the library again.

On 32-bit Windows the library uses the stdcall convention; this module then
loads it with ctypes.WinDLL and declares its callbacks with WINFUNCTYPE. On
64-bit Windows there is one calling convention: CDLL and CFUNCTYPE, as on
Linux.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import struct
import sys
import threading
from dataclasses import dataclass
from typing import Callable, List, NamedTuple, Optional, Union

__all__ = [
    "START", "MEMBER", "END", "MAX_ENTRIES", "SONAME", "MEANINGS",
    "KvtError", "Header", "Member", "Listing", "Identity", "Library",
    "ArchiveHeader", "ArchiveEntry", "EntryOffsets", "ListItem",
    "list_archive", "extract", "create", "version", "identity", "default_library",
]

SONAME = "libkvtunit.so.6"
DLL_VERSION = 6
# Where the library lies, relative to this file's directory, when both are
# installed; set in the installed copy of the module, None in the source.
_LIBRARY_DIR_FROM_MODULE: Optional[str] = None
MAX_ENTRIES = 2048

# Markers in the ``written`` argument of a progress function.
START = -1
MEMBER = -100
END = -2

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
ProgressFunction = Callable[[str, int, int, int], object]

# Every negative result the library returns, with what it means.
MEANINGS = {
    -1: "the archive name is empty (after removing blanks and control characters around it)",
    -2: "the archive cannot be opened for reading",
    -3: "the archive's 16-byte header cannot be read in full",
    -4: "the archive's header is not valid (file count 0 or above 2048, "
        "data start 0, or a compression type other than 1)",
    -5: "the archive's entry table cannot be read in full",
    -6: "a record pointer passed to ParseKVTArchive is null",
    -100: "the archive cannot be opened a second time to copy its members (no longer returned)",
    -200: "the archive was read, but no listing callback was given",
    -300: "the archive file cannot be created or written (or its name is empty, or begins or ends with a blank or control character)",
    -301: "more than 2048 files fit the filespec",
    -302: "a file name is longer than 29 characters or a relative directory longer than 14",
    -303: "a file, or the archive, would reach 2 GiB (2^31 bytes)",
    -500: "the library failed inside (out of memory or another internal failure)",
}


class KvtError(Exception):
    """A negative result of the library. ``code`` is the number as returned,
    ``meaning`` its description, ``operation`` the library function and
    ``path`` the archive it was working on."""

    def __init__(self, code: int, operation: str = "", path: Optional[str] = None):
        self.code = code
        self.meaning = MEANINGS.get(code, "unknown result code")
        self.operation = operation
        self.path = path
        where = f"{operation}({path!r})" if operation and path is not None else operation
        super().__init__(f"{where + ': ' if where else ''}{self.meaning} [{code}]")


# ---- the packed records, laid out as in the archive -------------------------

class ArchiveHeader(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("FileCount", ctypes.c_uint32), ("CompressionType", ctypes.c_uint32),
                ("DataStart", ctypes.c_uint32), ("Reserved", ctypes.c_uint32)]


class ArchiveEntry(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("FileName", ctypes.c_char * 30), ("FileSize", ctypes.c_uint32),
                ("Destination", ctypes.c_char * 15), ("FileNumber", ctypes.c_uint32)]


class EntryOffsets(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("StartOffset", ctypes.c_uint32), ("EndOffset", ctypes.c_uint32)]


class ListItem(ctypes.Structure):
    _pack_ = 1
    _fields_ = ArchiveEntry._fields_ + EntryOffsets._fields_


assert ctypes.sizeof(ArchiveHeader) == 16
assert ctypes.sizeof(ArchiveEntry) == 53
assert ctypes.sizeof(EntryOffsets) == 8
assert ctypes.sizeof(ListItem) == 61
assert ListItem.StartOffset.offset == 53 and ArchiveEntry.Destination.offset == 34
assert sys.byteorder == "little", "the records are little-endian, as the library reads them"

_STDCALL = sys.platform == "win32" and struct.calcsize("P") == 4
_FUNCTYPE = ctypes.WINFUNCTYPE if _STDCALL else ctypes.CFUNCTYPE  # type: ignore[attr-defined]

ListCallback = _FUNCTYPE(ctypes.c_int32, ctypes.POINTER(ArchiveHeader), ctypes.POINTER(ListItem))
ProgressCallback = _FUNCTYPE(ctypes.c_int32, ctypes.c_char_p, ctypes.POINTER(ArchiveHeader),
                             ctypes.c_int32, ctypes.c_int32, ctypes.c_int32)


class _NullOr:
    """Argument type of a callback parameter that also takes None (NULL)."""

    def __init__(self, function_type):
        self.function_type = function_type

    def from_param(self, value):
        return None if value is None else self.function_type.from_param(value)


# ---- what the wrappers return ----------------------------------------------

@dataclass(frozen=True)
class Header:
    file_count: int
    compression_type: int
    data_start: int
    reserved: int

    @classmethod
    def from_record(cls, h: ArchiveHeader) -> "Header":
        return cls(h.FileCount, h.CompressionType, h.DataStart, h.Reserved)


@dataclass(frozen=True)
class Member:
    """One member of an archive, as listed.

    ``destination`` is its directory relative to the archived tree, as stored:
    "\\" for the tree's top, otherwise a path with "/" such as "/docs".
    ``number`` is its 1-based position in the table; ``start_offset`` and
    ``end_offset`` (one past its last byte) locate its data in the file."""
    name: str
    size: int
    destination: str
    number: int
    start_offset: int
    end_offset: int


class Listing(NamedTuple):
    header: Header
    members: List[Member]


class Identity(NamedTuple):
    title: str
    version: str
    author: str


def _field_text(raw: bytes) -> str:
    # ctypes gives a char array's bytes up to its first NUL (or the whole
    # field when it has none).
    return os.fsdecode(raw)


def _path_bytes(path: Optional[PathArg], argument: str) -> Optional[bytes]:
    """The bytes handed to the library for ``path``. The library reads a name
    up to its first NUL, so a name holding one would quietly stand for a
    shorter name: it is refused with ValueError naming ``argument``."""
    if path is None:
        return None
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError(f"the {argument} argument holds a NUL character, which cannot be "
                         f"passed to the library: {path!r}")
    return encoded


class _ProgressRelay:
    """Calls the user's progress function from the library and keeps the
    first exception instead of letting it reach the C side."""

    def __init__(self, progress: Optional[ProgressFunction]):
        self.progress = progress
        self.error: Optional[BaseException] = None
        self.c_function = ProgressCallback(self._call) if progress else None

    def _call(self, path, _header, index, size, written):
        if self.error is None:
            try:
                self.progress(os.fsdecode(path) if path is not None else "", index, size, written)
            except BaseException as error:  # also KeyboardInterrupt: re-raised after the call
                self.error = error
        return 0

    def raise_pending(self) -> None:
        if self.error is not None:
            error, self.error = self.error, None
            raise error


def _installed_library(module_dir: Optional[str] = None, platform: str = sys.platform,
                       pointer_bytes: int = struct.calcsize("P")) -> Optional[str]:
    """The library installed with this module, or None when there is none:
    on Windows the DLL of the interpreter's width beside the module, else
    the library where the install recorded it."""
    here = module_dir or os.path.dirname(os.path.abspath(__file__))
    if platform == "win32":
        candidates = [os.path.join(here, "x64" if pointer_bytes == 8 else "x86", "kvtunit.dll"),
                      os.path.join(here, "kvtunit.dll")]
    elif _LIBRARY_DIR_FROM_MODULE is not None:
        candidates = [os.path.join(here, _LIBRARY_DIR_FROM_MODULE, SONAME)]
    else:
        candidates = []
    return next((c for c in candidates if os.path.isfile(c)), None)


class Library:
    """The loaded kvtunit library. ``cdll`` is the ctypes library with the
    prototypes of its eight functions declared."""

    def __init__(self, path: Optional[PathArg] = None):
        loader = ctypes.WinDLL if _STDCALL else ctypes.CDLL  # type: ignore[attr-defined]
        if path is None:
            path = os.environ.get("KVTUNIT_LIBRARY") or _installed_library()
        if path is not None:
            self.cdll = loader(os.fsdecode(path))
        else:
            name = "kvtunit.dll" if sys.platform == "win32" else SONAME
            try:
                self.cdll = loader(name)
            except OSError:
                found = ctypes.util.find_library("kvtunit")
                if not found:
                    raise OSError(f"kvtunit library not found: set KVTUNIT_LIBRARY or install "
                                  f"{name}") from None
                self.cdll = loader(found)
        self._declare()
        found_version = self.cdll.DLLVersion()
        if found_version != DLL_VERSION:
            raise OSError(f"kvtunit library {self.cdll._name} has DLLVersion {found_version}, "
                          f"not {DLL_VERSION}")

    def _declare(self) -> None:
        c = self.cdll
        c.DLLVersion.argtypes = []
        c.DLLVersion.restype = ctypes.c_int32
        for name in ("KVTTitle", "KVTVersion", "KVTAuthor"):
            getattr(c, name).argtypes = []
            getattr(c, name).restype = ctypes.c_char_p
        c.ParseKVTArchive.argtypes = [ctypes.c_char_p, ctypes.POINTER(ArchiveHeader),
                                      ctypes.POINTER(ArchiveEntry), ctypes.POINTER(EntryOffsets)]
        c.ParseKVTArchive.restype = ctypes.c_int32
        c.ListKVT.argtypes = [ctypes.c_char_p, _NullOr(ListCallback)]
        c.ListKVT.restype = ctypes.c_int32
        c.ExtractKVT.argtypes = [ctypes.c_char_p, ctypes.c_char_p, _NullOr(ProgressCallback)]
        c.ExtractKVT.restype = ctypes.c_int32
        c.CreateKVT.argtypes = [ctypes.c_char_p, ctypes.c_char_p, _NullOr(ProgressCallback)]
        c.CreateKVT.restype = ctypes.c_int32

    def version(self) -> int:
        """DLLVersion(): 6."""
        return self.cdll.DLLVersion()

    def identity(self) -> Identity:
        """The title, version and author texts; the version and the author
        begin with a blank, as the library gives them."""
        c = self.cdll
        return Identity(*(os.fsdecode(f()) for f in (c.KVTTitle, c.KVTVersion, c.KVTAuthor)))

    def list_archive(self, path: PathArg) -> Listing:
        """The header and the members of the archive at ``path``, in table
        order. Raises KvtError with -1 to -5 when its index cannot be read.
        The listing always passes a callback, so -200 does not arise here."""
        members: List[Member] = []
        headers: List[Header] = []

        def on_item(header_p, item_p):
            # Runs inside the library: copy what is kept, never raise.
            try:
                if not item_p:
                    headers.append(Header.from_record(header_p.contents))
                else:
                    item = item_p.contents
                    members.append(Member(_field_text(item.FileName), item.FileSize,
                                          _field_text(item.Destination), item.FileNumber,
                                          item.StartOffset, item.EndOffset))
                return 0
            except BaseException as error:  # stop listing; reported below
                failures.append(error)
                return 1

        failures: List[BaseException] = []
        result = self.cdll.ListKVT(_path_bytes(path, "path"), ListCallback(on_item))
        if failures:
            raise failures[0]
        if result < 0:
            raise KvtError(result, "ListKVT", os.fsdecode(path))
        return Listing(headers[0], members)

    def extract(self, archive: PathArg, target: Optional[PathArg] = None,
                progress: Optional[ProgressFunction] = None) -> int:
        """Writes the members of ``archive`` below ``target`` (the current
        directory when None, made with its missing parents), recreating
        their directories at any depth. Returns the number of members
        written; members that cannot be written, or that would leave the
        target, are passed over."""
        return self._with_progress("ExtractKVT", archive, target, "target", progress)

    def create(self, archive: PathArg, filespec: PathArg,
               progress: Optional[ProgressFunction] = None) -> int:
        """Creates ``archive`` from ``filespec``: a directory and a mask with
        "*" and "?" such as "/srv/data/*.txt" (every fitting file below the
        directory, recursively), or a plain file name (every file of that
        name below the current directory). Returns the number of files
        archived; 0, with no archive written, when nothing fits."""
        return self._with_progress("CreateKVT", archive, filespec, "filespec", progress)

    def _with_progress(self, function: str, archive: PathArg, second: Optional[PathArg],
                       second_name: str, progress: Optional[ProgressFunction]) -> int:
        """Calls ExtractKVT or CreateKVT with the progress function relayed;
        raises what the progress function raised, then KvtError for a
        negative result. ``second_name`` names the second path in errors."""
        archive_bytes = _path_bytes(archive, "archive")
        second_bytes = _path_bytes(second, second_name)
        relay = _ProgressRelay(progress)
        result = getattr(self.cdll, function)(archive_bytes, second_bytes, relay.c_function)
        relay.raise_pending()
        if result < 0:
            raise KvtError(result, function, os.fsdecode(archive))
        return result


_default: Optional[Library] = None
_default_lock = threading.Lock()


def default_library() -> Library:
    """The Library that the module-level functions use, loaded on first use."""
    global _default
    with _default_lock:
        if _default is None:
            _default = Library()
        return _default


def list_archive(path: PathArg) -> Listing:
    return default_library().list_archive(path)


def extract(archive: PathArg, target: Optional[PathArg] = None,
            progress: Optional[ProgressFunction] = None) -> int:
    return default_library().extract(archive, target, progress)


def create(archive: PathArg, filespec: PathArg,
           progress: Optional[ProgressFunction] = None) -> int:
    return default_library().create(archive, filespec, progress)


def version() -> int:
    return default_library().version()


def identity() -> Identity:
    return default_library().identity()


list_archive.__doc__ = Library.list_archive.__doc__
extract.__doc__ = Library.extract.__doc__
create.__doc__ = Library.create.__doc__
version.__doc__ = Library.version.__doc__
identity.__doc__ = Library.identity.__doc__
