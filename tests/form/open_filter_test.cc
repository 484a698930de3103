// The open-file dialog's filter in each toolkit's form.
#include <gtest/gtest.h>

#include <string>

#include "job_form.h"
#include "open_filter.h"

namespace kvtgui {
namespace {

using namespace std::string_literals;

// Pipe-separated description and pattern pairs become Qt's "desc (patterns)" entries joined by
// ";;". Semicolons between patterns become spaces, empty patterns are dropped and "*.*" becomes
// "*". For example, "*.txt;;*.log;" yields "(*.txt *.log)".
TEST(OpenFilterTest, NameFiltersForQt) {
  struct Case {
    const char* filter;
    const char* qt;
  };
  const Case cases[] = {
      {"KVT files|*.kvt|All files|*.*", "KVT files (*.kvt);;All files (*)"},
      {"Texts|*.txt;*.log", "Texts (*.txt *.log)"},
      {"Texts|*.txt;;*.log;", "Texts (*.txt *.log)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NameFilters(c.filter), c.qt) << c.filter;
  EXPECT_EQ(NameFilters(kOpenFilter), "KVT files (*.kvt);;All files (*)");
}

TEST(OpenFilterTest, EachTextEndedByANulAndOneMoreAtTheEndForWin32) {
  // The s suffix makes the expected values std::string, so the embedded NULs take part in the
  // comparison. A plain char literal would end at the first NUL.
  EXPECT_EQ(NulSeparatedFilter(kOpenFilter), "KVT files\0*.kvt\0All files\0*.*\0\0"s);
  EXPECT_EQ(NulSeparatedFilter("Text|*.txt;*.log"), "Text\0*.txt;*.log\0\0"s);
}

}  // namespace
}  // namespace kvtgui
