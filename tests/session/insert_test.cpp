// The main loop and insert and replace mode: count digits, the keys of
// insert mode, where Escape leaves the cursor, the insertion record (of any
// length), pasted text, and a long scripted session.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "session/session.h"

namespace {

struct InsertCase {
  const char* what;
  std::string file;
  std::string keys;
  std::string text;
  int cursor_row, cursor_col;
  long rings;
};

// The buffer as :w writes it, with LF line ends.
std::string written(const Session& s) {
  std::string text = s.file("f"), lf;
  for (char c : text)
    if (c != '\r') lf += c;
  return lf;
}

}  // namespace

TEST(Insert, KeysAndTheCursorAfterEscape) {
  const InsertCase cases[] = {
      {"Escape after i on an empty line", "\n", "i<Esc>", "", 0, 0, 0},
      {"i X Escape on the last character", "abc\n", "lliX<Esc>", "abXc", 0, 3, 0},
      {"i X Escape in the middle rests on X", "abcd\n", "liX<Esc>", "aXbcd", 0, 1, 0},
      {"A X Y Escape", "abc\n", "AXY<Esc>", "abcXY", 0, 4, 0},
      {"a on an empty line", "\n", "axy<Esc>", "xy", 0, 1, 0},
      {"I starts at the first non-blank", "  abc\n", "$IX<Esc>", "  Xabc", 0, 2, 0},
      {"backspace removes typed text", "abc\n", "iab<BS>c<Esc>", "acabc", 0, 1, 0},
      {"Ctrl-D is a backspace too", "abc\n", "iab<C-d>c<Esc>", "acabc", 0, 1, 0},
      {"backspace at the insertion start rings", "abc\n", "li<BS><Esc>", "abc", 0, 0, 1},
      {"backspace never joins lines", "ab\n", "Ax<CR><BS>y<Esc>", "abx\ny", 1, 0, 1},
      {"Return splits the line", "abcd\n", "lli<CR><Esc>", "ab\ncd", 1, 0, 0},
      {"control characters go into the text", "\n", "i<C-a><Tab>x<Esc>", "^A      x", 0, 8, 0},
      {"replace: backspace keeps what was overwritten", "abc\n", "RXY<BS><BS><Esc>", "XYc", 0, 0, 0},
      {"replace at the line end extends the line", "abc\n", "$RXYZ<Esc>", "abXYZ", 0, 4, 0},
      {"replace: Return takes the character's place", "abc\n", "lR<CR><Esc>", "a\nc", 1, 0, 0},
      {"o opens below", "a\nb\n", "ox<Esc>", "a\nx\nb", 1, 0, 0},
      {"O opens above", "a\nb\n", "jOx<Esc>", "a\nx\nb", 1, 0, 0},
      {"the Ins key inserts like i", "abc\n", "l<Ins>X<Esc>", "aXbc", 0, 1, 0},
  };
  for (const InsertCase& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.file, c.keys)) << c.what;
    EXPECT_EQ(text_of(s), c.text) << c.what;
    EXPECT_EQ(s.cursor_row, c.cursor_row) << c.what;
    EXPECT_EQ(s.cursor_col, c.cursor_col) << c.what;
    EXPECT_EQ(rings(s), c.rings) << c.what;
  }
}

TEST(Insert, EscapeAfterIOnAnEmptyLineIsRecorded) {
  // "." replays i and Escape quietly; with nothing recorded it would ring.
  Session s;
  ASSERT_TRUE(s.edit("\n", "i<Esc>."));
  EXPECT_EQ(rings(s), 0);
  EXPECT_EQ(s.cursor_col, 0);
}

