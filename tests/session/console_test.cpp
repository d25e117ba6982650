// The console and the emulated PC seen end to end through peltix-session:
// the end of the key script, breaks while a long operation runs, the bell
// and its flash, colours, and the TI showing what the IBM shows.
#include <gtest/gtest.h>

#include "session/session.h"

TEST(Console, TheScriptEndsTheRunOrTheEditorDoes) {
  struct Case {
    const char* keys;
    bool exited;
  } cases[] = {{"", false}, {"jj", false}, {":q<CR>", true}};
  for (const Case& c : cases) {
    Session s;
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.exited, c.exited) << c.keys;
    if (c.exited) {
      EXPECT_EQ(s.exit_status, 0) << c.keys;
    }
  }
}

TEST(Console, ABreakReachesTheSearchThatPollsForIt) {
  struct Case {
    const char* keys;
    const char* bottom;
  } cases[] = {
      {"/nowhere<CR>", "Pattern not found"},
      {"/nowhere<CR><Break>", "Interrupt"},
      // A break at a key read comes before the search, which starts afresh.
      {"<Break>/nowhere<CR>", "Pattern not found"},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(numbered(3000), c.keys));
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
  }
}

TEST(Console, TheBellFlashesOrSounds) {
  struct Case {
    const char* exinit;
    long bells;
    std::vector<int> delays;
  } cases[] = {{"", 0, {100}}, {"set novb", 1, {}}};
  for (const Case& c : cases) {
    Session s;
    if (*c.exinit) s.env = {{"EXINIT", c.exinit}};
    s.keys = "<F7>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bells, c.bells) << c.exinit;
    EXPECT_EQ(s.delays, c.delays) << c.exinit;
    EXPECT_EQ(s.cursor_row, 0) << c.exinit;
    EXPECT_EQ(s.cursor_col, 0) << c.exinit;
  }
}

TEST(Console, ColoursAsTheMachineStoresThem) {
  struct Case {
    const char* machine;
    const char* color;
    const char* cell;  // attribute of the top left cell, two hex digits
  } cases[] = {
      {"ibm", "", "07"}, {"ibm", "30", "1e"}, {"ibm", "112", "70"},
      {"ti", "", "0f"},  {"ti", "112", "18"},
  };
  for (const Case& c : cases) {
    Session s;
    s.machine = c.machine;
    s.attrs = true;
    if (*c.color) s.env = {{"EXINIT", std::string("set color=") + c.color}};
    ASSERT_TRUE(s.run());
    ASSERT_FALSE(s.attr_rows.empty());
    EXPECT_EQ(s.attr_rows[0].substr(0, 2), c.cell) << c.machine << " " << c.color;
    EXPECT_EQ(s.attr_rows.back().substr(0, 2), c.cell) << c.machine << " " << c.color;
  }
}

// The TI moves rows in its character memory, the IBM through the BIOS; the
// screens must not differ.
TEST(Console, TheTiShowsWhatTheIbmShows) {
  const char* scripts[] = {
      "", "<C-f>", "jjjdd", "<C-e><C-e><C-e>", "Gkkdd<C-y>", "5jOnew<Esc>", "<C-d><C-u>jjp",
  };
  for (const char* keys : scripts) {
    std::vector<std::string> screens[2];
    int n = 0;
    for (const char* machine : {"ibm", "ti"}) {
      Session s;
      s.machine = machine;
      s.args = {"f"};
      s.files = {{"f", numbered(60)}};
      s.keys = keys;
      ASSERT_TRUE(s.run());
      screens[n++] = s.rows;
    }
    EXPECT_EQ(screens[0], screens[1]) << keys;
  }
}
