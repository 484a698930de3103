#include "path_rules.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

TEST(PathRulesTest, AddTrailingSeparatorAddsOnlyTheNativeOne) {
  EXPECT_EQ(AddTrailingSeparator("C:\\temp", WindowsRules()), "C:\\temp\\");
  EXPECT_EQ(AddTrailingSeparator("C:\\temp/", WindowsRules()), "C:\\temp/\\");
  EXPECT_EQ(AddTrailingSeparator("/tmp/", PosixRules()), "/tmp/");
  EXPECT_EQ(AddTrailingSeparator("/tmp\\", PosixRules()), "/tmp\\/");
}

}  // namespace
}  // namespace kvt
