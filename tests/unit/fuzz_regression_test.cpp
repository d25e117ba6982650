// Faults the fuzz targets found, each kept here with the smallest case
// that shows it.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "platform/pc.h"
#include "unit/regexp_fixture.h"
#include "search/regexp.h"

namespace {

class FuzzRegression : public RegexpFixture {};

// A simple repetition scans the rest of the line in one step of the
// program, and backs off over it in one more: `.+st` tried at each of the
// 32766 places of a long line looked at a billion characters between two
// looks at the interrupt flag, so Ctrl-Break could not stop the search.
// Every character scanned now counts toward the next look: with a break
// pending, the first long scan gives up, even where a match lay at its end.
TEST_F(FuzzRegression, ABreakStopsARepetitionScanningALongLine) {
  struct Case {
    const char* pattern;
  } cases[] = {{".+x"}, {"a*x"}, {"[ab]+x"}, {"[^x]*x"}};
  const std::string text = std::string(32000, 'a') + "x";
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    got_interrupt = 0;
    EXPECT_EQ(match_regexp(r, text.c_str(), 1), 1) << c.pattern;
    got_interrupt = 1;
    EXPECT_EQ(match_regexp(r, text.c_str(), 1), 0) << c.pattern;
    got_interrupt = 0;
    free_regexp(r);
  }
}

}  // namespace
