// Messages longer than the bottom row: the cause of a refusal or an error,
// and what to do about it, are always seen whole; the name gives way first.
#include <gtest/gtest.h>

#include <string>

#include "session/session.h"

TEST(Messages, ARefusalKeepsItsCauseAndTheOverrideWhole) {
  const std::string all_losses = std::string("a\0b\rc\n\x1a" "d\n", 8);
  const std::string long_name(100, 'n');
  struct Case {
    std::string name;
    std::string text;
    const char* bottom;
  } cases[] = {
      // Fits whole.
      {"f", std::string("a\0b\n", 4), "Not written: \"f\" would lose NUL bytes (use ! to override)"},
      // The name gives way to the cause, its end kept behind "...".
      {long_name, std::string("a\0b\n", 4),
       "Not written: \"...nnnnnnnnnnnnnnnnnnnn\" would lose NUL bytes (use ! to override)"},
      // A cause too long for the row beside "Not written:" goes without it
      // (the lone CR is a character of its line, nothing lost).
      {"f", all_losses, "\"f\" would lose the text after a Ctrl-Z, NUL bytes (use ! to override)"},
      {long_name, all_losses, "\"...nnnnnnnn\" would lose the text after a Ctrl-Z, NUL bytes (use ! to override)"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {c.name};
    s.files = {{c.name, c.text}};
    s.keys = ":w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom(), c.bottom) << c.name.size();
    EXPECT_LE(s.bottom().size(), 79u);
    EXPECT_EQ(s.file(c.name), c.text);
  }
}

TEST(Messages, AnErrorKeepsItsCauseWhole) {
  const std::string long_name(100, 'n');
  Session s;
  s.args = {long_name};
  s.env = {{"PELTIX_FAULTS", "write"}};
  s.keys = "itext<Esc>:w<CR>";
  ASSERT_TRUE(s.run());
  const std::string bottom = s.bottom();
  EXPECT_EQ(bottom.rfind("Write error: \"...nnn", 0), 0u) << bottom;
  EXPECT_LE(bottom.size(), 79u);
  EXPECT_FALSE(s.file_exists(long_name));
}
