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
