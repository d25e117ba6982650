// The emulated PC and the DOS services: firmware effects on video memory,
// the TI's swapped cursor bytes and character memory, the ROM signature,
// key input, the file services on DOS names, fault injection, the key
// notation and the screen dump of the headless host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/pc.h"
#include "unit/screen_text.h"

namespace {

Registers call(int interrupt, int function, Registers r = Registers()) {
  r.set_ah((uint8_t)function);
  pc_interrupt(interrupt, r);
  return r;
}

void ibm_goto(int row, int column) {
  Registers r;
  r.set_dh((uint8_t)row);
  r.set_dl((uint8_t)column);
  call(0x10, 0x02, r);
}

void teletype(int interrupt, const std::string& text) {
  for (unsigned char c : text) {
    Registers r;
    r.set_al(c);
    call(interrupt, 0x0E, r);
  }
}

std::string row_text(int row) { return screen_row_text(row); }

// Puts the row number's letter in every cell of every row.
void fill_rows() {
  for (int r = 0; r < pc_screen.rows; r++)
    for (int c = 0; c < PC_COLUMNS; c++) pc_screen.cells[r * PC_COLUMNS + c] = {(uint8_t)('A' + r), 0x07};
}

// Other tests of the library expect the IBM that start-up leaves.
class Firmware : public ::testing::Test {
 protected:
  void TearDown() override { pc_reset(PC_IBM); }
};

}  // namespace

TEST_F(Firmware, TeletypeActsOnControlCodesWrapsAndScrolls) {
  struct Case {
    const char* what;
    int row, column;     // cursor before
    std::string text;
    int want_row, want_column;
    long want_bells;
  } cases[] = {
      {"plain text moves along", 3, 10, "abc", 3, 13, 0},
      {"BEL rings and stays", 3, 10, "\a", 3, 10, 1},
      {"BS backs up", 3, 10, "\b\b", 3, 8, 0},
      {"BS stops at column 0", 3, 0, "\b", 3, 0, 0},
      {"CR goes to column 0", 3, 10, "\r", 3, 0, 0},
      {"LF goes down, same column", 3, 10, "\n", 4, 10, 0},
      {"the row end wraps", 3, 78, "xyz", 4, 1, 0},
      {"LF on the bottom row scrolls", 24, 5, "\n", 24, 5, 0},
      {"wrapping off the bottom row scrolls", 24, 79, "q", 24, 0, 0},
  };
  for (const Case& c : cases) {
    pc_reset(PC_IBM);
    fill_rows();
    ibm_goto(c.row, c.column);
    teletype(0x10, c.text);
    EXPECT_EQ(pc_screen.cursor_row, c.want_row) << c.what;
    EXPECT_EQ(pc_screen.cursor_col, c.want_column) << c.what;
    EXPECT_EQ(pc_bell_count(), c.want_bells) << c.what;
  }
  // The scroll moved every row up one and blanked the bottom row.
  EXPECT_EQ(row_text(0)[0], 'B');
  EXPECT_EQ(row_text(23).back(), 'q');
  EXPECT_EQ(row_text(24), "");
}

TEST_F(Firmware, TeletypeKeepsAttributesAndFunction9StampsThem) {
  pc_reset(PC_IBM);
  Registers r;
  r.set_al('x');
  r.set_bl(0x1E);
  r.cx = 3;
  call(0x10, 0x09, r);
  EXPECT_EQ(pc_screen.cursor_col, 0);  // 0x09 leaves the cursor
  teletype(0x10, "ab");
  EXPECT_EQ(row_text(0), "abx");
  for (int c = 0; c < 3; c++) EXPECT_EQ(pc_screen.cells[c].attr, 0x1E);
  EXPECT_EQ(pc_screen.cells[3].attr, 0x07);
}

