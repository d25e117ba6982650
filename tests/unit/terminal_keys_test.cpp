// The terminal host's key decoding, fed bytes directly: the sequences each
// kind of terminal sends for the PC's keys, the terminal's encodings, and
// what comes of bytes that make no key.
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/terminal_keys.h"

namespace {

constexpr int PAUSE = -1;  // in a byte list: nothing more comes within the delay
// In a byte list: the bytes after it come a second later, after more than
// any one wait of the decoder's but not after every wait added up.
constexpr int SECOND = -2;
constexpr int R = REFUSED_KEY;
// F1 to F10 have consecutive scan codes, so F5 is 0x3B + 4 = 0x3F; F11 and F12 lie outside that
// run.
constexpr int F1 = 0x3B00, F5 = 0x3F00, F10 = 0x4400, F11 = 0x8500, F12 = 0x8600;
constexpr int S_F1 = 0x5400, S_F2 = 0x5500, S_F3 = 0x5600, S_F10 = 0x5D00, S_F11 = 0x8700;
constexpr int C_F1 = 0x5E00, A_F1 = 0x6800, C_F11 = 0x8900;
constexpr int HOME = 0x4700, UP = 0x4800, PGUP = 0x4900, LEFT = 0x4B00, CENTRE = 0x4C00,
              RIGHT = 0x4D00, END = 0x4F00, DOWN = 0x5000, PGDN = 0x5100, INS = 0x5200,
              DEL = 0x5300, BACKTAB = 0x0F00;
constexpr int C_LEFT = 0x7300, C_RIGHT = 0x7400, C_UP = 0x8D00, A_UP = 0x9800, C_PGUP = 0x8400;

std::vector<int> input;
size_t position;
bool waited_without_input;  // a read without a time-out found nothing: all was taken
int waited_ms;              // the time waited since a SECOND began

int script_byte(int timeout_ms) {
  if (position < input.size() && input[position] == SECOND) {
    if (timeout_ms >= 0 && waited_ms + timeout_ms < 1000) {
      waited_ms += timeout_ms;
      return -1;
    }
    position++;
    waited_ms = 0;
  }
  if (position < input.size()) {
    int b = input[position++];
    return b;  // PAUSE stands for a time-out
  }
  if (timeout_ms < 0) waited_without_input = true;
  return -1;
}

// The keys that a byte list gives; fails when bytes are left over or read
// twice.
std::vector<int> keys_of(const std::vector<int>& bytes, size_t count) {
  input = bytes;
  position = 0;
  waited_without_input = false;
  waited_ms = 0;
  std::vector<int> keys;
  for (size_t i = 0; i < count; i++) keys.push_back(read_terminal_key(script_byte, 25));
  EXPECT_EQ(position, input.size()) << "bytes left unread";
  read_terminal_key(script_byte, 25);
  EXPECT_TRUE(waited_without_input) << "a byte was kept back after the last key";
  return keys;
}

std::vector<int> bytes_of(const std::string& text) {
  std::vector<int> bytes;
  // Unsigned, because where char is signed a byte 0xFF would become -1 and read as PAUSE.
  for (unsigned char c : text) bytes.push_back(c);
  return bytes;
}

struct Case {
  const char* what;
  std::vector<int> bytes;
  std::vector<int> keys;
};

void expect_keys(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.bytes, c.keys.size()), c.keys) << c.what;
}

std::vector<int> esc(const std::string& rest) { return bytes_of("\033" + rest); }

class TerminalKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_forget();
    keys_set_encoding(KEYS_UTF8);
  }
  void TearDown() override { keys_forget(); }
};

