// The result code of each kind of problem, as kvtunit.h documents the codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "report.h"

namespace kvt {
namespace {

TEST(ResultCodeTest, EveryKindThatEndsAnOperationHasItsDocumentedCode) {
  // The codes as numbers: a macro of kvtunit.h that changed would show here.
  const std::map<ProblemKind, std::pair<int32_t, int32_t>> ending = {
      // kind                             reading  creation
      {ProblemKind::kArchiveNameEmpty,   {-1,     -300}},
      {ProblemKind::kArchiveOpen,        {-2,     -2}},
      {ProblemKind::kHeaderShort,        {-3,     -3}},
      {ProblemKind::kHeaderInvalid,      {-4,     -4}},
      {ProblemKind::kTableShort,         {-5,     -5}},
      {ProblemKind::kArchiveNameUntrimmed, {-300, -300}},
      {ProblemKind::kNoCallback,         {-200,   -200}},
      {ProblemKind::kArchiveCreate,      {-300,   -300}},
      {ProblemKind::kStopped,            {-300,   -300}},
      {ProblemKind::kTooManyFiles,       {-301,   -301}},
      {ProblemKind::kNameTooLong,        {-302,   -302}},
      {ProblemKind::kDirectoryTooLong,   {-302,   -302}},
      {ProblemKind::kFileTooLarge,       {-303,   -303}},
      {ProblemKind::kArchiveTooLarge,    {-303,   -303}},
      {ProblemKind::kInternal,           {-500,   -500}},
  };
  // Every kind from the first to the last; the others let the operation go
  // on and give 0.
  for (int k = static_cast<int>(ProblemKind::kNone); k <= static_cast<int>(ProblemKind::kStoppedBefore);
       ++k) {
    const ProblemKind kind = static_cast<ProblemKind>(k);
    SCOPED_TRACE("kind " + std::to_string(k));
    const auto it = ending.find(kind);
    const std::pair<int32_t, int32_t> expected = it == ending.end() ? std::pair{0, 0} : it->second;
    EXPECT_EQ(ResultCode(kind, Operation::kReading), expected.first);
    EXPECT_EQ(ResultCode(kind, Operation::kCreation), expected.second);
  }
}

}  // namespace
}  // namespace kvt
