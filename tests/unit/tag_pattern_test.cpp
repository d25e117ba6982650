// The search command built from a tags line's pattern field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "colon/colon.h"

namespace {

std::string command_for(const std::string& pattern, int room = 256) {
  std::string area(room + 16, 'Z');
  int n = tag_search_command(pattern.c_str(), area.data(), room);
  // Nothing is written past the room given.
  EXPECT_EQ(area.substr(room), std::string(16, 'Z')) << pattern;
  EXPECT_EQ(n, (int)strlen(area.c_str())) << pattern;
  EXPECT_LT(n, room) << pattern;
  return area.c_str();
}

}  // namespace

TEST(TagPattern, EscapesWhatASearchWouldReadAsSpecial) {
  struct Case {
    const char* pattern;
    const char* command;
  } cases[] = {
      {"/^main()$/\n", "/^main\\(\\)$/\n"},
      {"/^a / b$/\n", "/^a \\/ b$/\n"},
      {"/^a ? b$/\n", "/^a \\? b$/\n"},
      {"?^a / b$?\n", "?^a \\/ b$?\n"},
      {"/^int *p.q^r;$/\n", "/^int \\*p\\.q\\^r;$/\n"},
      {"/^int t[4] = a+b|c;$/\n", "/^int t\\[4] = a\\+b\\|c;$/\n"},
      {"/^cost $5$/\n", "/^cost \\$5$/\n"},
      {"/^ends in $\n", "/^ends in $\n"},
      {"/^x = \"a\\/b\";$/\n", "/^x = \"a\\/b\";$/\n"},  // already escaped by ctags
      {"/^a\\\\b$/\n", "/^a\\\\b$/\n"},
      {"/^trailing\\\n", "/^trailing\\\n"},
      {"/^no line end$/", "/^no line end$/\n"},
      {"/^short", "/^short\n"},
      {"/^{x}<y>$/\n", "/^{x}<y>$/\n"},
      {"/(", "/(\n"},
      {"/", "/\n"},
      {"", "\n"},
      {"42\n", "42\n"},
      {"7", "7\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(command_for(c.pattern), c.command) << c.pattern;
}

TEST(TagPattern, ALongPatternIsCutAtAWholeCharacter) {
  const std::string body(200, '.');
  std::string escaped = "/^";
  for (char c : body) escaped += std::string("\\") + c;
  for (int room : {4, 5, 6, 7, 64, 255, 256}) {
    std::string cut = command_for("/^" + body + "$/\n", room);
    ASSERT_GE(cut.size(), 2u) << room;
    EXPECT_EQ(cut.substr(cut.size() - 2), "/\n") << room;
    std::string kept = cut.substr(0, cut.size() - 2);
    EXPECT_EQ(escaped.compare(0, kept.size(), kept), 0) << room;
    // Every "." kept has its backslash: the text after "/^" is whole pairs.
    EXPECT_EQ((kept.size() - std::min<size_t>(kept.size(), 2)) % 2, 0u) << room;
    // The pattern between the delimiters is as long as a search takes, or
    // as the room allows, less at most one pair.
    size_t pattern = kept.size() - 1;
    EXPECT_LE(pattern, 79u) << room;
    EXPECT_GE(pattern + 2, std::min<size_t>(79, room - 3 - 1)) << room;
  }
}

TEST(TagPattern, TheClosingDelimiterIsNotPartOfTheLimit) {
  // 79 characters of pattern fit exactly, with the delimiter after them.
  const std::string text(78, 'a');
  EXPECT_EQ(command_for("/^" + text + "/\n"), "/^" + text + "/\n");
  EXPECT_EQ(command_for("/^" + text + "b$/\n"), "/^" + text + "/\n");
}

TEST(TagPattern, OnlyALineNumberOrADelimitedPatternIsTaken) {
  struct Case {
    const char* field;
    int cut;     // the line was cut at the line limit
    int length;  // of the search at the field's start; -1: a format error
  } cases[] = {
      {"/^main()$/\n", 0, 10},
      {"?^main()$?\n", 0, 10},
      {"/^main()$/", 0, 10},
      {"42\n", 0, 2},
      {"7", 0, 1},
      // universal-ctags' extension fields, and the tabs of the line itself.
      {"/^int\tmain(void)$/;\"\tf\ttyperef:typename:int\n", 0, 18},
      {"/^x = \"a\\/b\";$/;\"\tv\n", 0, 15},
      {"/^a;$/;\"\n", 0, 6},
      {"12;\"\tf\n", 0, 2},
      {"12;\"\n", 0, 2},
      // A delimiter inside the text is not the closing one.
      {"/^a / b$/\n", 0, 9},
      {"/^a /;b$/\n", 0, 9},
      {"/^a\\\\/\n", 0, 6},
      // Commands, keys and text after the closing delimiter.
      {":!touch P1\n", 0, -1},
      {"!!touch P1\n", 0, -1},
      {"/x\x1b:!touch P1\n", 0, -1},
      {"/x\x1b:!touch P1/\n", 0, -1},
      {"/x/\x1b:!touch P1\n", 0, -1},
      {"/x/:!touch P1\n", 0, -1},
      {"/x/;:!touch P1\n", 0, -1},
      {"/x/;\":!touch P1\n", 0, -1},
      {"/x\b\b:!touch P1/\n", 0, -1},
      {"/x\\\x1b/\n", 0, -1},
      {"/x\x7f/\n", 0, -1},
      {"/x\r:q!\r/\n", 0, -1},
      {"6;/^x/\n", 0, -1},
      {"6G\n", 0, -1},
      {"6 \n", 0, -1},
      {"G\n", 0, -1},
      {"^x\n", 0, -1},
      {"\n", 0, -1},
      {"", 0, -1},
      {"/^no closing delimiter\n", 0, -1},
      {"/^escaped closing\\/\n", 0, -1},
      {"/^trailing backslash\\", 0, -1},
      {"/^x?\n", 0, -1},
      // A line cut at the line limit searches for what it holds.
      {"/^a long line", 1, 13},
      {"/^a long\x1b line", 1, -1},
      {"/^done$/;\"\tf\ttyperef:ty", 1, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(tag_pattern_length(c.field, c.cut), c.length) << c.field;
}
