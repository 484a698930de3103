/*
 * Builds the program name the usage shows, and prints the banner and the usage text with examples.
 */
#include "usage.h"

#include "kvt_abi.h"
#include "output.h"

namespace kvttool {

std::string DisplayName(const char* argv0, const kvt::PathRules& rules) {
  std::string name = argv0 ? argv0 : "";
  // Under drive-letter rules a name splits at "\", "/" or ":". Elsewhere it splits only at "/", so
  // "C:\x.exe" stays whole before the cut.
  const size_t slash = rules.drive_letters ? name.find_last_of("\\/:") : name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Cuts at the last dot only: "kvt.tool.exe" shows as "kvt.tool", and a name without a dot stays
  // whole.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

void PrintBanner() { PrintLine(std::string(KVTTitle()) + KVTVersion() + "," + KVTAuthor()); }

void PrintUsage(const std::string& name) {
  // The indent lines the examples up under the switch descriptions.
  const std::string example = "                 e.g., " + name;
  PrintLine("Syntax = " + name + " <KVT_file> [[-v][-d=<target directory>][-a=filespecs]]");
  PrintLine("         \"-v\"  : list contents of KVT file ");
  PrintLine(example + " test.kvt -v");
  PrintLine("         \"-d=\" : extract files to specified directory");
  PrintLine(example + " test.kvt -d=c:\\temp\\kvt");
  PrintLine("         \"-a=\" : archive the specified file specs into KVT");
  PrintLine(example + " test.kvt -a=c:\\temp\\kvt\\*.*");
}

}  // namespace kvttool
