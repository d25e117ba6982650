// UTF-8 text end to end: motions, operators, insert and replace mode, undo
// and repeat step by characters and columns; the screen shows characters,
// wide ones over two cells; the utf8 parameter follows what was read.
//
// The text used most: e acute (two bytes), a CJK character (three bytes,
// two cells), an emoji (four bytes, two cells), then ASCII and a Greek
// capital omega (two bytes).
#include <gtest/gtest.h>

#include <algorithm>

#include "session/session.h"

namespace {

// é 中 😀 x ␠ Ω b: cells é 0, 中 1-2, 😀 3-4, x 5, blank 6, Ω 7, b 8.
const char* const MIXED = "\u00e9\u4e2d\U0001F600x \u03a9b\n";

std::string unix_text(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

struct CursorCase {
  const char* text;
  const char* keys;
  int row, col;  // the cursor's screen cell afterwards
  int flashes;   // failed steps
};

// The UTF-8 locale: an ASCII file is UTF-8 text too.
void check_cursor(const std::vector<CursorCase>& cases) {
  for (const auto& c : cases) {
    Session s;
    s.env["LC_ALL"] = "C.UTF-8";
    ASSERT_TRUE(s.edit(c.text, c.keys));
    EXPECT_EQ(s.cursor_row, c.row) << c.keys << " on " << c.text;
    EXPECT_EQ(s.cursor_col, c.col) << c.keys << " on " << c.text;
    EXPECT_EQ(flashes(s), c.flashes) << c.keys << " on " << c.text;
  }
}

struct EditCase {
  const char* text;
  std::string keys;     // :wq<CR> follows
  const char* written;  // the file afterwards, line ends as line feeds
};

void check_edits(const std::vector<EditCase>& cases) {
  for (const auto& c : cases) {
    Session s;
    s.env["LC_ALL"] = "C.UTF-8";
    ASSERT_TRUE(s.edit(c.text, c.keys + ":wq<CR>"));
    EXPECT_EQ(unix_text(s.file("f")), c.written) << c.keys << " on " << c.text;
  }
}

// The value :set all lists for the utf8 parameter.
std::string utf8_listed(const Session& s) {
  for (const std::string& row : s.rows)
    if (row.find("utf8") != std::string::npos) return row.substr(row.find_first_not_of(' '));
  return "<none>";
}

}  // namespace

TEST(Utf8, CharacterMotionsStepByCharactersAndLandOnColumns) {
  check_cursor({
      {MIXED, "l", 0, 1, 0},
      {MIXED, "ll", 0, 3, 0},
      {MIXED, "lll", 0, 5, 0},
      {MIXED, "$", 0, 8, 0},
      {MIXED, "$h", 0, 7, 0},
      {MIXED, "$hhhh", 0, 3, 0},
      {MIXED, "$0", 0, 0, 0},
      {MIXED, "9l", 0, 8, 3},  // three steps past the end ring
      {MIXED, "<Right><Right>", 0, 3, 0},
      {MIXED, "$<Left>", 0, 7, 0},
      {MIXED, "  ", 0, 3, 0},
      {MIXED, "4|", 0, 3, 0},  // display column 3 is the emoji's first
      {MIXED, "3|", 0, 1, 0},  // the CJK character's second cell finds it
      {MIXED, "6|", 0, 5, 0},
      {"\tx\u4e2d\n", "3l", 0, 9, 1},
  });
}

TEST(Utf8, FindAndTillTakeAWholeCharacter) {
  check_cursor({
      {MIXED, "fx", 0, 5, 0},
      {MIXED, "f\u4e2d", 0, 1, 0},
      {MIXED, "f\U0001F600", 0, 3, 0},
      {MIXED, "t\U0001F600", 0, 1, 0},
      {MIXED, "f\u03a9", 0, 7, 0},
      {MIXED, "$F\u4e2d", 0, 1, 0},
      {MIXED, "$T\u4e2d", 0, 3, 0},
      {MIXED, "$F\u00e9", 0, 0, 0},
      {MIXED, "f\u00e0", 0, 0, 1},  // a character the line does not hold
      {"a\u00e9b\u00e9c\u00e9\n", "f\u00e9;", 0, 3, 0},
      {"a\u00e9b\u00e9c\u00e9\n", "$F\u00e9,", 0, 5, 0},
      {"a\u00e9b\u00e9c\u00e9\n", "2f\u00e9", 0, 3, 0},
  });
}

TEST(Utf8, WordsSentencesParagraphsAndBrackets) {
  check_cursor({
      // Letters beyond ASCII belong to words; punctuation blocks do not.
      {"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e\n", "w", 0, 5, 0},
      {"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e\n", "ww", 0, 11, 0},
      {"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e\n", "e", 0, 3, 0},
      {"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e\n", "$b", 0, 11, 0},
      {"\u201cok\u201d x\n", "w", 0, 1, 0},  // curly quotes are punctuation
      {"\u201cok\u201d x\n", "W", 0, 5, 0},
      {"\u4e2d\u6587 \u5b57\n", "w", 0, 5, 0},
      {"\u4e2d\u6587 \u5b57\n", "e", 0, 2, 0},
      {"\u00c9t\u00e9. \u00c0 bient\u00f4t.\n", ")", 0, 5, 0},
      {"\u00c9t\u00e9. \u00c0 bient\u00f4t.\n", "$(", 0, 5, 0},
      {"\u00e9\n\n\u00e0\n", "}", 2, 0, 0},  // a line of é is no blank line
      {"(\u00e9\u4e2d)\n", "%", 0, 4, 0},
      {"(\u00e9\u4e2d)\n", "$%", 0, 0, 0},
      {"[\U0001F600\n\u4e2d]\n", "%", 1, 2, 0},
  });
}

TEST(Utf8, VerticalMotionsKeepTheDisplayColumn) {
  const char* text = "\u4e2d\u6587\u5b57\nabcdef\n\u00e9\u00e9\u00e9\u00e9\u00e9\n";
  check_cursor({
      {text, "llj", 1, 4, 0},    // from the third CJK character to column 4
      {text, "lj", 1, 2, 0},
      {text, "jlk", 0, 0, 0},    // column 1 is the first character's second cell
      {text, "jllllk", 0, 4, 0},
      {text, "jlllj", 2, 3, 0},
      {text, "$jj", 2, 4, 0},
      {text, "G$kk", 0, 4, 0},
  });
}

TEST(Utf8, OperatorsTakeWholeCharacters) {
  check_edits({
      {MIXED, "x", "\u4e2d\U0001F600x \u03a9b\n"},
      {MIXED, "lx", "\u00e9\U0001F600x \u03a9b\n"},
      {MIXED, "3x", "x \u03a9b\n"},
      {MIXED, "llX", "\u00e9\U0001F600x \u03a9b\n"},
      {MIXED, "$X", "\u00e9\u4e2d\U0001F600x b\n"},
      {MIXED, "dw", "\u03a9b\n"},
      {MIXED, "lde", "\u00e9 \u03a9b\n"},
      {MIXED, "ld$", "\u00e9\n"},
      {MIXED, "$d0", "\n"},  // 0 is inclusive
      {MIXED, "ldf\u03a9", "\u00e9b\n"},
      {MIXED, "dt\U0001F600", "\U0001F600x \u03a9b\n"},
      {MIXED, "lcw\u00fc<Esc>", "\u00e9\u00fc \u03a9b\n"},
      {MIXED, "lC\u00e0<Esc>", "\u00e9\u00e0\n"},
      {MIXED, "ls\u00df<Esc>", "\u00e9\u00df\U0001F600x \u03a9b\n"},
      {MIXED, "yl$p", "\u00e9\u4e2d\U0001F600x \u03a9b\u00e9\n"},
      {MIXED, "lylP", "\u00e9\u4e2d\u4e2d\U0001F600x \u03a9b\n"},
      {MIXED, "ly2l$p", "\u00e9\u4e2d\U0001F600x \u03a9b\u4e2d\U0001F600\n"},
      {MIXED, "yyp", "\u00e9\u4e2d\U0001F600x \u03a9b\n\u00e9\u4e2d\U0001F600x \u03a9b\n"},
      {"\u4e2d\n   \u6587\n", "J", "\u4e2d \u6587\n"},
      {"\u00e9a\n\u00e0b\n", "lvd", "\u00e9a\n\u00e0b\n"},  // v is no command: nothing changes
      {"\u00e9\u4e2d\n", ">>", "\t\u00e9\u4e2d\n"},
  });
}

TEST(Utf8, ReplaceAndCaseChangeFitTheCharacterInPlace) {
  check_edits({
      {MIXED, "rZ", "Z\u4e2d\U0001F600x \u03a9b\n"},
      {MIXED, "lr\U0001F600", "\u00e9\U0001F600\U0001F600x \u03a9b\n"},
      {MIXED, "$r\u4e2d", "\u00e9\u4e2d\U0001F600x \u03a9\u4e2d\n"},
      {MIXED, "lr<CR>", "\u00e9\n\U0001F600x \u03a9b\n"},
      {"\u00e9\u00c0\u03c9\u0436z\n", "~", "\u00c9\u00c0\u03c9\u0436z\n"},
      {"\u00e9\u00c0\u03c9\u0436z\n", "~~~~~", "\u00c9\u00e0\u03a9\u0416Z\n"},
      {"\u00e9\u00c0\u03c9\u0436z\n", ":set to<CR>~$", "\u00c9\u00e0\u03a9\u0416Z\n"},
      {"\u00df\u4e2d\u0101\n", "~~~", "\u00df\u4e2d\u0100\n"},  // no other case: unchanged
  });
}

TEST(Utf8, InsertReplaceUndoAndRepeatWorkByCharacters) {
  check_edits({
      {"ab\n", "i\u00e9<Esc>", "\u00e9ab\n"},
      {"ab\n", "a\u4e2d\U0001F600<Esc>", "a\u4e2d\U0001F600b\n"},
      {"ab\n", "A\u00e9\u00e8<BS>\u00ea<Esc>", "ab\u00e9\u00ea\n"},
      {MIXED, "li<BS><BS>\u00fc<BS>y<Esc>", "\u00e9y\u4e2d\U0001F600x \u03a9b\n"},
      {MIXED, "R\u00e0\u00e0\u00e0<Esc>", "\u00e0\u00e0\u00e0x \u03a9b\n"},
      {"abc\n", "R\u4e2d\u6587<Esc>", "\u4e2d\u6587c\n"},
      {"\u4e2d\u6587\u5b57\n", "Rab<BS>c<Esc>", "ac\u5b57\n"},
      {"\u4e2d\u6587\u5b57\n", "lR<CR><Esc>", "\u4e2d\n\u5b57\n"},
      {"\u4e2d\u6587\u5b57\n", "$R\u00e9\u00e9<Esc>", "\u4e2d\u6587\u00e9\u00e9\n"},
      {MIXED, "xu", MIXED},
      {MIXED, "x.", "\U0001F600x \u03a9b\n"},
      {MIXED, "dwU", MIXED},
      {MIXED, "r\u00fcl.", "\u00fc\u00fc\U0001F600x \u03a9b\n"},
      {"a\nb\n", "A\u4e2d<Esc>j.", "a\u4e2d\nb\u4e2d\n"},
      {"a\nb\n", "cw\u00e9\u6587<Esc>j.", "\u00e9\u6587\n\u00e9\u6587\n"},
      {"x\n", "o\u00e9<Esc>u", "x\n"},
      {"    \u00e9\n", ":set ai<CR>A<CR>\u6587<Esc>", "    \u00e9\n    \u6587\n"},
      // A byte typed as such is kept as a stray byte, one character.
      {"\u00e9\n", "A<xe9>b<Esc>0lx", "\u00e9b\n"},
      {"\u00e9\n", "A<xe9>b<Esc>", "\u00e9\xe9" "b\n"},
  });
}

TEST(Utf8, MarksComeBackToTheStartOfACharacter) {
  check_edits({
      // Mark a on the emoji, then a character before it goes: the mark's
      // index now lies inside the emoji's bytes.
      {MIXED, "llmaX`ax", "\u00e9x \u03a9b\n"},
      // Two characters typed before it: the index is inside the third.
      {MIXED, "llma0i\u00e9\u00e9<Esc>`ax", "\u00e9\u00e9\u4e2d\U0001F600x \u03a9b\n"},
  });
}

TEST(Utf8, TheScreenShowsCharactersAndColumns) {
  struct Case {
    std::string text;
    std::string keys;
    std::vector<std::string> rows;  // the first rows of the screen
    int row, col;
  } cases[] = {
      {MIXED, "", {"\u00e9\u4e2d\U0001F600x \u03a9b", "~"}, 0, 0},
      // A combining mark stays with its base; the cursor on it is on the base.
      {"e\u0301x\n", "l", {"e\u0301x", "~"}, 0, 0},
      {"e\u0301x\n", "ll", {"e\u0301x", "~"}, 0, 1},
      // Two marks show on their base; a third is not shown.
      {"e\u0301\u0302\u0303x\n", "$", {"e\u0301\u0302x", "~"}, 0, 1},
      // A mark at the start of a line sits on a blank of its own.
      {"\u0301x\n", "$", {" \u0301x", "~"}, 0, 1},
      // No glyph: the replacement character; a stray byte (from :r, here a
      // typed byte): its code page 437 glyph.
      {"a\u0085b\n", "$", {"a\ufffdb", "~"}, 0, 2},
      {"\u00e9\n", "A<xe9><Esc>", {"\u00e9\u0398", "~"}, 0, 1},
      // A wide character does not split over two rows.
      {std::string(79, 'a') + "\u4e2db\n", "$", {std::string(79, 'a'), "\u4e2db", "~"}, 1, 2},
      {std::string(79, 'a') + "\u4e2db\n", "$h", {std::string(79, 'a'), "\u4e2db", "~"}, 1, 0},
      {"\t\u4e2d\n", ":set list<CR>$", {"^I\u4e2d$", "~"}, 0, 2},
      {"\u4e2d\n", ":set nu<CR>", {"     1  \u4e2d", "~"}, 0, 8},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.text, c.keys));
    for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(s.row((int)r), c.rows[r]) << c.text << " " << c.keys;
    EXPECT_EQ(s.cursor_row, c.row) << c.text << " " << c.keys;
    EXPECT_EQ(s.cursor_col, c.col) << c.text << " " << c.keys;
  }
}