TEST(Insert, CountDigits) {
  std::string words;
  for (int i = 1; i <= 200; i++) words += "w" + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string keys;
    std::string cursor_text;  // the row the cursor ends on
    int cursor_col;
  } cases[] = {
      {"1 0 5 w gives the count 105", "105w", "w106", 0},
      {"a 0 after a digit is part of the count", "10j", "w11", 0},
      {"a 0 first goes to column 0", "$0", "w1", 0},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(words, c.keys)) << c.what;
    ASSERT_GE(s.cursor_row, 0) << c.what;
    EXPECT_EQ(s.row(s.cursor_row), c.cursor_text) << c.what;
    EXPECT_EQ(s.cursor_col, c.cursor_col) << c.what;
  }
}

TEST(Insert, ShowmodeNamesTheMode) {
  struct Case {
    std::string keys, bottom;
  } cases[] = {{"i", "Insert Mode"}, {"R", "Replace Mode"}, {"ix<Esc>", ""}};
  for (const Case& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "abc\n"}};
    s.env = {{"EXINIT", "set showmode"}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run()) << c.keys;
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
  }
}

TEST(Insert, AutoindentLeftAloneGoesOnEscape) {
  // With list set a tab shows as ^I and every line ends in "$", so an empty
  // line is told from one holding only a tab.
  struct Case {
    const char* what;
    std::string keys, text;
  } cases[] = {
      {"o then Escape leaves the new line empty", "o<Esc>", "^Iabc$\n$"},
      {"typed text keeps the indentation", "ox<Esc>", "^Iabc$\n^Ix$"},
      {"no indentation during a replay", "ox<Esc>.", "^Iabc$\n^Ix$\nx$"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "\tabc\n"}};
    s.env = {{"EXINIT", "set ai list"}};
    s.keys = c.keys;
    ASSERT_TRUE(s.run()) << c.what;
    EXPECT_EQ(text_of(s), c.text) << c.what;
  }
}

// An insertion of any length goes on to its Escape (the record grows with
// it), and "." repeats all of it: here 3,000 keys, x and a backspace in
// turn, then a y.
TEST(Insert, ALongInsertionGoesOnAndRepeatsWhole) {
  std::string keys = "A";
  for (int i = 0; i < 1500; i++) keys += "x<BS>";
  keys += "y<Esc>";
  std::string ab;
  for (int i = 0; i < 2000; i++) ab += "ab";
  Session s;
  ASSERT_TRUE(s.edit("abc\n", keys + "." + "o" + ab + "<Esc>j.:w<CR>"));
  EXPECT_EQ(written(s), "abcyy\n" + ab + "\n" + ab + "\n");
  EXPECT_EQ(std::count(s.delays.begin(), s.delays.end(), 2000), 0);
  EXPECT_EQ(rings(s), 1);  // the j below the last line
  EXPECT_EQ(s.bottom(), "\"f\" 3 lines, 8008 characters");
}

// Pasted text (between the paste marks) is text wherever it arrives: in
// insert mode it never ends the insertion and gets no autoindent; in
// command mode it goes in before the cursor as one change, and the editor
// is in command mode again after it; on the command line it is part of the
// line; where a command waits for one key it is dropped with the bell.
TEST(Insert, PastedTextIsText) {
  struct Case {
    const char* what;
    std::string file, keys, text;
    long rings;
  } cases[] = {
      {"insert mode, autoindent: pasted lines keep their own indentation", "\tabc\n",
       ":set ai<CR>A<PasteStart>x<CR>  two<CR>three<PasteEnd>Z<Esc>", "\tabcx\n  two\nthreeZ", 0},
      {"Escape, backspace and Ctrl-D in a paste act as nothing", "abc\n",
       "A<PasteStart>1<Esc>:q!<CR>2<BS>3<C-d><PasteEnd><Esc>", "abc1:q!\n23", 0},
      {"carriage return and line feed end one line", "\n", "i<PasteStart>a<CR><NL>b<NL>c<PasteEnd><Esc>",
       "a\nb\nc", 0},
      {"replace mode overwrites", "abcdef\n", "R<PasteStart>XY<PasteEnd><Esc>", "XYcdef", 0},
      {"command mode: put in before the cursor, never run", "abc\n", "l<PasteStart>dd:q!<CR>x<PasteEnd>",
       "add:q!\nxbc", 0},
      {"command mode: u takes it back", "abc\n", "l<PasteStart>dd<CR>x<PasteEnd>u", "abc", 0},
      {"command mode: . repeats it", "abc\n", "<PasteStart>XY<PasteEnd>.", "XXYYabc", 0},
      {"command mode: keys after it are commands", "abc\n", "<PasteStart>X<PasteEnd>x", "abc", 0},
      {"command mode with an operator pending", "abc\n", "d<PasteStart>X<PasteEnd>", "Xabc", 0},
      {"the command line: text, its line end and Escape no keys", "abc\n",
       ":s/b/<PasteStart>Q<CR>@<Esc>z<PasteEnd>/<CR>", "aQ@zc", 0},
      {"a key argument: dropped with the bell", "abc\n", "r<PasteStart>zz<PasteEnd>q", "qbc", 1},
      {"an empty paste is nothing", "abc\n", "<PasteStart><PasteEnd>x", "bc", 0},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.file, c.keys + ":w<CR>")) << c.what;
    EXPECT_EQ(written(s), c.text + "\n") << c.what;
    EXPECT_EQ(rings(s), c.rings) << c.what;
  }
}