TEST_F(Firmware, ScrollWindowUpAndDownBlankWithTheGivenAttribute) {
  struct Case {
    int function, n;
    std::vector<std::string> rows_5_to_8;  // first letters of rows 5..8 after
    int blank_row;                          // a row that became blank
  } cases[] = {
      {0x06, 2, {"H", "I", "J", "K"}, 24},
      {0x07, 2, {"", "", "F", "G"}, 5},
      {0x06, 0, {"", "", "", ""}, 24},   // 0: the whole window
      {0x06, 99, {"", "", "", ""}, 12},  // more than the window: the whole window
  };
  for (const Case& c : cases) {
    pc_reset(PC_IBM);
    fill_rows();
    Registers r;
    r.set_al((uint8_t)c.n);
    r.set_bh(0x4F);
    r.set_ch(5);
    r.set_cl(0);
    r.set_dh(24);
    r.set_dl(79);
    call(0x10, c.function, r);
    for (int i = 0; i < 4; i++) {
      std::string text = row_text(5 + i);
      EXPECT_EQ(text.substr(0, 1), c.rows_5_to_8[i]) << c.function << " n=" << c.n << " row " << 5 + i;
    }
    EXPECT_EQ(row_text(c.blank_row), "");
    EXPECT_EQ(pc_screen.cells[c.blank_row * PC_COLUMNS].attr, 0x4F);
    EXPECT_EQ(row_text(4).substr(0, 1), "E");  // above the window: untouched
  }
}

TEST_F(Firmware, ModeResetGives25ClearedRowsAndTheSmallFont50) {
  pc_reset(PC_IBM);
  fill_rows();
  ibm_goto(7, 7);
  Registers mode;
  mode.set_al(3);
  call(0x10, 0x00, mode);
  EXPECT_EQ(pc_screen.rows, 25);
  EXPECT_EQ(row_text(0), "");
  EXPECT_EQ(pc_screen.cursor_row + pc_screen.cursor_col, 0);
  Registers font;
  font.set_al(0x12);
  call(0x10, 0x11, font);
  EXPECT_EQ(pc_screen.rows, 50);
  Registers state = call(0x10, 0x0F);
  EXPECT_EQ(state.al(), 3);
  EXPECT_EQ(state.ah(), 80);
  call(0x10, 0x00, mode);
  EXPECT_EQ(pc_screen.rows, 25);
}

// A display of another size than the PC's own (a terminal window): the mode
// set gives its columns and rows, as the video state and the BIOS data area
// report them, and the small font shows at least 50 rows.
TEST_F(Firmware, TheDisplaysSizeTakesEffectAtTheModeSet) {
  struct Case {
    int columns, rows, font_rows;
  } cases[] = {{132, 50, 50}, {100, 30, 50}, {200, 60, 60}, {80, 25, 50}};
  pc_display_changed = nullptr;
  for (const Case& c : cases) {
    pc_reset(PC_IBM);
    pc_set_display(c.columns, c.rows);
    Registers mode;
    mode.set_al(3);
    call(0x10, 0x00, mode);
    EXPECT_EQ(call(0x10, 0x0F).ah(), c.columns);
    EXPECT_EQ(far_peek(0x0040, 0x0084), c.rows - 1);
    EXPECT_EQ(far_peek(0x0040, 0x004A), c.columns);
    // Teletype output wraps at the display's width.
    teletype(0x10, std::string((size_t)c.columns + 2, 'w'));
    EXPECT_EQ(pc_screen.cursor_row * 1000 + pc_screen.cursor_col, 1002) << c.columns;
    EXPECT_EQ(row_text(1), "ww") << c.columns;
    Registers font;
    font.set_al(0x12);
    call(0x10, 0x11, font);
    EXPECT_EQ(pc_screen.rows, c.font_rows) << c.columns;
    EXPECT_EQ(far_peek(0x0040, 0x0084), c.font_rows - 1);
  }
}

namespace {
int display_changes;
void count_display_change() { display_changes++; }
}  // namespace

// The editor hears of a change of the IBM's display, not of a size it has;
// the TI's screen is its own.
TEST_F(Firmware, ADisplayChangeIsToldToTheEditor) {
  pc_reset(PC_IBM);
  pc_set_display(80, 25);
  display_changes = 0;
  pc_display_changed = count_display_change;
  pc_set_display(80, 25);
  EXPECT_EQ(display_changes, 0);
  pc_set_display(120, 40);
  EXPECT_EQ(display_changes, 1);
  pc_reset(PC_TI);
  pc_set_display(80, 25);
  EXPECT_EQ(display_changes, 1);
  pc_display_changed = nullptr;
}