TEST(Utf8, BothMachinesShowAndScrollCharacters) {
  std::string text;
  for (int i = 1; i <= 40; i++) text += "\u4e2d" + std::to_string(i) + "\u00e9\n";
  for (const char* machine : {"ibm", "ti"}) {
    for (const char* keys : {"<C-e><C-e><C-e>", "30G<C-y>k", "G"}) {
      Session s;
      s.machine = machine;
      ASSERT_TRUE(s.edit(text, keys));
      // Every text row shows its line whole, after the rows moved.
      for (int r = 0; r < 24 && s.rows[r] != "~"; r++) {
        const std::string& row = s.rows[r];
        ASSERT_EQ(row.rfind("\u4e2d", 0), 0u) << machine << " " << keys << " row " << r << ": " << row;
        EXPECT_EQ(row.substr(row.size() - 2), "\u00e9") << machine << " " << keys;
      }
    }
  }
}

TEST(Utf8, ReadingSetsTheParameterAndSetSwitchesIt) {
  struct Case {
    const char* name;
    const char* text;  // null: a new file
    const char* locale;
    const char* listed;
    const char* exinit = nullptr;
  } cases[] = {
      {"valid UTF-8", "caf\u00e9\n", "C", "utf8"},
      {"ASCII, C locale, EXINIT set u8", "cafe\n", "C", "utf8", "set u8"},
      {"ASCII, UTF-8 locale, EXINIT set nou8", "cafe\n", "C.UTF-8", "noutf8", "set nou8"},
      {"valid UTF-8, EXINIT set nou8", "caf\u00e9\n", "C.UTF-8", "utf8", "set nou8"},
      {"bytes that are not UTF-8", "caf\xe9\n", "C.UTF-8", "noutf8"},
      {"ASCII, C locale", "cafe\n", "C", "noutf8"},
      {"ASCII, UTF-8 locale", "cafe\n", "C.UTF-8", "utf8"},
      {"new file, UTF-8 locale", nullptr, "en_US.UTF-8", "utf8"},
      {"new file, POSIX locale", nullptr, "POSIX", "noutf8"},
  };
  for (const Case& c : cases) {
    Session s;
    s.env["LC_ALL"] = c.locale;
    if (c.exinit) s.env["EXINIT"] = c.exinit;
    s.args = {"f"};
    if (c.text) s.files["f"] = c.text;
    s.keys = ":set all<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(utf8_listed(s), c.listed) << c.name;
  }
  // :e reads again and decides again; :r does not.
  Session s;
  s.args = {"a"};
  s.files = {{"a", "\u00e9\n"}, {"b", "b\xe9\n"}};
  s.keys = ":r b<CR>:set all<CR><CR>:e! b<CR>:set all<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(utf8_listed(s), "noutf8");
  // An ASCII file read later follows the start-up value, not a :set since.
  Session later;
  later.args = {"a"};
  later.files = {{"a", "a\n"}, {"b", "b\n"}};
  later.keys = ":set u8<CR>:e b<CR>:set all<CR>";
  ASSERT_TRUE(later.run());
  EXPECT_EQ(utf8_listed(later), "noutf8");
  // Switched off, the same text is bytes again: x takes one.
  check_edits({{"\u00e9a\n", ":set nou8<CR>x", "\xa9" "a\n"},
               {"cafe\n", ":set u8<CR>A\u00e9<Esc>", "cafe\u00e9\n"}});
  // The read's choice is not a change of the user's: :set lists nothing.
  Session quiet;
  ASSERT_TRUE(quiet.edit("\u00e9\n", ":set<CR>"));
  EXPECT_EQ(utf8_listed(quiet), "<none>");
}

