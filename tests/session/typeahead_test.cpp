// The screen a run ends with does not depend on how fast the keys came: a
// set of key scripts runs once with each key read on its own and once with
// all of them typed ahead (the screen's writes put off until input runs
// out), and the two runs end with the same screen, cursor and files.
#include <gtest/gtest.h>

#include <string>

#include "session/session.h"

namespace {

std::string lines_of(int n, const char* word) {
  std::string text;
  for (int i = 1; i <= n; i++) text += std::string(word) + " " + std::to_string(i) + (i % 7 ? "" : " and a longer line that goes on") + "\n";
  return text;
}

}  // namespace

TEST(Typeahead, TheScreenIsTheSameWhateverTheKeysSpeed) {
  const std::string big = lines_of(1000, "line");
  const std::string small = "abc\ndef\n";
  struct Case {
    const std::string* text;
    const char* keys;
  } cases[] = {
      {&big, ":239<CR>j0"},
      {&small, "A<CR>P"},
      {&big, "G"},
      {&big, "Gk1G"},
      {&big, "20j"},
      {&big, "30jk"},
      {&big, "<C-F><C-F><C-B>"},
      {&big, "<C-D><C-U>"},
      {&big, "<C-E><C-E><C-Y>"},
      {&big, "10dd"},
      {&big, "3ddjp"},
      {&big, "5Gdd:w<CR>"},
      {&big, "oNew<CR>two<Esc>"},
      {&big, "Otop<Esc>u"},
      {&big, "dGu"},
      {&big, "/line 500<CR>n"},
      {&big, "/nothing<CR>"},
      {&big, ":s/line/LINE/<CR>"},
      {&big, ":g/5/d<CR>"},
      {&big, ":g/99/p<CR> "},
      {&big, "yyP."},
      {&big, "x...."},
      {&big, "JJJ"},
      {&big, ":set nu<CR>"},
      {&big, ":set list<CR>15G"},
      {&big, "<C-G>"},
      {&big, "<C-L>"},
      {&big, "itext<CR><CR>more<Esc>"},
      {&small, ":set ai<CR>A<CR>  x<CR>y<Esc>"},
      {&big, "!!sort<CR>"},
      {&big, "3!!tr a-z A-Z<CR>"},
      {&big, ":$<CR>o<Esc>"},
      {&big, "25Gzz"},
      {&big, "ma40G'a"},
      {&big, ":e #<CR>"},
      {&big, "<F2>"},
      {&small, ":r small2<CR>"},
      {&big, "Ahello<Esc>:q<CR>"},
      {&big, "999Gdd"},
      {&big, ":100,900d<CR>"},
  };
  for (const auto& c : cases) {
    Session one, ahead;
    for (Session* s : {&one, &ahead}) {
      s->args = {"f"};
      s->files = {{"f", *c.text}, {"small2", "x\ny\n"}};
      s->keys = c.keys;
      s->typeahead = s == &ahead;
      ASSERT_TRUE(s->run()) << c.keys;
    }
    EXPECT_EQ(ahead.screen(), one.screen()) << c.keys;
    EXPECT_EQ(ahead.cursor_row, one.cursor_row) << c.keys;
    EXPECT_EQ(ahead.cursor_col, one.cursor_col) << c.keys;
    EXPECT_EQ(ahead.file("f"), one.file("f")) << c.keys;
  }
}
