// What was at a member's path before the extraction never lends the new file
// its mode: a setuid file of another user, a link to a setuid file, a link to
// a file the extracting user may not write. The new file gets 0666 less the
// umask, a new directory 0777 less the umask, and what the links led to is
// left as it was. Run by root and by nobody, under two umasks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "attack_support.h"
#include "fault_support.h"
#include "test_support.h"

namespace kvt {
namespace {

namespace fs = std::filesystem;
using attack::Describe;
using attack::Ids;
using attack::Inspect;
using attack::Node;
using attack::RunKvttool;
using attack::Scratch;
using attack::ToolRun;
using test::MakeDirs;
using test::NamesIn;
using test::RawArchive;
using test::WriteFile;

// Names what is placed at t/m.txt before extraction; kNothing is the control case, where the path
// is free.
enum class Planted { kSetuidFileOfAnother, kLinkToSetuidFile, kLinkToUnwritableFile, kNothing };

struct PlantedCase {
  const char* name;
  Planted planted;
};

void ExpectNode(const std::string& path, const Node& expected) {
  const Node got = Inspect(path);
  // Comparing whole Nodes catches a kept mode, a wrong owner, or a followed link all at once;
  // Describe prints only the size of a file, so the "(other bytes)" note marks a content
  // difference it would not show.
  EXPECT_TRUE(got == expected) << path << ": " << Describe(got) << "; expected " << Describe(expected)
                               << (got.data != expected.data ? " (other bytes)" : "");
}

TEST(PermissionsTest, ExtractedFilesGetTheUmaskModeWhateverWasAtTheirPath) {
  if (!attack::IsRoot())
    GTEST_SKIP() << "needs root, to plant files of another user and to run kvttool as nobody";
  {
    // The probe lives only inside this block; it checks whether nobody can run kvttool in a
    // directory made the way each case makes one.
    const Scratch probe;  // where each case below works
    if (const std::string why = faults::WhyNobodyCannotRunIn(probe.path()); !why.empty())
      GTEST_SKIP() << "kvttool cannot run as nobody: " << why;
  }
  const PlantedCase cases[] = {
      {"a 04777 file of another user", Planted::kSetuidFileOfAnother},
      {"a link to a 04755 file outside", Planted::kLinkToSetuidFile},
      {"a link to a 0444 file of another user outside", Planted::kLinkToUnwritableFile},
      {"nothing", Planted::kNothing},
  };
  RawArchive a;
  a.members = {{"m.txt", "\\", "member m"}, {"n.txt", "\\sub", "member n"}};
  const Ids root{0, 0}, nobody = attack::Nobody();

  for (bool as_nobody : {false, true}) {
    // The planted files belong to whichever of root and nobody is not extracting, so the
    // extracting user never owns them.
    const Ids user = as_nobody ? nobody : root, other = as_nobody ? root : nobody;
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
      for (const PlantedCase& c : cases) {
        // mask / 8 and mask % 8 give the two octal digits: 022 prints "022" and 077 prints "077".
        // This holds only for masks below 0100.
        SCOPED_TRACE(std::string(as_nobody ? "as nobody" : "as root") + ", umask 0" +
                     std::to_string(mask / 8) + std::to_string(mask % 8) + ", before: " + c.name);
        Scratch tmp;
        const std::string archive = tmp / "a.kvt", target = tmp / "t", member = tmp / "t/m.txt";
        const std::string suid = tmp / "outside/suid", read_only = tmp / "outside/ro";
        WriteFile(archive, a.Bytes());
        // The archive is made 0644 so that nobody can read it.
        ASSERT_EQ(::chmod(archive.c_str(), 0644), 0);
        MakeDirs(target);
        // The target belongs to the extracting user, so that user can write into it.
        ASSERT_EQ(::chown(target.c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
        MakeDirs(tmp / "outside");
        WriteFile(suid, "#!/bin/sh\necho setuid\n");
        ASSERT_EQ(::chown(suid.c_str(), 0, 0), 0);
        // The link target is a root-owned setuid file; its mode must not pass to the new file and
        // its bytes must stay as they are.
        ASSERT_EQ(::chmod(suid.c_str(), 04755), 0);
        WriteFile(read_only, "not for the extraction");
        ASSERT_EQ(::chown(read_only.c_str(), other.uid, other.gid), 0);
        // A 0444 file of the other user, so a write through the link would reach a file the
        // extracting user was never given.
        ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
        switch (c.planted) {
          case Planted::kSetuidFileOfAnother:
            WriteFile(member, "planted");
            ASSERT_EQ(::chown(member.c_str(), other.uid, other.gid), 0);
            // The file belongs to the other user with setuid and all permissions, so keeping it in
            // place would leave the wrong owner and mode.
            ASSERT_EQ(::chmod(member.c_str(), 04777), 0);
            break;
          case Planted::kLinkToSetuidFile:
            ASSERT_EQ(::symlink(suid.c_str(), member.c_str()), 0);
            break;
          case Planted::kLinkToUnwritableFile:
            ASSERT_EQ(::symlink(read_only.c_str(), member.c_str()), 0);
            break;
          case Planted::kNothing:
            break;
        }
        // Taken after planting, these are compared after the run; a write through a link would
        // change the target's bytes.
        const Node suid_before = Inspect(suid), read_only_before = Inspect(read_only);

        // Runs in the scratch directory, so the archive and the target t are named relative to it.
        ToolRun run = RunKvttool({"a.kvt", "-d=t"}, {tmp.path(), as_nobody, mask});
        // On failure, the first stderr line explains the status.
        EXPECT_EQ(run.status, 0) << (run.err.empty() ? "" : run.err[0]);
        EXPECT_TRUE(run.err.empty()) << run.err.size() << " lines on standard error";

        // With umask 022 the file must be 0644 and with 077 it must be 0600, owned by the
        // extracting user, holding the member's bytes. A followed or kept link would show here as
        // the wrong type, mode or owner.
        ExpectNode(member, {S_IFREG | (0666 & ~mask), user.uid, "member m"});
        // For a directory the base is 0777: 0755 under umask 022, 0700 under 077.
        ExpectNode(tmp / "t/sub", {S_IFDIR | (0777 & ~mask), user.uid, ""});
        ExpectNode(tmp / "t/sub/n.txt", {S_IFREG | (0666 & ~mask), user.uid, "member n"});
        // Only the two archive entries may appear in the target; any other leftover name fails.
        EXPECT_EQ(NamesIn(target), (std::set<std::string>{"m.txt", "sub"}));
        ExpectNode(suid, suid_before);
        ExpectNode(read_only, read_only_before);
      }
    }
  }
}

}  // namespace
}  // namespace kvt