TEST(Utf8, TypedCharactersFollowTheBuffer) {
  struct Case {
    const char* name;
    const char* text;
    const char* keys;
    const char* written;
  } cases[] = {
      // An ASCII file in the C locale is code page 437 text: é is 0x82,
      // and a character code page 437 lacks is refused with the bell.
      {"code page 437 buffer", "x\n", "i\u00e9\u4e2d<Esc>", "\x82x\n"},
      {"UTF-8 buffer", "\u00e0\n", "i\u00e9\u4e2d<Esc>", "\u00e9\u4e2d\u00e0\n"},
      // Pasted text goes in by characters as well.
      {"paste, UTF-8 buffer", "\u00e0\n", "<PasteStart>\u4e2d\u00e9<PasteEnd>", "\u4e2d\u00e9\u00e0\n"},
      {"paste, code page 437 buffer", "x\n", "<PasteStart>\u00e9\u4e2dy<PasteEnd>", "\x82yx\n"},
      {"paste on the command line", "\u00e0b\n", ":s/b/<PasteStart>\u4e2d<PasteEnd>/<CR>", "\u00e0\u4e2d\n"},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(c.text, std::string(c.keys) + ":wq<CR>"));
    EXPECT_EQ(unix_text(s.file("f")), c.written) << c.name;
  }
  // In command mode a character is no command, whatever its bytes: Â ends
  // in 0x82, the code of Ins, and must not start insert mode.
  Session s;
  ASSERT_TRUE(s.edit("\u00e0\n", "\u00c2x:wq<CR>"));
  EXPECT_EQ(unix_text(s.file("f")), "\n");
  EXPECT_EQ(flashes(s), 1);
}