TEST_F(Firmware, TheDisplayIsHeldWithinItsLargestSizeAndTheTiKeepsItsOwn) {
  pc_set_display(1000, 1000);
  pc_reset(PC_IBM);
  EXPECT_EQ(call(0x10, 0x0F).ah(), PC_MAX_COLUMNS);
  EXPECT_EQ(pc_screen.rows, PC_MAX_ROWS);
  teletype(0x10, std::string((size_t)PC_MAX_COLUMNS * PC_MAX_ROWS + 10, 'z'));  // scrolls, stays inside
  EXPECT_EQ(pc_screen.cursor_row, PC_MAX_ROWS - 1);
  pc_reset(PC_TI);
  EXPECT_EQ(pc_screen.columns, 80);
  EXPECT_EQ(pc_screen.rows, 25);
  EXPECT_EQ(far_peek(0x0040, 0x0084), 0);  // the TI has no such BIOS data
  pc_set_display(80, 25);
}

TEST_F(Firmware, CursorBytesAreSwappedOnTheTi) {
  struct Case {
    PcMachine machine;
    int interrupt;
  } cases[] = {{PC_IBM, 0x10}, {PC_TI, 0x49}};
  for (const Case& c : cases) {
    pc_reset(c.machine);
    Registers set;
    set.set_dh(12);
    set.set_dl(3);
    call(c.interrupt, 0x02, set);
    int want_row = c.machine == PC_TI ? 3 : 12, want_column = c.machine == PC_TI ? 12 : 3;
    EXPECT_EQ(pc_screen.cursor_row, want_row);
    EXPECT_EQ(pc_screen.cursor_col, want_column);
    Registers got = call(c.interrupt, 0x03);
    EXPECT_EQ(got.dx, set.dx);
    EXPECT_EQ(got.cx, pc_screen.cursor_shape);
  }
}

TEST_F(Firmware, EachMachineAnswersOnlyItsOwnVideoInterrupt) {
  pc_reset(PC_IBM);
  teletype(0x49, "ti");
  EXPECT_EQ(row_text(0), "");
  pc_reset(PC_TI);
  teletype(0x10, "ibm");
  EXPECT_EQ(row_text(0), "");
  teletype(0x49, "ti");
  EXPECT_EQ(row_text(0), "ti");
  EXPECT_EQ(pc_call_count(0x10, 0x0E), 3);  // counted all the same
  EXPECT_EQ(pc_call_count(0x49, 0x0E), 2);
}

TEST_F(Firmware, TiCharacterMemoryIsTheScreenAndLeavesAttributes) {
  pc_reset(PC_TI);
  EXPECT_EQ(call(0x49, 0x17).dx, 0);
  pc_screen.cells[2 * PC_COLUMNS + 5].attr = 0x1F;
  uint16_t offset = 2 * PC_COLUMNS + 5;
  far_poke(0xDE00, offset, 'Q');
  EXPECT_EQ(pc_screen.cells[offset].ch, 'Q');
  EXPECT_EQ(pc_screen.cells[offset].attr, 0x1F);
  EXPECT_EQ(far_peek(0xDE00, offset), 'Q');
  far_poke(0xDE00, 25 * PC_COLUMNS, 'Z');  // past the screen: nothing
  EXPECT_EQ(far_peek(0xDE00, 25 * PC_COLUMNS), 0);

  const char text[] = "hello";
  Registers r;
  r.set_al(0x0F);
  r.far_data = text;
  r.cx = 5;
  call(0x49, 0x10, r);
  EXPECT_EQ(row_text(0), "hello");
  EXPECT_EQ(pc_screen.cells[4].attr, 0x0F);
  EXPECT_EQ(pc_screen.cursor_col, 0);  // the string write does not move the cursor
}

namespace {

std::vector<int> stream_events;
void record_stream(int byte) { stream_events.push_back(byte); }

}  // namespace

