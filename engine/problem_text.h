// Problems of a report in words, for the front ends to show: each names the
// file concerned and gives the system's reason where there is one; and the
// count that ends an operation.
#ifndef KVT_ENGINE_PROBLEM_TEXT_H_
#define KVT_ENGINE_PROBLEM_TEXT_H_

#include <string>

#include "report.h"

namespace kvt {

// One line, without a program prefix; archive is the name the caller gave.
std::string DescribeProblem(const std::string& archive, const Problem& problem,
                            const TArchiveHeader& header);

// How many files an extraction or a creation handled, as the front ends say
// it when it ends: "3 file(s) extracted", "3 file(s) archived".
std::string ExtractedCount(int32_t count);
std::string ArchivedCount(int32_t count);

}  // namespace kvt

#endif  // KVT_ENGINE_PROBLEM_TEXT_H_