TEST_F(TerminalKeys, EveryTerminalsSequencesForThePcKeys) {
  expect_keys({
      {"F1 xterm, vt100", esc("OP"), {F1}},
      {"F1 rxvt, putty, vt220", esc("[11~"), {F1}},
      {"F1 linux console", esc("[[A"), {F1}},
      {"F5 linux console", esc("[[E"), {F5}},
      {"F5", esc("[15~"), {F5}},
      {"F10", esc("[21~"), {F10}},
      {"F11", esc("[23~"), {F11}},
      {"F12", esc("[24~"), {F12}},
      {"Shift-F1 xterm", esc("[1;2P"), {S_F1}},
      {"Shift-F1 old xterm, konsole", esc("O2P"), {S_F1}},
      {"Shift-F2 xterm", esc("[1;2Q"), {S_F2}},
      {"Shift-F3 VT220 numbering", esc("[25~"), {S_F3}},
      {"Shift-F10 xterm, screen, tmux", esc("[21;2~"), {S_F10}},
      {"Shift-F10 VT220 numbering", esc("[34~"), {S_F10}},
      {"Shift-F11 xterm", esc("[23;2~"), {S_F11}},
      {"Shift-F11 rxvt", esc("[23$"), {S_F11}},
      {"Ctrl-F11 rxvt", esc("[23^"), {C_F11}},
      {"Ctrl-F1 xterm", esc("[1;5P"), {C_F1}},
      {"Alt-F1 xterm", esc("[1;3P"), {A_F1}},
      {"Up normal", esc("[A"), {UP}},
      {"Up application", esc("OA"), {UP}},
      {"Down normal", esc("[B"), {DOWN}},
      {"Down application", esc("OB"), {DOWN}},
      {"Right", esc("[C"), {RIGHT}},
      {"Left application", esc("OD"), {LEFT}},
      {"Shift-Up xterm", esc("[1;2A"), {UP}},
      {"Shift-Left rxvt", esc("[d"), {LEFT}},
      {"Ctrl-Left xterm", esc("[1;5D"), {C_LEFT}},
      {"Ctrl-Right old form", esc("[5C"), {C_RIGHT}},
      {"Ctrl-Left rxvt", esc("Od"), {C_LEFT}},
      {"Ctrl-Up", esc("[1;5A"), {C_UP}},
      {"Alt-Up", esc("[1;3A"), {A_UP}},
      {"Home xterm", esc("[H"), {HOME}},
      {"Home application", esc("OH"), {HOME}},
      {"Home linux, screen, putty", esc("[1~"), {HOME}},
      {"Home rxvt", esc("[7~"), {HOME}},
      {"End xterm", esc("[F"), {END}},
      {"End application", esc("OF"), {END}},
      {"End linux, screen, putty", esc("[4~"), {END}},
      {"End rxvt", esc("[8~"), {END}},
      {"PgUp", esc("[5~"), {PGUP}},
      {"Ctrl-PgUp", esc("[5;5~"), {C_PGUP}},
      {"PgDn", esc("[6~"), {PGDN}},
      {"Ins", esc("[2~"), {INS}},
      {"Del", esc("[3~"), {DEL}},
      {"keypad centre", esc("[E"), {CENTRE}},
      {"keypad centre linux", esc("[G"), {CENTRE}},
      {"Shift-Tab", esc("[Z"), {BACKTAB}},
      {"Del st, no keypad transmit mode", esc("[P"), {DEL}},
      {"Ins st, no keypad transmit mode", esc("[4h"), {INS}},
      {"Shift-Home st, no keypad transmit mode", esc("[2J"), {HOME}},
      {"Shift-End st, no keypad transmit mode", esc("[K"), {END}},
      {"Shift-Del st, no keypad transmit mode", esc("[2K"), {DEL}},
      {"keypad Home, application mode", esc("Ow"), {HOME}},
      {"keypad End, application mode", esc("Oq"), {END}},
      {"keypad 4 (Left), application mode", esc("Ot"), {LEFT}},
      {"keypad Ins, application mode", esc("Op"), {INS}},
      {"keypad Del, application mode", esc("On"), {DEL}},
      {"keypad Enter, application mode", esc("OM"), {13}},
      {"keypad minus, application mode", esc("Om"), {'-'}},
      {"Shift-Ins rxvt", esc("[2$"), {INS}},
      {"Shift-Ins rxvt, then a key after a pause", {0x1B, '[', '2', '$', PAUSE, 'A'}, {INS, 'A'}},
      {"Alt-F1 rxvt", esc("\033[11~"), {A_F1}},
      {"Alt-F1 as Escape, SS3 F1", esc("\033OP"), {A_F1}},
      {"Alt-Up rxvt", esc("\033[A"), {A_UP}},
      {"Alt-Del rxvt", esc("\033[3~"), {0xA300}},
      {"Alt-Shift-F1 as Escape, xterm Shift-F1", esc("\033[1;2P"), {A_F1}},
  });
}