TEST(Insert, ManyRandomKeysRunCleanly) {
  // Everything a user types in command and insert mode, except the keys that
  // leave the editor, write files or run other programs.
  const std::vector<std::string> keys = {
      "h", "j", "k", "l", "w", "b", "e", "W", "B", "E", "0", "$", "^", "|", "G", "H", "L", "M",
      "(", ")", "{", "}", "%", "[[", "]]", "f", "t", "F", "T", ";", ",", "x", "X", "D", "C",
      "s", "Y", "J", "p", "P", "u", "U", ".", "d", "y", "c", "<lt>", ">", "~", "r", "R", "i",
      "a", "I", "A", "o", "O", "m", "'", "`", "z", "n", "N", "/", "?", "<Esc>", "<CR>",
      "<BS>", "<Tab>", "<C-d>", "<C-u>", "<C-e>", "<C-y>", "<C-f>", "<C-b>", "<C-g>", "<C-l>",
      "<C-o>", "<Up>", "<Down>", "<Left>", "<Right>", "<Home>", "<End>", "<PgUp>", "<PgDn>",
      "<Del>", "<Ins>", " ", "1", "2", "3", "9", "(", ")", "{", "}", "[", "]", "q", "#"};
  std::mt19937 random(20240611);
  std::string script;
  for (int i = 0; i < 10000; i++) script += keys[random() % keys.size()];
  std::string file;
  for (int i = 0; i < 60; i++)
    file += i % 7 == 3 ? "\n" : "\tint f" + std::to_string(i) + "(a, b) { return a[b]; }  Done. Next\n";
  Session s;
  ASSERT_TRUE(s.edit(file, script + "<Esc><Esc>"));
  EXPECT_FALSE(s.exited);
  EXPECT_EQ((int)s.rows.size(), 25);
}

TEST(Insert, ALineThatCannotGrowEndsInsertMode) {
  // Memory runs out as the sixth x is typed: it is refused, and the keys
  // after it are commands (0x deletes the first character).
  const std::string fill = "A" + std::string(6, 'x') + "0x";
  struct Case {
    std::string keys;
    std::string first_row, bottom;  // bottom: "" not looked at
  } cases[] = {
      {fill, "aaxxxxx", "Can't add anything, file is too big!"},
      // dd takes the line.
      {fill + "dd", "", ""},
  };
  for (const Case& c : cases) {
    Session s;
    s.env = {{"PELTIX_FAULTS", "grow-line:6"}};
    ASSERT_TRUE(s.edit("aaa\n", c.keys));
    EXPECT_EQ(s.row(0), c.first_row);
    if (!c.bottom.empty()) {
      EXPECT_EQ(s.bottom(), c.bottom);
    }
    EXPECT_EQ(rings(s), 0);
  }
}
