/*
 * Reads the command line and runs one command. With no arguments it prints the usage; with an
 * archive alone it extracts to the current directory. A third argument picks listing, creation, or
 * extraction to a directory, compared in ASCII upper case, so "-v", "-V" and "/v" all list. Each
 * command gives the engine a fresh report and turns the outcome into an exit status through
 * ReportOutcome. Run turns an allocation failure into a failed status and makes a done status
 * partial when a write to standard output failed.
 */
#include "kvttool.h"

#include <new>
#include <string>

#include "ascii.h"
#include "create.h"
#include "diagnostics.h"
#include "extract.h"
#include "index_reader.h"
#include "output.h"
#include "path_rules.h"
#include "platform/error.h"
#include "print_callbacks.h"
#include "problem_text.h"
#include "usage.h"

namespace kvttool {
namespace {

// The switch without its three leading characters, trimmed.
std::string SwitchValue(const std::string& option) {
  // Drops the three characters "-a=" or "-d=" and trims both ends: "-d= out " gives "out".
  return std::string(kvt::TrimControl(std::string_view(option).substr(3)));
}

int List(const std::string& archive) {
  kvt::Report report;
  int32_t result = kvt::ListArchive(archive.c_str(), PrintListing, &report);
  return ReportOutcome(archive, result, report);
}

int Extract(const std::string& archive, const std::string& target, bool print_result) {
  kvt::Report report;
  int32_t result = kvt::ExtractArchive(archive.c_str(), target.c_str(), PrintExtractProgress, &report);
  if (print_result) PrintLine(kvt::ExtractedCount(result) + ".");
  return ReportOutcome(archive, result, report);
}

int Create(const std::string& archive, const std::string& spec) {
  kvt::Report report;
  // Files the format cannot hold are left out and named, like those that
  // cannot be read.
  int32_t result = kvt::CreateArchive(archive.c_str(), spec.c_str(), PrintCreateProgress, &report,
                                      nullptr, kvt::Unfit::kLeaveOut);
  PrintLine(kvt::ArchivedCount(result) + ".");
  int status = ReportOutcome(archive, result, report);
  // A result of 0 with problems means nothing was stored. ReportOutcome said partial, but no
  // archive exists, so the status becomes failed.
  if (result == 0 && !report.problems.empty()) {
    PrintError(archive + ": no file could be archived; no archive written");
    status = kExitFailed;
  }
  return status;
}

int Dispatch(int argc, char** argv) {
  PrintBanner();
  if (argc < 2) {
    PrintUsage(DisplayName(argc > 0 ? argv[0] : nullptr));
    return kExitDone;
  }
  const std::string archive = argv[1];
  // An archive alone extracts to the current directory without the closing count line.
  if (argc == 2) return Extract(archive, "", /*print_result=*/false);

  const std::string option = argv[2];
  const std::string upper = kvt::UpperAscii(option);
  if (upper == "-V" || upper == "/V") return List(archive);
  // rfind at position 0 is a prefix test: "-a=..." and "-A=..." both match.
  if (upper.rfind("-A=", 0) == 0) return Create(archive, SwitchValue(option));
  if (upper.rfind("-D=", 0) == 0) return Extract(archive, SwitchValue(option), true);
  // An unknown switch is named, then the archive is extracted as if no switch were given.
  PrintLine("Unrecognised switch \"" + ForStdout(option) + "\" - extracting to current directory.");
  return Extract(archive, "", true);
}

}  // namespace

int Run(int argc, char** argv) {
  int status;
  try {
    status = Dispatch(argc, argv);
  } catch (const std::bad_alloc&) {
    PrintError("out of memory");
    return kExitFailed;
  }
  // Checked after the command, so a lost listing or progress line still shows in the status.
  if (kvt::platform::Error error = OutputError()) {
    PrintError("cannot write standard output: " + error.Text());
    if (status == kExitDone) status = kExitPartial;
  }
  return status;
}

}  // namespace kvttool
