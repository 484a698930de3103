// Problems of a report in words, for the front ends to show: each names the
// file concerned and gives the system's reason where there is one.
#ifndef KVT_ENGINE_PROBLEM_TEXT_H_
#define KVT_ENGINE_PROBLEM_TEXT_H_

#include <string>

#include "report.h"

namespace kvt {

// One line, without a program prefix; archive is the name the caller gave.
std::string DescribeProblem(const std::string& archive, const Problem& problem,
                            const TArchiveHeader& header);

}  // namespace kvt

#endif  // KVT_ENGINE_PROBLEM_TEXT_H_