// What a host mirroring the output stream hears when the cursor is placed
// after some teletype output and the rest of that row is then blanked:
// nothing where the stream goes on, the start of a line at the start of the
// stream's row (or of the row of its last line feed), the end of the stream
// anywhere else; the blanking only where the stream goes on.
TEST_F(Firmware, CursorPlacementsAfterAStream) {
  constexpr int START = PC_STREAM_LINE_START, CLEAR = PC_STREAM_CLEAR_TO_END;
  struct Case {
    const char* what;
    PcMachine machine;
    int row, column;  // where the output starts
    std::string text;
    int to_row, to_column;
    std::vector<int> events;  // after the output's own bytes
  } cases[] = {
      {"where the stream left it", PC_IBM, 3, 10, "ab", 3, 12, {CLEAR}},
      {"start of its row", PC_IBM, 3, 10, "ab", 3, 0, {START, CLEAR}},
      {"start of the row of its line feed", PC_IBM, 3, 10, "ab\n", 3, 0, {START, CLEAR}},
      {"start of the row below its line feed", PC_IBM, 3, 10, "ab\n", 4, 0, {START, CLEAR}},
      {"a line feed that scrolled", PC_IBM, 24, 5, "x\n", 24, 0, {START, CLEAR}},
      {"the row of an earlier line feed", PC_IBM, 3, 10, "a\nb", 3, 0, {PC_STREAM_END}},
      {"another column of its row", PC_IBM, 3, 10, "ab", 3, 5, {PC_STREAM_END}},
      {"another row", PC_IBM, 3, 10, "ab", 0, 0, {PC_STREAM_END}},
      {"TI: start of its row", PC_TI, 3, 10, "ab", 3, 0, {START, CLEAR}},
      {"TI: another row", PC_TI, 3, 10, "ab", 7, 0, {PC_STREAM_END}},
  };
  for (const Case& c : cases) {
    pc_reset(c.machine);
    int video = c.machine == PC_TI ? 0x49 : 0x10;
    auto place = [&](int row, int column) {
      Registers r;
      r.dx = c.machine == PC_TI ? (uint16_t)(column << 8 | row) : (uint16_t)(row << 8 | column);
      call(video, 0x02, r);
    };
    place(c.row, c.column);
    pc_stream_echo = record_stream;
    stream_events.clear();
    teletype(video, c.text);
    place(c.to_row, c.to_column);
    Registers blanks;
    blanks.set_al(' ');
    blanks.cx = (uint16_t)(PC_COLUMNS - c.to_column);
    call(video, 0x09, blanks);
    pc_stream_echo = nullptr;
    std::vector<int> want(c.text.begin(), c.text.end());
    want.insert(want.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(stream_events, want) << c.what;
  }
}

TEST_F(Firmware, RomSignatureOnlyOnTheTi) {
  for (PcMachine m : {PC_IBM, PC_TI}) {
    pc_reset(m);
    std::string rom;
    for (int i = 0; i < 6; i++) rom += (char)far_peek(0xF400, (uint16_t)(0x800D + i));
    EXPECT_EQ(rom, m == PC_TI ? std::string("SYSROM") : std::string(6, '\0'));
    EXPECT_EQ(far_peek(0xDE00, 0), m == PC_TI ? ' ' : 0);
  }
}

TEST_F(Firmware, MachineFromTheEnvironment) {
  struct Case {
    const char* value;
    PcMachine want;
  } cases[] = {{"ti", PC_TI}, {"ibm", PC_IBM}, {"TI", PC_IBM}, {"", PC_IBM}, {nullptr, PC_IBM}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("PELTIX_MACHINE", c.value, 1);
    else
      unsetenv("PELTIX_MACHINE");
    EXPECT_EQ(pc_machine(), c.want) << (c.value ? c.value : "unset");
  }
  unsetenv("PELTIX_MACHINE");
}

// ---- DOS

namespace {

struct KeysHost : HeadlessHost {
  KeysHost(std::vector<int> keys) {
    script = std::move(keys);
    exit_when_keys_run_out = false;
  }
};

}  // namespace

TEST(Dos, KeyInputGivesExtendedKeysAsZeroThenTheScanCode) {
  pc_reset(PC_IBM);
  KeysHost keys({'a', 0x4800, 3});
  host = &keys;
  std::vector<int> got;
  for (int i = 0; i < 4; i++) got.push_back(call(0x21, 0x07).al());
  host = nullptr;
  EXPECT_EQ(got, (std::vector<int>{'a', 0, 0x48, 3}));
}

TEST(Dos, SwitchCharacterGetAndSet) {
  pc_reset(PC_IBM);
  Registers get;
  get.set_al(0);
  EXPECT_EQ(call(0x21, 0x37, get).dl(), '/');
  Registers set;
  set.set_al(1);
  set.set_dl('-');
  call(0x21, 0x37, set);
  EXPECT_EQ(call(0x21, 0x37, get).dl(), '-');
}

TEST(Dos, HostNamesAreTheNamesAsGiven) {
  for (const char* name : {"readme.", "readme.txt", "dir\\sub\\notes.", "..", ".", "a\\..",
                           "/tmp/verylongname.text", "CMakeLists.txt"})
    EXPECT_STREQ(dos_host_name(name), name);
}

namespace {

// A fresh folder to work in, removed afterwards.
struct Folder {
  std::string path;
  std::string old;
  Folder() {
    char tmpl[] = "/tmp/peltix-platform-XXXXXX";
    path = mkdtemp(tmpl);
    char here[4096];
    old = getcwd(here, sizeof here);
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~Folder() {
    EXPECT_EQ(chdir(old.c_str()), 0);
    std::string rm = "rm -rf '" + path + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
  }
};

void put(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string get(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Dos, RenameNeverReplaces) {
  Folder f;
  put("a", "first");
  put("b", "second");
  EXPECT_EQ(dos_rename("a", "b"), -1);
  EXPECT_EQ(get("a"), "first");
  EXPECT_EQ(get("b"), "second");
  EXPECT_EQ(dos_rename("a", "c."), 0);  // names as given: "c." is not c
  EXPECT_EQ(get("a"), "<missing>");
  EXPECT_EQ(get("c."), "first");
  EXPECT_EQ(get("c"), "<missing>");
  EXPECT_EQ(dos_rename("missing", "d"), -1);
}

TEST(Dos, FilesOpenRemoveAndAttributes) {
  Folder f;
  FILE* out = dos_fopen("notes", "w");
  ASSERT_NE(out, nullptr);
  fputs("x\r\n", out);
  fclose(out);
  EXPECT_EQ(get("notes"), "x\r\n");  // binary on the host: nothing added or dropped
  EXPECT_EQ(dos_get_attributes("notes."), -1);  // names as given: another file
  EXPECT_EQ(dos_get_attributes("notes"), 0);
  EXPECT_EQ(dos_set_attributes("notes", 1), 0);
  EXPECT_EQ(dos_get_attributes("notes"), 1);
  EXPECT_EQ(dos_set_attributes("notes", 0), 0);
  EXPECT_EQ(dos_get_attributes("notes"), 0);
  EXPECT_EQ(dos_remove("notes"), 0);
  EXPECT_EQ(dos_get_attributes("notes"), -1);
  EXPECT_EQ(dos_remove("notes"), -1);
  EXPECT_EQ(dos_set_attributes("notes", 1), -1);
}

TEST(Dos, TemporaryFilesAreUniqueAndCreatedExclusively) {
  Folder f;
  char one[] = "viXXXXXX", two[] = "viXXXXXX";
  ASSERT_EQ(dos_make_temp(one), 0);
  ASSERT_EQ(dos_make_temp(two), 0);
  EXPECT_STRNE(one, two);
  EXPECT_NE(std::string(one), "viXXXXXX");
  EXPECT_EQ(get(one), "");
  char bad[] = "viXXXX";
  EXPECT_EQ(dos_make_temp(bad), -1);
}

TEST(Dos, FaultsFailTheNamedCalls) {
  struct Case {
    const char* faults;
    std::vector<bool> rename_calls;  // whether each call of the site fails
  } cases[] = {
      {"", {false, false, false}},
      {"rename", {true, true, true}},
      {"write,rename:2", {false, true, false}},
      {"rename:2+", {false, true, true}},
      {"renamex", {false, false, false}},
  };
  for (const Case& c : cases) {
    setenv("PELTIX_FAULTS", c.faults, 1);
    pc_fault("");
    std::vector<bool> got;
    for (size_t i = 0; i < c.rename_calls.size(); i++) got.push_back(pc_fault("rename"));
    EXPECT_EQ(got, c.rename_calls) << c.faults;
  }
  // The list is read once: a change of the variable alone changes nothing
  // until it is read again, which starts the counts afresh.
  setenv("PELTIX_FAULTS", "rename:1", 1);
  EXPECT_FALSE(pc_fault("rename"));
  pc_fault("");
  EXPECT_TRUE(pc_fault("rename"));
  EXPECT_FALSE(pc_fault("rename"));
  unsetenv("PELTIX_FAULTS");
  pc_fault("");
  EXPECT_FALSE(pc_fault("rename"));
}

TEST(Dos, FaultsReachTheFileServices) {
  Folder f;
  put("a", "x");
  setenv("PELTIX_FAULTS", "rename,open-write,remove,temp", 1);
  pc_fault("");
  EXPECT_EQ(dos_rename("a", "b"), -1);
  EXPECT_EQ(dos_fopen("c", "w"), nullptr);
  EXPECT_EQ(dos_remove("a"), -1);
  char name[] = "voXXXXXX";
  EXPECT_EQ(dos_make_temp(name), -1);
  FILE* in = dos_fopen("a", "r");
  EXPECT_NE(in, nullptr);
  if (in) fclose(in);
  unsetenv("PELTIX_FAULTS");
  pc_fault("");
  EXPECT_EQ(get("a"), "x");
}

// ---- key notation and the dump

TEST(KeyNotation, NamesBecomePcKeys) {
  struct Case {
    const char* text;
    std::vector<int> keys;
  } cases[] = {
      {"ab", {'a', 'b'}},
      {"<Esc><CR><NL><BS><Tab>", {27, 13, 10, 8, 9}},
      {"<C-a><C-z><C-D><C-^>", {1, 26, 4, 0x1E}},
      {"<F1><F10><S-F1><S-F10>", {0x3B00, 0x4400, 0x5400, 0x5D00}},
      {"<Up><Down><Left><Right>", {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"<Home><End><PgUp><PgDn><Ins><Del>", {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
      {"<x7f><x84><xe1>", {0x7F, 0x84, 0xE1}},
      {"<lt>x>", {'<', 'x', '>'}},
      {"a<Break>b", {'a', KEY_EVENT_BREAK, 'b'}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    std::string error;
    EXPECT_TRUE(parse_key_notation(c.text, got, error)) << c.text << ": " << error;
    EXPECT_EQ(got, c.keys) << c.text;
  }
}

TEST(KeyNotation, UnknownNamesAreRefused) {
  for (const char* text : {"<", "a<b", "<F11>", "<F0>", "<x7>", "<xzz>", "<C-1>", "<esc>", "<S-Up>"}) {
    std::vector<int> got;
    std::string error;
    EXPECT_FALSE(parse_key_notation(text, got, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(SessionDump, RowsAsUtf8WithoutTrailingBlanks) {
  pc_reset(PC_IBM);
  pc_screen.cells[0] = {0x01, 0x07};
  pc_screen.cells[1] = {'x', 0x07};
  pc_screen.cells[2] = {0xFF, 0x70};
  pc_screen.cells[PC_COLUMNS] = {0x00, 0x07};
  pc_screen.cells[PC_COLUMNS + 1] = {0xB0, 0x07};
  pc_screen.cursor_row = 1;
  pc_screen.cursor_col = 2;
  HeadlessHost h;
  h.attrs = true;
  h.delays = {100, 600};
  std::string dump = h.dump(0);
  std::string want_start = "-- screen 25 80\n\u263Ax\n \u2591\n\n";
  EXPECT_EQ(dump.substr(0, want_start.size()), want_start);
  EXPECT_NE(dump.find("\n-- cursor 1 2\n-- exit 0\n-- bells 0\n-- delays 100,600\n-- attrs\n0707700707"),
            std::string::npos);
  EXPECT_NE(HeadlessHost().dump(-1).find("\n-- keys ran out\n-- bells 0\n-- delays\n"), std::string::npos);
}

TEST(CodePage437, GlyphsAndStandIns) {
  struct Case {
    uint8_t code;
    const char* utf8;
  } cases[] = {
      {0x00, " "}, {0x01, "\u263A"}, {0x7F, "\u2302"}, {0x82, "\u00E9"},
      {0xB0, "\u2591"}, {0xC9, "\u2554"}, {0xE1, "\u00DF"}, {0xFF, " "}, {'A', "A"},
  };
  for (const Case& c : cases) {
    char out[4];
    int n = cp437_utf8(c.code, out);
    EXPECT_EQ(std::string(out, n), c.utf8) << (int)c.code;
  }
  for (int c = 0x20; c < 0x7F; c++) EXPECT_EQ(cp437_ascii[c], c);
  for (int c = 0; c < 256; c++) EXPECT_TRUE(cp437_ascii[c] >= 0x20 && cp437_ascii[c] < 0x7F) << c;
}

TEST(CodePage437, TiAttributesAsCgaColours) {
  struct Case {
    uint8_t ti, cga;
  } cases[] = {
      {0x0F, 0x07},  // visible white: the normal text
      {0x18, 0x70},  // reverse: the visual bell
      {0x1C, 0x40},  // reverse red
      {0x07, 0x00},  // not visible
  };
  for (const Case& c : cases) EXPECT_EQ(cga_attribute(c.ti, PC_TI), c.cga) << (int)c.ti;
  EXPECT_EQ(cga_attribute(0x1E, PC_IBM), 0x1E);
}

// ---- our extension: cells that hold any character, keys that know theirs

namespace {

void write_text(int interrupt, uint64_t text, int cells, uint8_t attr = 0x07) {
  Registers r;
  r.set_al((uint8_t)cells);
  r.set_bl(attr);
  r.far_data = &text;
  call(interrupt, PC_VIDEO_WRITE_TEXT, r);
}

std::string dumped_row(int row) {
  std::string dump = HeadlessHost().dump(-1);
  size_t at = dump.find('\n') + 1;
  for (int r = 0; r < row; r++) at = dump.find('\n', at) + 1;
  return dump.substr(at, dump.find('\n', at) - at);
}

}  // namespace

TEST_F(Firmware, TextCellsOnBothMachines) {
  for (PcMachine machine : {PC_IBM, PC_TI}) {
    pc_reset(machine);
    int video = machine == PC_TI ? 0x49 : 0x10;
    teletype(video, "a");
    write_text(video, pc_unicode_text(0x4E2D), 2, 0x70);           // a wide character
    write_text(video, pc_unicode_text('e', 0x0301, 0x0302), 1);   // a base and two marks
    write_text(video, pc_unicode_text(0x201C), 1);
    teletype(video, "b");
    EXPECT_EQ(pc_screen.cursor_col, 6) << machine;
    EXPECT_EQ(row_text(0), "a??e\"b") << machine;  // the look-alikes in the cells' bytes
    EXPECT_EQ(pc_screen.cells[1].attr, 0x70) << machine;
    EXPECT_EQ(pc_text(0, 2), PC_TEXT_RIGHT_HALF) << machine;
    EXPECT_EQ(dumped_row(0), "a\u4e2de\u0301\u0302\u201cb") << machine;
  }
}

TEST_F(Firmware, AnOldWriteOverHalfAWideCharacterBlanksTheOtherHalf) {
  struct Case {
    const char* what;
    int column;  // where "x" is written over 中 at columns 1-2
    const char* dumped;
  } cases[] = {{"left half", 1, "ax b"}, {"right half", 2, "a xb"}, {"beside it", 3, "a\u4e2dx"}};
  for (const Case& c : cases) {
    pc_reset(PC_IBM);
    teletype(0x10, "a");
    write_text(0x10, pc_unicode_text(0x4E2D), 2);
    teletype(0x10, "b");
    ibm_goto(0, c.column);
    teletype(0x10, "x");
    EXPECT_EQ(dumped_row(0), c.dumped) << c.what;
  }
}

TEST_F(Firmware, TextsMoveWithTheirRowsAndGoWithABlankedScreen) {
  pc_reset(PC_IBM);
  ibm_goto(3, 0);
  write_text(0x10, pc_unicode_text(0x00E9), 1);
  Registers r;
  r.set_al(2);
  r.set_bh(0x07);
  r.set_dh(24);
  r.set_dl(79);
  call(0x10, 0x06, r);  // up two rows
  EXPECT_EQ(pc_text(1, 0), pc_unicode_text(0x00E9));
  EXPECT_EQ(pc_text(3, 0), 0u);
  r.set_al(0x03);
  call(0x10, 0x00, r);  // a mode set blanks everything
  EXPECT_EQ(pc_text(1, 0), 0u);
  EXPECT_FALSE(pc_screen.texts_used);
}

TEST_F(Firmware, TiTextPlaneBesideCharacterMemory) {
  pc_reset(PC_TI);
  write_text(0x49, pc_unicode_text(0x03A9), 1);
  uint64_t text = 0;
  for (int i = 0; i < 8; i++) text |= (uint64_t)far_peek(PC_TI_TEXT_SEGMENT, (uint16_t)i) << (8 * i);
  EXPECT_EQ(text, pc_unicode_text(0x03A9));
  // A cell's byte written clears its text; its text written after it comes back.
  far_poke(0xDE00, 5, 'O');
  for (int i = 0; i < 8; i++) far_poke(PC_TI_TEXT_SEGMENT, (uint16_t)(5 * 8 + i), (uint8_t)(text >> (8 * i)));
  EXPECT_EQ(pc_text(0, 5), pc_unicode_text(0x03A9));
  far_poke(0xDE00, 0, 'x');
  EXPECT_EQ(pc_text(0, 0), 0u);
  EXPECT_EQ(dumped_row(0), "x    \u03a9");
}

TEST(Dos, KeysThatKnowTheirCharacter) {
  pc_reset(PC_IBM);
  KeysHost keys({'a', (int)(HOST_CHAR_KEY | 0xE9), (int)(HOST_CHAR_KEY | 0x4E2D), 0x4800,
                 (int)(HOST_CHAR_KEY | 0xE9), (int)(HOST_CHAR_KEY | 0x4E2D)});
  host = &keys;
  struct Got {
    int al;
    uint32_t code;
    bool operator==(const Got& o) const { return al == o.al && code == o.code; }
  };
  std::vector<Got> got;
  for (int i = 0; i < 5; i++) {
    Registers r = call(0x21, PC_DOS_UNICODE_KEY);
    got.push_back({r.al(), (uint32_t)r.dx << 16 | r.cx});
  }
  // Function 0x07 gives code page 437: é is 0x82; a character it lacks is
  // the extended key 0xFF.
  std::vector<int> old;
  for (int i = 0; i < 3; i++) old.push_back(call(0x21, 0x07).al());
  host = nullptr;
  EXPECT_TRUE((got == std::vector<Got>{{'a', 0}, {0x82, 0xE9}, {0, 0x4E2D}, {0, 0}, {0x48, 0}}));
  EXPECT_EQ(old, (std::vector<int>{0x82, 0, 0xFF}));
}

TEST(KeyNotation, Utf8CharactersAreTypedAsCharacters) {
  std::vector<int> got;
  std::string error;
  ASSERT_TRUE(parse_key_notation("\u00e9\u4e2d\U0001F600\xe9<xe9>a", got, error)) << error;
  EXPECT_EQ(got, (std::vector<int>{(int)(HOST_CHAR_KEY | 0xE9), (int)(HOST_CHAR_KEY | 0x4E2D),
                                    (int)(HOST_CHAR_KEY | 0x1F600), 0xE9, 0xE9, 'a'}));
}
