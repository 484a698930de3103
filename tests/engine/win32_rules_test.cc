// The Windows build on a real Windows file system: its native rules (case,
// "*.*", "\" and drive letters), hidden and system files, sharing, the
// current directory, reparse points, and paths beyond 255 characters.
#include <gtest/gtest.h>

#include "platform/windows_api.h"
#include <winioctl.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "create.h"
#include "extract.h"
#include "index_reader.h"
#include "kvt_abi.h"
#include "path_rules.h"
#include "platform/file_system.h"
#include "problem_text.h"
#include "search.h"
#include "test_support.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using test::MakeDirs;
using test::NamesIn;
using test::ProgressRecorder;
using test::RawArchive;
using test::ReadFile;
using test::ScopedCurrentDir;
using test::ScopedTempDir;
using test::WriteFile;

// Stored members of an archive: "Destination|FileName" -> the member's bytes.
std::map<std::string, std::string> Members(const std::string& archive) {
  auto index = NewIndex();
  std::map<std::string, std::string> out;
  const int32_t count = ParseKVTArchive(archive.c_str(), &index->header, index->entries, index->offsets);
  if (count <= 0) return out;
  const std::string bytes = ReadFile(archive);
  for (int32_t i = 0; i < count; ++i)
    out[std::string(index->entries[i].Destination) + "|" + index->entries[i].FileName] =
        bytes.substr(index->offsets[i].StartOffset, index->entries[i].FileSize);
  return out;
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH + 1];
  DWORD n = ::GetCurrentDirectoryA(sizeof buffer, buffer);
  return std::string(buffer, n);
}

TEST(Win32RulesTest, NativeRulesAreTheWindowsRulesWithTheLocalesComparison) {
  const PathRules& rules = NativeRules();
  EXPECT_EQ(rules.separator, '\\');
  EXPECT_STREQ(rules.all_files, "*.*");
  EXPECT_TRUE(rules.drive_letters);
  EXPECT_TRUE(MatchesWildcard("*.TXT", "a.txt"));
  EXPECT_TRUE(MatchesWildcard("readme.*", "README.TXT"));
  EXPECT_EQ(CompareFileNames("README.TXT", "readme.txt"), 0);
  EXPECT_NE(CompareFileNames("readme.txt", "readme.txt "), 0);
  EXPECT_NE(CompareFileNames("a.txt", "b.txt"), 0);
  EXPECT_EQ(AddTrailingSeparator("C:\\temp"), "C:\\temp\\");
  EXPECT_EQ(ToNativeSeparators("/docs/old"), "\\docs\\old");
  if (::GetACP() == 1252) {
    // The locale folds beyond a to z; the matcher folds a to z only.
    EXPECT_EQ(CompareFileNames("\xC4rger.txt", "\xE4rger.txt"), 0);
    EXPECT_FALSE(MatchesWildcard("\xC4*", "\xE4rger.txt"));
  }
}