TEST(Utf8, UneditedLinesAreWrittenBackByteForByte) {
  std::string text = "\u00e9\u4e2d\U0001F600\ne\u0301 \u0085 \u200b\u00a0\ufeff\nthird\n";
  Session s;
  ASSERT_TRUE(s.edit(text, "Gx:wq<CR>"));
  EXPECT_EQ(unix_text(s.file("f")), "\u00e9\u4e2d\U0001F600\ne\u0301 \u0085 \u200b\u00a0\ufeff\nhird\n");
}

TEST(Utf8, TheCommandLineTakesAndShowsCharacters) {
  // Backspace takes the whole character off the line being typed.
  check_edits({{"a\u4e2db\n", ":s/\u4e2d\u00e9<BS>/\u00fc/<CR>", "a\u00fcb\n"},
               {"a\u4e2db\n", "/b<CR>i\u6587<Esc>", "a\u4e2d\u6587b\n"}});
  Session s;
  s.env["LC_ALL"] = "C.UTF-8";
  ASSERT_TRUE(s.edit("x\n", ":\u4e2d\u00e9\u6587<BS>"));
  EXPECT_EQ(s.bottom(), ":\u4e2d\u00e9");
  EXPECT_EQ(s.cursor_col, 4);
}

// The search commands read the same parameter as the rest of the editor.
TEST(Utf8, SearchAndSubstituteTakeTheBuffersCharacters) {
  check_edits({{"\u00e9\u4e2d\U0001F600\n", ":s/./X/g<CR>", "XXX\n"},
               {"a\u00e9\u4e2db\n", "/.b<CR>x", "a\u00e9b\n"},
               {"\u00e9\u4e2d\n", ":set nou8<CR>:s/./X/g<CR>", "XXXXX\n"}});
}

TEST(Utf8, ShowmatchFindsTheBracketAcrossCharacters) {
  Session s;
  ASSERT_TRUE(s.edit("(\u4e2d\u6587\n", ":set sm<CR>A)<Esc>"));
  // One 600 ms pause with the cursor on the match, no bell.
  EXPECT_EQ(std::count(s.delays.begin(), s.delays.end(), 600), 1);
  EXPECT_EQ(rings(s), 0);
  EXPECT_EQ(s.row(0), "(\u4e2d\u6587)");
}