// The Linux console, rxvt, PuTTY and the VT220 send F11 and Shift-F1 (F12
// and Shift-F2) alike: where the terminal type says it numbers its keys so,
// they are the shifted keys, which the editor uses; elsewhere F11 and F12.
TEST_F(TerminalKeys, AmbiguousKeysAreTheOnesTheEditorUses) {
  expect_keys({{"no terminal type: F11", esc("[23~"), {F11}}, {"F12", esc("[24~"), {F12}}});
  keys_learn("kf11", "\033[23~");
  keys_learn("kf12", "\033[24~");
  keys_learn("kf13", "\033[25~");
  expect_keys({
      {"Shift-F1", esc("[23~"), {S_F1}},
      {"Shift-F2", esc("[24~"), {S_F2}},
      {"Shift-F3", esc("[25~"), {S_F3}},
      {"Shift-F11 rxvt", esc("[23$"), {S_F11}},
  });
  keys_forget();
  keys_learn("kf11", "\033[23~");
  keys_learn("kf13", "\033[1;2P");
  expect_keys({{"xterm kind", esc("[23~"), {F11}}});
}

// tmux and GNU screen hold an Escape back (escape-time, maptimeout) and
// send it with the key typed next; their Alt keys come in xterm's form.
TEST_F(TerminalKeys, UnderAMultiplexerAnEscapeBeforeAKeyIsEscape) {
  const std::vector<Case> together = {
      {"Escape, Up", esc("\033OA"), {0x1B, UP}},
      {"Escape, PgDn", esc("\033[6~"), {0x1B, PGDN}},
      {"Escape, F2", esc("\033OQ"), {0x1B, 0x3C00}},
      {"Escape, Escape", {0x1B, 0x1B, PAUSE}, {0x1B, 0x1B}},
      {"Alt-Up", esc("[1;3A"), {A_UP}},
  };
  for (const char* term : {"tmux-256color", "tmux", "screen", "screen.xterm-256color"}) {
    SCOPED_TRACE(term);
    keys_set_terminal_type(term);
    expect_keys(together);
  }
  for (const char* term : {"xterm", "rxvt-unicode-256color", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(term ? term : "no TERM");
    keys_set_terminal_type(term);
    expect_keys({{"Alt-Up rxvt", esc("\033OA"), {A_UP}}});
  }
  keys_set_terminal_type("tmux-256color");
  keys_forget();
  expect_keys({{"forgotten", esc("\033OA"), {A_UP}}});
}

TEST_F(TerminalKeys, EscapeAloneAndBeforeOtherKeys) {
  expect_keys({
      {"Escape", {0x1B, PAUSE}, {0x1B}},
      {"Escape then a key typed at once", esc(":q"), {0x1B, ':', 'q'}},
      {"Escape twice", {0x1B, 0x1B, PAUSE}, {0x1B, 0x1B}},
      {"Escape, a pause, Escape", {0x1B, PAUSE, 0x1B, PAUSE}, {0x1B, 0x1B}},
      {"Escape before a key typed after a pause", {0x1B, PAUSE, 0x1B, '[', 'A'}, {0x1B, UP}},
      {"Escape, [", {0x1B, '[', PAUSE}, {0x1B, '['}},
      {"Escape, O", {0x1B, 'O', PAUSE}, {0x1B, 'O'}},
  });
}

TEST_F(TerminalKeys, AnUnknownSequenceIsOneRefusedKey) {
  std::vector<int> broken = esc("[1;");
  broken.push_back(PAUSE);
  broken.push_back('x');
  std::vector<int> interrupted = esc("[1");
  interrupted.push_back(3);
  expect_keys({
      {"unknown number", esc("[99~x"), {R, 'x'}},
      {"unknown final", esc("[1;5X"), {R}},
      {"modifier out of range", esc("[1;99A"), {R}},
      {"private parameters (a mouse report)", esc("[<0;12;3M"), {R}},
      {"device attributes report", esc("[?1;2c"), {R}},
      {"intermediate byte", esc("[1 q"), {R}},
      {"unknown keypad key", esc("Oz"), {R}},
      {"long parameters", esc("[" + std::string(200, '1') + "~"), {R}},
      {"broken off by the delay", broken, {R, 'x'}},
      {"broken off by a control character", interrupted, {R, 3}},
      {"\\E[[ is whole: the byte after it is a key of its own", esc("[[Z"), {R, 'Z'}},
      {"the same after a pause", {0x1B, '[', '[', PAUSE, 'A'}, {R, 'A'}},
      {"an rxvt $ key with more of a sequence", esc("[1$!c"), {R}},
      {"a well-formed sequence with a $", esc("[2$A"), {R}},
  });
}

TEST_F(TerminalKeys, CharactersAndControlsAsThePcHasThem) {
  expect_keys({
      {"letters", bytes_of("aZ"), {'a', 'Z'}},
      {"Enter", {13}, {13}},
      {"Backspace as DEL", {0x7F}, {8}},
      {"Ctrl-H", {8}, {8}},
      {"Ctrl-^", {0x1E}, {0x1E}},
  });
}

// A well-formed character without a code is refused once, whatever its length: the euro's three
// bytes give one key. After a malformed start the next byte is looked at afresh: in E2 95 x, E2 is
// refused, then 95 on its own, and x survives as a key.
TEST_F(TerminalKeys, Utf8) {
  expect_keys({
      {"e acute", {0xC3, 0xA9}, {0x82}},
      {"box corner", {0xE2, 0x95, 0x94}, {0xC9}},
      {"no-break space", {0xC2, 0xA0}, {0xFF}},
      {"euro: not in code page 437", {0xE2, 0x82, 0xAC}, {R}},
      {"emoji", {0xF0, 0x9F, 0x98, 0x80}, {R}},
      {"Latin-1 e acute alone", {0xE9, PAUSE}, {R}},
      {"Latin-1 e acute before a letter", {0xE9, 'a'}, {R, 'a'}},
      {"continuation byte alone", {0x80}, {R}},
      {"lead byte before ASCII", {0xC3, '('}, {R, '('}},
      {"overlong slash", {0xC0, 0xAF}, {R, R}},
      {"surrogate", {0xED, 0xA0, 0x80}, {R, R, R}},
      {"cut short", {0xE2, 0x95, 'x'}, {R, R, 'x'}},
      {"never UTF-8", {0xFF, 0xFE}, {R, R}},
      {"eight-bit CSI is a continuation byte here", {0x9B, 'A'}, {R, 'A'}},
  });
}

TEST_F(TerminalKeys, SingleByteCharsets) {
  keys_set_encoding(KEYS_SINGLE_BYTE);  // Latin-1 until told otherwise
  // An eight-bit F5 behind an Escape: its start waits for the rest, and
  // what it read ahead is followed by that silence.
  keys_learn("kf5", "\033\x9b" "15~");
  expect_keys({
      {"learnt string of ESC and eight-bit CSI", {0x1B, 0x9B, '1', '5', '~'}, {F5}},
      {"its start, digits a second later: the CSI waits no more", {0x1B, 0x9B, SECOND, '1', '5'},
       {0x1B, R, '1', '5'}},
      {"e acute", {0xE9}, {0x82}},
      {"E acute", {0xC9}, {0x90}},
      {"currency sign: not in code page 437", {0xA4}, {R}},
      {"eight-bit CSI", {0x9B, 'A'}, {UP}},
      {"eight-bit SS3", {0x8F, 'P'}, {F1}},
      {"lone eight-bit CSI: one key", {0x9B, PAUSE}, {R}},
      {"lone eight-bit SS3: one key", {0x8F, PAUSE}, {R}},
      {"eight-bit CSI broken off by a control", {0x9B, 3}, {R, 3}},
  });
  // KOI8-R: 0x9B and 0x8F are the letters U+2321 and U+2590, code page
  // 437's 0xF5 and 0xDE; typed, they are those, whatever follows.
  keys_set_byte(0x9B, 0x2321);
  keys_set_byte(0x8F, 0x2590);
  expect_keys({
      {"KOI8-R 0x9B", {0x9B}, {0xF5}},
      {"KOI8-R 0x9B then A", {0x9B, 'A'}, {0xF5, 'A'}},
      {"KOI8-R 0x8F then P", {0x8F, 'P'}, {0xDE, 'P'}},
  });
  // CP1251: 0x9B is U+203A, which code page 437 lacks: one refused key.
  keys_set_byte(0x9B, 0x203A);
  expect_keys({{"CP1251 0x9B then [A", {0x9B, '[', 'A'}, {R, '[', 'A'}}});
  keys_set_encoding(KEYS_SINGLE_BYTE);
  keys_set_byte(0xA4, 0x20AC);  // ISO 8859-15: the euro, still without a code
  keys_set_byte(0xBC, 0x0152);  // and the OE ligature
  keys_set_byte(0xE0, 0x00E0);
  expect_keys({{"Latin-9", {0xA4, 0xBC, 0xE0}, {R, R, 0x85}}});
}

// The C locale says nothing of the terminal's encoding: UTF-8 where the
// bytes are UTF-8, Latin-1 otherwise.
TEST_F(TerminalKeys, TheCLocaleTakesUtf8AndLatin1) {
  // Here 0xE9 could begin a UTF-8 character, so what follows decides: after a pause or a letter it
  // is read as Latin-1.
  keys_set_encoding(KEYS_ASCII);
  expect_keys({
      {"UTF-8 e acute", {0xC3, 0xA9}, {0x82}},
      {"Latin-1 e acute", {0xE9, PAUSE}, {0x82}},
      {"Latin-1 e acute before a letter", {0xE9, 'a'}, {0x82, 'a'}},
      {"Latin-1 capital A tilde: no code", {0xC3, '('}, {R, '('}},
  });
}

TEST_F(TerminalKeys, TheEncodingComesFromTheLocale) {
  ASSERT_TRUE(setlocale(LC_ALL, "C"));
  keys_use_locale();
  // The last byte tells the two locales apart: a lone 0xE9 is e acute under C and refused under
  // C.UTF-8.
  expect_keys({{"C", {0xC3, 0xA9, 0xE9, PAUSE}, {0x82, 0x82}}});
  // setlocale returns null where this locale is not installed, and this half is then skipped.
  if (setlocale(LC_ALL, "C.UTF-8")) {
    keys_use_locale();
    expect_keys({{"C.UTF-8", {0xC3, 0xA9, 0xE9, PAUSE}, {0x82, R}}});
  }
  // The locale belongs to the whole process, so later tests would inherit it.
  setlocale(LC_ALL, "C");
}

// For the PC's keyboard that knows the character typed: every character
// beyond ASCII as itself, from each encoding; what makes no character is
// refused as before.
TEST_F(TerminalKeys, CharactersAsThemselvesWhenAskedFor) {
  constexpr int C = KEY_CHARACTER;
  keys_give_characters(true);
  expect_keys({
      {"UTF-8 e acute", {0xC3, 0xA9}, {C | 0xE9}},
      {"UTF-8 CJK", {0xE4, 0xB8, 0xAD}, {C | 0x4E2D}},
      {"UTF-8 emoji", {0xF0, 0x9F, 0x98, 0x80}, {C | 0x1F600}},
      {"UTF-8 euro", {0xE2, 0x82, 0xAC}, {C | 0x20AC}},
      {"lead byte before ASCII", {0xC3, '('}, {R, '('}},
      {"ASCII stays", bytes_of("a~"), {'a', '~'}},
  });
  keys_set_encoding(KEYS_SINGLE_BYTE);
  keys_set_byte(0xA4, 0x20AC);
  expect_keys({{"Latin-9", {0xE9, 0xA4}, {C | 0xE9, C | 0x20AC}}, {"eight-bit CSI", {0x9B, 'A'}, {UP}}});
  keys_set_encoding(KEYS_ASCII);
  expect_keys({{"C locale", {0xC3, 0xA9, 0xE9, PAUSE}, {C | 0xE9, C | 0xE9}}});
  keys_give_characters(false);
}

TEST_F(TerminalKeys, TheTerminalTypesOwnStringsComeFirst) {
  keys_learn("kf5", "\033[M");       // SCO numbering
  keys_learn("kdch1", "\033[P");     // Del where F1 is known
  keys_learn("kf13", "\033[25~");    // VT220 numbering: known anyway
  keys_learn("kf14", "\033[1;2Q");
  keys_learn("kcuu1", "A");          // not an escape sequence: ignored
  keys_learn("kcud1", "\033B");      // the VT52's Down
  keys_learn("kf1", "\033P");        // and F1
  keys_learn("ka1", "\033?w");       // and its keypad's 7
  keys_learn("kDC", "\033[3$");      // rxvt's Shift-Del, where a sequence may go on
  expect_keys({
      {"learnt string that stops inside a sequence", esc("[3$"), {DEL}},
      {"the same, a longer sequence with it", esc("[3$ @"), {R}},
      {"the same, a digit with it: no sequence", esc("[3$5"), {DEL, '5'}},
      {"learnt F5", esc("[M"), {F5}},
      {"learnt Del", esc("[P"), {DEL}},
      {"VT220 Shift-F3", esc("[25~"), {S_F3}},
      {"learnt Shift-F2", esc("[1;2Q"), {S_F2}},
      {"plain A", bytes_of("A"), {'A'}},
      {"VT52 Down", esc("B"), {DOWN}},
      {"VT52 F1", esc("P"), {F1}},
      {"VT52 keypad 7", esc("?w"), {HOME}},
      {"after a learnt string's start, the rest read again", esc("?z"), {0x1B, '?', 'z'}},
      {"Escape alone", {0x1B, PAUSE}, {0x1B}},
      {"Escape, then a learnt key after a pause", {0x1B, PAUSE, 0x1B, 'B'}, {0x1B, DOWN}},
  });
  keys_forget();
  expect_keys({{"forgotten", esc("[M"), {R}}});
}

// mlterm's description (like the vt100's) puts the keypad's 1, 3, 2, 0 and
// point in its corners ka1, ka3, kb2, kc1 and kc3; the codes themselves
// say which key was pressed. A corner in another form keeps its place.
TEST_F(TerminalKeys, KeypadCornersAreTheKeysTheirCodesName) {
  keys_learn("ka1", "\033Oq");
  keys_learn("ka3", "\033Os");
  keys_learn("kb2", "\033Or");
  keys_learn("kc1", "\033Op");
  keys_learn("kc3", "\033On");
  expect_keys({
      {"keypad 1 (mlterm ka1)", esc("Oq"), {END}},
      {"keypad 3 (mlterm ka3)", esc("Os"), {PGDN}},
      {"keypad 2 (mlterm kb2)", esc("Or"), {DOWN}},
      {"keypad 0 (mlterm kc1)", esc("Op"), {INS}},
      {"keypad point (mlterm kc3)", esc("On"), {DEL}},
      {"keypad 7", esc("Ow"), {HOME}},
      {"keypad 9", esc("Oy"), {PGUP}},
  });
  keys_forget();
  keys_learn("ka1", "\033?q");  // the VT52's keypad 1
  keys_learn("kc3", "\033?n");
  keys_learn("ka3", "\033[5~");  // st: its PgUp
  keys_learn("kb2", "\033[G");   // the Linux console's centre
  expect_keys({
      {"VT52 keypad 1", esc("?q"), {END}},
      {"VT52 keypad point", esc("?n"), {DEL}},
      {"st keypad 9", esc("[5~"), {PGUP}},
      {"Linux console keypad 5", esc("[G"), {CENTRE}},
  });
}

// Between the paste marks every byte is text, the Escape included; the
// marks are keys of their own (the PC extension's), and after the end
// mark sequences are keys again.
TEST_F(TerminalKeys, PastesAreText) {
  constexpr int START = PASTE_START, END_ = PASTE_END;
  std::vector<int> paste = esc("[200~");
  for (int b : bytes_of("a\033b\033[A\033[201\r")) paste.push_back(b);
  paste.push_back(0xC3);
  paste.push_back(0xA9);
  for (int b : esc("[201~")) paste.push_back(b);
  for (int b : esc("[A")) paste.push_back(b);
  expect_keys({
      {"a paste with escape sequences in it", paste,
       {START, 'a', 0x1B, 'b', 0x1B, '[', 'A', 0x1B, '[', '2', '0', '1', 13, 0x82, END_, UP}},
      {"an end mark with no paste", esc("[201~"), {R}},
      {"a paste whose end mark was lost", {0x1B, '[', '2', '0', '0', '~', 'x', PAUSE, 'y'},
       {START, 'x', END_, 'y'}},
      {"Alt before a paste mark", esc("\033[200~x\033[201~"), {0x1B, START, 'x', END_}},
  });
}

}  // namespace