TEST(Win32RulesTest, WalkJoinsWithBackslashAndFindsHiddenAndSystemEntries) {
  ScopedTempDir tmp;
  const std::string root = tmp / "root";
  MakeDirs(root + "\\sub\\deeper");
  WriteFile(root + "\\a.txt", "12345");
  WriteFile(root + "\\sub\\hidden.sys", "hs");
  WriteFile(root + "\\sub\\deeper\\c", "c");
  ASSERT_TRUE(::SetFileAttributesA((root + "\\sub\\hidden.sys").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(::SetFileAttributesA((root + "\\sub\\deeper").c_str(), FILE_ATTRIBUTE_HIDDEN));
  std::map<std::string, TSearchRec> seen;
  std::vector<std::string> order;
  // The root given with a trailing separator of either kind.
  SearchRecursive(root + "/", [&](const std::string& path, const TSearchRec& e) {
    seen[path] = e;
    order.push_back(path);
    return 0;
  });
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[root + "\\a.txt"].size, 5u);
  EXPECT_EQ(seen[root + "\\a.txt"].attributes & platform::kAttrDirectory, 0u);
  EXPECT_NE(seen[root + "\\sub"].attributes & platform::kAttrDirectory, 0u);
  const uint32_t hidden_system = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  EXPECT_EQ(seen[root + "\\sub\\hidden.sys"].attributes & hidden_system, hidden_system);
  EXPECT_EQ(seen[root + "\\sub\\hidden.sys"].size, 2u);
  EXPECT_NE(seen[root + "\\sub\\deeper"].attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_TRUE(seen[root + "\\sub\\deeper"].enter);
  EXPECT_EQ(seen[root + "\\sub\\deeper\\c"].size, 1u);
  for (const std::string& path : order) EXPECT_EQ(path.find('/'), std::string::npos) << path;
}

TEST(Win32RulesTest, CreationFromADriveLetterFilespecStoresWindowsDestinations) {
  ScopedTempDir tmp;
  ASSERT_EQ(tmp.path()[1], ':') << "the scratch directory is named by drive letter";
  const std::string src = tmp / "src";
  MakeDirs(src + "\\docs");
  WriteFile(src + "\\top.txt", "top");
  WriteFile(src + "\\docs\\Guide.TXT", "guide");
  WriteFile(src + "\\docs\\secret.dat", "secret");
  WriteFile(src + "\\other.bin", "other");
  ASSERT_TRUE(::SetFileAttributesA((src + "\\docs\\secret.dat").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  const std::string archive = tmp / "all.kvt";
  ProgressRecorder recorder;
  ASSERT_EQ(CreateArchive(archive.c_str(), (src + "\\*.*").c_str(), recorder.fn(), nullptr), 4);
  EXPECT_EQ(Members(archive), (std::map<std::string, std::string>{{"\\|top.txt", "top"},
                                                                  {"\\|other.bin", "other"},
                                                                  {"/docs|Guide.TXT", "guide"},
                                                                  {"/docs|secret.dat", "secret"}}));
  for (const test::ProgressCall& c : recorder.calls) {
    if (c.written == KVT_PROGRESS_MEMBER) {
      EXPECT_EQ(c.path.rfind(src + "\\", 0), 0u) << c.path;
    }
  }

  // A mask in upper case takes lower-case names, and a base directory named
  // in other letters still gives the members' relative directories.
  const std::string upper = tmp / "upper.kvt";
  std::string spec = src + "\\*.TXT";
  std::transform(spec.begin(), spec.end(), spec.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  ASSERT_EQ(CreateArchive(upper.c_str(), spec.c_str(), {}, nullptr), 2);
  EXPECT_EQ(Members(upper), (std::map<std::string, std::string>{{"\\|top.txt", "top"},
                                                                {"/docs|Guide.TXT", "guide"}}));

  // A plain name matches any case, in the current directory and below.
  ScopedCurrentDir cwd(src);
  const std::string plain = tmp / "plain.kvt";
  ASSERT_EQ(CreateArchive(plain.c_str(), "guide.txt", {}, nullptr), 1);
  EXPECT_EQ(Members(plain), (std::map<std::string, std::string>{{"/docs|Guide.TXT", "guide"}}));
}

TEST(Win32RulesTest, ExtractionIntoADriveLetterTargetNeverChangesTheCurrentDirectory) {
  ScopedTempDir tmp;
  const std::string src = tmp / "src";
  MakeDirs(src + "\\docs");
  WriteFile(src + "\\a.txt", "A");
  WriteFile(src + "\\docs\\b.txt", "BB");
  const std::string archive = tmp / "x.kvt";
  ASSERT_EQ(CreateArchive(archive.c_str(), (src + "\\*.*").c_str(), {}, nullptr), 2);

  const std::string target = tmp / "out";
  MakeDirs(target);
  ScopedCurrentDir cwd(tmp.path());
  const std::string before = CurrentDirectory();
  std::vector<std::string> member_paths;
  int calls = 0;
  ProgressFn progress = [&](const char* path, const TArchiveHeader*, int32_t, int32_t, int32_t written) {
    ++calls;
    EXPECT_EQ(CurrentDirectory(), before) << "during call " << calls;
    if (written == KVT_PROGRESS_MEMBER) member_paths.push_back(path);
    return 0;
  };
  ASSERT_EQ(ExtractArchive(archive.c_str(), target.c_str(), progress, nullptr), 2);
  EXPECT_EQ(CurrentDirectory(), before);
  std::sort(member_paths.begin(), member_paths.end());
  EXPECT_EQ(member_paths, (std::vector<std::string>{target + "\\a.txt", target + "\\docs\\b.txt"}));
  EXPECT_EQ(ReadFile(target + "\\docs\\b.txt"), "BB");

  // A target that ends in "/" still gets the native separator after it.
  const std::string slashed = tmp / "out2";
  MakeDirs(slashed);
  member_paths.clear();
  ASSERT_EQ(ExtractArchive(archive.c_str(), (slashed + "/").c_str(), progress, nullptr), 2);
  std::sort(member_paths.begin(), member_paths.end());
  EXPECT_EQ(member_paths, (std::vector<std::string>{slashed + "/\\a.txt", slashed + "/\\docs\\b.txt"}));
  EXPECT_EQ(ReadFile(slashed + "\\a.txt"), "A");
}

// A member named for a device, or below a directory named so, would be
// written into the device (NUL swallows it, CON prints it) or fail on the way;
// one whose name ends in a dot would land under another name. Each is
// refused for its name and named, and the members around it are written.
TEST(Win32RulesTest, MembersWithReservedNamesAreRefusedAndNamed) {
  ScopedTempDir tmp;
  RawArchive a;
  a.members = {{"ok.txt", "\\", "ok"},
               {"nul.txt", "\\", "swallowed"},
               {"CON", "\\", "printed"},
               {"a.txt", "/con", "below a device"},
               {"notes.", "\\", "cut"},
               {"Com1.log", "/docs", "port"},
               {"last.txt", "/docs", "last"}};
  const std::string archive = tmp / "reserved.kvt";
  WriteFile(archive, a.Bytes());
  const std::string out = tmp / "out";
  ProgressRecorder recorder;
  Report report;
  EXPECT_EQ(ExtractArchive(archive.c_str(), out.c_str(), recorder.fn(), &report), 2);
  EXPECT_EQ(NamesIn(out), (std::set<std::string>{"ok.txt", "docs"}));
  EXPECT_EQ(NamesIn(out + "\\docs"), std::set<std::string>{"last.txt"});
  EXPECT_EQ(ReadFile(out + "\\docs\\last.txt"), "last");

  const struct {
    int32_t index;
    const char* shown;
  } refused[] = {{2, "nul.txt"}, {3, "CON"}, {4, "/con/a.txt"}, {5, "notes."}, {6, "/docs/Com1.log"}};
  ASSERT_EQ(report.problems.size(), std::size(refused));
  for (size_t i = 0; i < std::size(refused); ++i) {
    const Problem& p = report.problems[i];
    EXPECT_EQ(p.kind, ProblemKind::kUnsafeMember) << i;
    EXPECT_EQ(p.index, refused[i].index) << i;
    EXPECT_EQ(p.member, refused[i].shown) << i;
    EXPECT_EQ(DescribeProblem("reserved.kvt", p, report.header),
              "reserved.kvt: stored name \"" + std::string(refused[i].shown) +
                  "\" holds a name the system reserves (a device, or a name that ends in a dot or a "
                  "blank); member #" + std::to_string(refused[i].index) + " skipped");
  }
  // Only the members written were announced.
  std::vector<int32_t> announced;
  for (const test::ProgressCall& c : recorder.calls)
    if (c.written == KVT_PROGRESS_MEMBER) announced.push_back(c.index);
  EXPECT_EQ(announced, (std::vector<int32_t>{1, 7}));
}

// Another program holding the archive or a source file open, for reading or
// writing, does not stop the engine: every open shares reading and writing.
TEST(Win32RulesTest, FilesHeldOpenByOthersAreStillReadAndWritten) {
  ScopedTempDir tmp;
  const std::string src = tmp / "src";
  MakeDirs(src);
  WriteFile(src + "\\held.txt", "held open");
  const std::string archive = tmp / "x.kvt";
  auto hold = [](const std::string& path) {
    return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  };
  HANDLE source = hold(src + "\\held.txt");
  ASSERT_NE(source, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateArchive(archive.c_str(), (src + "\\*.*").c_str(), {}, nullptr), 1);
  ::CloseHandle(source);

  HANDLE held = hold(archive);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto index = NewIndex();
  EXPECT_EQ(ParseKVTArchive(archive.c_str(), &index->header, index->entries, index->offsets), 1);
  // The index is read again from inside the extraction's own callbacks,
  // while the extraction holds the archive open too.
  int32_t nested = 0;
  ProgressFn progress = [&](const char*, const TArchiveHeader*, int32_t, int32_t, int32_t written) {
    if (written == KVT_PROGRESS_MEMBER) {
      auto again = NewIndex();
      nested = ParseKVTArchive(archive.c_str(), &again->header, again->entries, again->offsets);
    }
    return 0;
  };
  EXPECT_EQ(ExtractArchive(archive.c_str(), (tmp / "out").c_str(), progress, nullptr), 1);
  EXPECT_EQ(nested, 1);
  ::CloseHandle(held);
  EXPECT_EQ(ReadFile(tmp / "out\\held.txt"), "held open");
}

TEST(Win32RulesTest, ReplacedArchiveKeepsItsAttributesAndAReadOnlyOneIsKept) {
  ScopedTempDir tmp;
  const std::string src = tmp / "src";
  MakeDirs(src);
  WriteFile(src + "\\a", "a");
  const std::string archive = tmp / "x.kvt";
  WriteFile(archive, "previous");
  ASSERT_TRUE(::SetFileAttributesA(archive.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(CreateArchive(archive.c_str(), (src + "\\*.*").c_str(), {}, nullptr), 1);
  EXPECT_EQ(Members(archive), (std::map<std::string, std::string>{{"\\|a", "a"}}));
  EXPECT_NE(::GetFileAttributesA(archive.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  const std::string fresh = tmp / "fresh.kvt";
  ASSERT_EQ(CreateArchive(fresh.c_str(), (src + "\\*.*").c_str(), {}, nullptr), 1);
  EXPECT_EQ(::GetFileAttributesA(fresh.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY), 0u)
      << "the temporary's attributes do not stay on the archive";

  const std::string locked = tmp / "locked.kvt";
  WriteFile(locked, "previous");
  ASSERT_TRUE(::SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  Report report;
  EXPECT_EQ(CreateArchive(locked.c_str(), (src + "\\*.*").c_str(), {}, &report), KVT_ERR_CREATE);
  EXPECT_EQ(report.failure.error.code(), static_cast<int>(ERROR_ACCESS_DENIED));
  // The system's text without its own period and line break: it is joined
  // into longer lines.
  const std::string text = report.failure.error.Text();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_last_of(".\r\n"), std::string::npos) << text;
  ::SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile(locked), "previous");
  EXPECT_EQ(NamesIn(tmp.path()), (std::set<std::string>{"src", "x.kvt", "fresh.kvt", "locked.kvt"}))
      << "no temporary remains";
}

// A path that does not fit 255 characters is used whole or refused; it is
// never cut to a shorter path that names another file.
TEST(Win32RulesTest, PathsBeyond255CharactersWorkWholeOrFailCleanly) {
  ScopedTempDir tmp;
  const std::string src = tmp / "src";
  MakeDirs(src);
  WriteFile(src + "\\f.txt", "member");
  const std::string archive = tmp / "x.kvt";
  ASSERT_EQ(CreateArchive(archive.c_str(), (src + "\\*.*").c_str(), {}, nullptr), 1);

  const std::string parent = tmp / "p";
  MakeDirs(parent);
  std::string target = parent + "\\";
  target.append(300 - target.size(), 't');
  // A decoy where the member's path would land if it were cut at 255.
  const std::string member = target + "\\f.txt";
  const std::string cut = member.substr(0, 255);
  ASSERT_EQ(cut.rfind(parent + "\\", 0), 0u);
  WriteFile(cut, "decoy");

  const bool long_paths = ::CreateDirectoryA(target.c_str(), nullptr) != 0;
  ProgressRecorder recorder;
  const int32_t extracted = ExtractArchive(archive.c_str(), target.c_str(), recorder.fn(), nullptr);
  EXPECT_EQ(ReadFile(cut), "decoy");
  if (long_paths) {
    EXPECT_EQ(extracted, 1);
    EXPECT_EQ(ReadFile(member), "member");
  } else {
    EXPECT_EQ(extracted, 0);
    ASSERT_EQ(recorder.calls.size(), 2u) << "start and end only";
    EXPECT_EQ(NamesIn(parent), std::set<std::string>{cut.substr(parent.size() + 1)});
  }

  // An archive name that long: made whole, or refused with nothing made.
  std::string long_name = parent + "\\";
  long_name.append(290 - long_name.size(), 'n');
  long_name += ".kvt";
  const std::string cut_name = long_name.substr(0, 255);
  const int32_t created = CreateArchive(long_name.c_str(), (src + "\\*.*").c_str(), {}, nullptr);
  EXPECT_FALSE(test::Exists(cut_name) && cut_name != cut);
  if (created == 1) {
    EXPECT_EQ(Members(long_name), (std::map<std::string, std::string>{{"\\|f.txt", "member"}}));
  } else {
    EXPECT_EQ(created, KVT_ERR_CREATE);
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(parent)) entries += e.path().string() != target;
    EXPECT_EQ(entries, 1u) << "only the decoy";
  }
}

// Makes `link` a link to `target`, a directory or a file. Windows makes a
// directory junction for any user, a symbolic link to a file only with the
// privilege (or developer mode). Wine makes neither through these calls but
// shows a symbolic link of the Unix system below it as a reparse point (to a
// directory; to a file it looks like the file): there the link is made by
// the Unix ln, which Wine starts like a Windows program. Empty, or why not.
std::string MakeLink(const std::string& link, const std::string& target, bool directory) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  using DosName = WCHAR*(CDECL*)(const char*);
  HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  // Through void(*)(): FARPROC and these types differ, which the compiler
  // would otherwise point out.
  auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
  auto dos_name = reinterpret_cast<DosName>(
      reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "wine_get_dos_file_name")));
  if (unix_name && dos_name) {
    auto to_unix = [&](const std::string& path) {
      std::wstring wide(path.begin(), path.end());
      char* name = unix_name(wide.c_str());
      std::string out = name ? name : "";
      ::HeapFree(::GetProcessHeap(), 0, name);
      return out;
    };
    WCHAR* ln_wide = dos_name("/bin/ln");
    if (!ln_wide) return "Wine names no /bin/ln";
    char ln[MAX_PATH];
    ::WideCharToMultiByte(CP_ACP, 0, ln_wide, -1, ln, sizeof ln, nullptr, nullptr);
    ::HeapFree(::GetProcessHeap(), 0, ln_wide);
    std::string command = "ln -s \"" + to_unix(target) + "\" \"" + to_unix(link) + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(ln, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
      return "cannot run " + std::string(ln) + ": error " + std::to_string(::GetLastError());
    // The wait on a Unix process may end before it does: the link is
    // looked for until it is there.
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    for (int i = 0; i < 3000 && ::GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
      ::Sleep(10);
  } else if (directory) {
    // A junction: a directory whose reparse data names the target.
    if (!::CreateDirectoryA(link.c_str(), nullptr))
      return "mkdir: error " + std::to_string(::GetLastError());
    HANDLE h = ::CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "open: error " + std::to_string(::GetLastError());
    const std::string nt = "\\??\\" + target;
    struct {
      DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
      WORD data_length, reserved = 0;
      WORD substitute_offset = 0, substitute_length, print_offset, print_length = 0;
      WCHAR names[MAX_PATH * 2] = {};
    } data;
    const WORD bytes = static_cast<WORD>(nt.size() * sizeof(WCHAR));
    std::copy(nt.begin(), nt.end(), data.names);
    data.substitute_length = bytes;
    data.print_offset = static_cast<WORD>(bytes + sizeof(WCHAR));
    data.data_length = static_cast<WORD>(8 + bytes + 2 * sizeof(WCHAR));
    DWORD returned = 0;
    const BOOL set = ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &data, 8 + data.data_length,
                                       nullptr, 0, &returned, nullptr);
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    if (!set) return "junction: error " + std::to_string(error);
  } else if (!::CreateSymbolicLinkA(link.c_str(), target.c_str(), 0x2 /* unprivileged */)) {
    return "symbolic link: error " + std::to_string(::GetLastError());
  }
  const DWORD attributes = ::GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "no link was made";
  if (directory && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return "the link is no reparse point";
  return "";
}

// Symbolic links and junctions are reparse points. Creation lists a link to a
// directory but never enters it; extraction never goes through one on a
// member's way, nor writes through a link at a member's path: what lies
// behind them stays as it was.
TEST(Win32RulesTest, ReparsePointsAreNeitherEnteredNorWrittenThrough) {
  ScopedTempDir tmp;
  const std::string elsewhere = tmp / "elsewhere";
  MakeDirs(elsewhere + "\\sub");
  WriteFile(elsewhere + "\\secret", "secret");
  WriteFile(tmp / "victim.txt", "keep");

  const std::string src = tmp / "src";
  MakeDirs(src + "\\real");
  WriteFile(src + "\\real\\data", "data");
  ASSERT_EQ(MakeLink(src + "\\alias", elsewhere, /*directory=*/true), "");
  std::vector<std::string> seen;
  SearchRecursive(src, [&](const std::string& path, const TSearchRec& e) {
    seen.push_back(path);
    if (path == src + "\\alias") {
      EXPECT_NE(e.attributes & platform::kAttrDirectory, 0u);
      EXPECT_FALSE(e.enter);
    }
    return 0;
  });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{src + "\\alias", src + "\\real", src + "\\real\\data"}));
  const std::string archive = tmp / "x.kvt";
  ASSERT_EQ(CreateArchive(archive.c_str(), (src + "\\*.*").c_str(), {}, nullptr), 1);
  EXPECT_EQ(Members(archive), (std::map<std::string, std::string>{{"/real|data", "data"}}));

  // Members below a link in the target, reached by one name and by two, and
  // a member whose own name is a link to a file.
  RawArchive a;
  a.members = {{"f.txt", "/alias", "through"},
               {"g.txt", "/alias/sub", "deeper"},
               {"ok.txt", "\\", "ok"},
               {"victim.txt", "\\", "new"}};
  const std::string hostile = tmp / "hostile.kvt";
  WriteFile(hostile, a.Bytes());
  const std::string out = tmp / "out";
  MakeDirs(out);
  ASSERT_EQ(MakeLink(out + "\\alias", elsewhere, /*directory=*/true), "");
  const std::string file_link = MakeLink(out + "\\victim.txt", tmp / "victim.txt", /*directory=*/false);
  if (file_link.empty()) {
    // A link is a name that is taken: a new file is never made through it.
    platform::Error error;
    platform::Directory dir = platform::FileSystem::System().OpenDirectory(out, &error);
    ASSERT_TRUE(dir.is_open()) << error.Text();
    EXPECT_FALSE(dir.CreateNew("victim.txt", &error).is_open());
    EXPECT_EQ(error, platform::kErrorExists);
  }
  Report report;
  EXPECT_EQ(ExtractArchive(hostile.c_str(), out.c_str(), {}, &report), 2);
  ASSERT_EQ(report.problems.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(report.problems[i].kind, ProblemKind::kLinkInPath) << i;
    EXPECT_EQ(report.problems[i].path, out + "\\alias") << i;
  }
  EXPECT_EQ(ReadFile(out + "\\ok.txt"), "ok");
  EXPECT_EQ(NamesIn(elsewhere), (std::set<std::string>{"secret", "sub"}))
      << "nothing written behind the link";
  EXPECT_TRUE(NamesIn(elsewhere + "\\sub").empty());
  if (!file_link.empty()) GTEST_SKIP() << "no symbolic link to a file: " << file_link;
  EXPECT_EQ(ReadFile(tmp / "victim.txt"), "keep");
  EXPECT_EQ(ReadFile(out + "\\victim.txt"), "new") << "the link is replaced by the member";
}

}  // namespace
}  // namespace kvt
