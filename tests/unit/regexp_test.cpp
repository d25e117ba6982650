// The regular-expression engine: the programs the compiler lays out, its
// hints and messages, the matcher's choices and groups, and the templates.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "display/display.h"
#include "platform/pc.h"
#include "unit/regexp_fixture.h"
#include "unit/screen_text.h"
#include "search/regexp.h"
#include "search/regexp_program.h"

namespace {

// Messages go to the bottom row of the emulated screen.
class Regexp : public RegexpFixture {
 protected:
  void SetUp() override {
    RegexpFixture::SetUp();
    // The suite sets the console up only once, so a message left by one test would still be on the
    // row when the next one expects it empty.
    show_message("");
  }
};

// Length of the program: the nodes follow each other, and the top-level
// OP_END is the last one written.
size_t program_length(const regexp* r) {
  // The first byte is a check value rather than a node; the matcher and regsub both refuse a
  // program where it is wrong.
  const unsigned char* p = r->program + 1;
  for (;;) {
    int op = p[0];
    // A node is an opcode and a two-byte offset, high byte first. Three kinds add a
    // zero-terminated string; STAR and PLUS have none, since what they repeat is the next node.
    // For "abc" that makes 1 + 3 + (3 + 4) + 3 = 14 bytes.
    p += 3;
    if (op == OP_LITERAL || op == OP_ANY_OF || op == OP_NONE_OF) p += strlen((const char*)p) + 1;
    if (op == OP_END) return (size_t)(p - r->program);
  }
}

// The nodes in the order they lie in the program, with their operands.
std::string listing(const regexp* r) {
  // Indexed by opcode, so the order must follow the opcode values 0 to 11. Group nodes lie above
  // these, the closing ones above the opening ones, and carry their group number in the opcode.
  static const char* const names[] = {"END", "BOL", "EOL",  "ANY",  "IN",   "OUT",
                                      "ALT", "BACK", "LIT", "EMPTY", "STAR", "PLUS"};
  std::string out;
  const unsigned char* p = r->program + 1;
  for (;;) {
    int op = p[0];
    if (!out.empty()) out += ' ';
    if (op < 12) out += names[op];
    else if (op > OP_CLOSE_GROUP) out += ")" + std::to_string(op - OP_CLOSE_GROUP);
    else out += "(" + std::to_string(op - OP_OPEN_GROUP);
    p += 3;
    if (op == OP_LITERAL || op == OP_ANY_OF || op == OP_NONE_OF) {
      out += ":" + std::string((const char*)p);
      p += strlen((const char*)p) + 1;
    }
    if (op == OP_END) return out;
  }
}

// Offsets into the text, with the end exclusive: "abc" found in "xxabcxx" is {2, 5}, and an empty
// match has start equal to end.
struct Span {
  int start, end;  // -1, -1: none
  bool operator==(const Span& o) const { return start == o.start && end == o.end; }
};
constexpr Span NONE = {-1, -1};

// The record holds pointers into the text that was matched, so text must be that same buffer,
// still alive. One null end is enough to make the group count as unset.
Span span_of(const regexp* r, int n, const char* text) {
  if (!r->group_start[n] || !r->group_end[n]) return NONE;
  return {(int)(r->group_start[n] - text), (int)(r->group_end[n] - text)};
}

// Lets gtest print the offsets when an expectation on two spans fails.
std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "[" << s.start << "," << s.end << ")";
}

}  // namespace

// Offsets count from the start of their own node. In "abc" the ALT at byte 1 has offset 10 and the
// literal at byte 4 has offset 7, so both lead to END at byte 11. In "ab*c" the literal under the
// star has offset 0, meaning nothing follows it.
TEST_F(Regexp, ProgramsAreLaidOutByteForByte) {
  struct Case {
    const char* pattern;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"abc", {0x9C, 0x06, 0x00, 0x0A, 0x08, 0x00, 0x07, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00, 0x00}},
      {"ab*c", {0x9C, 0x06, 0x00, 0x15, 0x08, 0x00, 0x05, 0x61, 0x00, 0x0A, 0x00, 0x08, 0x08,
                0x00, 0x00, 0x62, 0x00, 0x08, 0x00, 0x05, 0x63, 0x00, 0x00, 0x00, 0x00}},
      {"x?", {0x9C, 0x06, 0x00, 0x11, 0x06, 0x00, 0x08, 0x08, 0x00, 0x08, 0x78,
              0x00, 0x06, 0x00, 0x03, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    EXPECT_EQ(std::vector<unsigned char>(r->program, r->program + program_length(r)), c.bytes)
        << c.pattern;
    free_regexp(r);
  }
}

TEST_F(Regexp, LoopsLinkBackwards) {
  // (ab)*: the loop node's offset leads back to the alternative in front of
  // the group, which lies before it.
  regexp* r = compile_regexp("(ab)*");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(listing(r), "ALT ALT (1 ALT LIT:ab )1 BACK ALT EMPTY END");
  // The check byte and the outer ALT take bytes 0 to 3, so the loop's own alternative starts at
  // byte 4.
  const unsigned char* loop_alternative = r->program + 4;
  // The scan goes byte by byte, not node by node, so no earlier offset or operand byte may equal
  // OP_LOOP_BACK, which is 7. The choice of pattern matters: a three-letter literal such as "abc"
  // has offset 7 and would stop the scan too early.
  const unsigned char* back = r->program + 1;
  while (back[0] != OP_LOOP_BACK) back++;
  // A loop node stores its distance as a positive number, to be subtracted where other nodes add
  // theirs.
  EXPECT_EQ(back - node_offset(back), loop_alternative);
  free_regexp(r);
}

// A repetition binds to one character, so "abc*" splits into "ab" and a starred "c". Single
// characters get the compact STAR and PLUS, groups a loop of ALT, BACK and EMPTY. Ranges are
// written out in full, a backslash inside a class is an ordinary member, and braces and angle
// brackets are plain text.
TEST_F(Regexp, NodeSequences) {
  struct Case {
    const char* pattern;
    const char* nodes;
  } cases[] = {
      {"abc*", "ALT LIT:ab STAR LIT:c END"},
      {"[]]", "ALT IN:] END"},
      {"[^]]", "ALT OUT:] END"},
      {"[-a]", "ALT IN:-a END"},
      {"[a-]", "ALT IN:a- END"},
      {"[a-a]", "ALT IN:a END"},
      {"[a-dx]", "ALT IN:abcdx END"},
      {"[\\.]", "ALT IN:\\. END"},
      {"(a*)?", "ALT ALT (1 ALT STAR LIT:a )1 ALT EMPTY END"},
      {"a+", "ALT PLUS LIT:a END"},
      {"(ab)+", "ALT (1 ALT LIT:ab )1 ALT BACK ALT EMPTY END"},
      {"a|b", "ALT LIT:a ALT LIT:b END"},
      {"", "ALT EMPTY END"},
      {"a|", "ALT LIT:a ALT EMPTY END"},
      {"\\.x\\\\", "ALT LIT:. LIT:x LIT:\\ END"},
      {"a{2}<b>", "ALT LIT:a{2}<b> END"},
      {"^a$", "ALT BOL LIT:a EOL END"},
      {".*", "ALT STAR ANY END"},
  };
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    EXPECT_EQ(listing(r), c.nodes) << c.pattern;
    EXPECT_EQ(message(), "") << c.pattern;
    free_regexp(r);
  }
}

// A pattern with one alternative that opens with a literal gets first_char, and one that opens
// with ^ is anchored. One that opens with a repeated character gets must_text, its longest literal
// outside groups, the later one on a tie: "cde" beats "ab" in "x*ab.cde", and "cd" wins over "ab"
// in "x?ab.cd".
TEST_F(Regexp, HintsForTheMatcher) {
  struct Case {
    const char* pattern;
    char first_char;
    int anchored;
    const char* must_text;  // null: none
  } cases[] = {
      {"abc", 'a', 0, nullptr},   {"^abc", 0, 1, nullptr},     {"a^b", 'a', 0, nullptr},
      {"x*hello", 0, 0, "hello"}, {"x*ab.cde", 0, 0, "cde"},    {"x?ab.cd", 0, 0, "cd"},
      {"a|b", 0, 0, nullptr},     {"x*(hello)", 0, 0, nullptr}, {"(a)bc", 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    EXPECT_EQ(r->first_char, c.first_char) << c.pattern;
    EXPECT_EQ(r->anchored, c.anchored) << c.pattern;
    if (c.must_text) {
      ASSERT_NE(r->must_text, nullptr) << c.pattern;
      EXPECT_EQ(std::string(r->must_text, r->must_length), c.must_text) << c.pattern;
      // The hint can be used by its length or as a C string, so the zero must come right after the
      // counted characters.
      EXPECT_EQ(r->must_text[r->must_length], 0) << c.pattern;
    } else {
      EXPECT_EQ(r->must_text, nullptr) << c.pattern;
    }
    free_regexp(r);
  }
}

TEST_F(Regexp, CompileErrors) {
  // Nine groups are the most a pattern may have. Each class in big is five characters of pattern
  // but expands to 255 members, or 259 bytes with its node header and terminator; 130 of them come
  // to 33670 bytes, more than a signed 16-bit offset can span.
  std::string nine, ten, big;
  for (int i = 0; i < 9; i++) nine += "(a)";
  ten = nine + "(a)";
  for (int i = 0; i < 130; i++) big += "[\x01-\xff]";
  struct Case {
    std::string pattern;
    const char* message;  // "": compiles
  } cases[] = {
      {"[z-a]", "invalid [] range"},  {"(a*)*", "*+ operand could be empty"},
      {"(a|)+", "*+ operand could be empty"}, {"^*", "*+ operand could be empty"},
      {"(a*)?", ""},                  {"a**", "nested *?+"},
      {"a*?", "nested *?+"},          {"(ab)?+", "nested *?+"},
      {"*a", "?+* follows nothing"},  {"a|*b", "?+* follows nothing"},
      {"(*a)", "?+* follows nothing"}, {nine, ""},
      {ten, "too many ()"},           {"(ab", "unmatched ()"},
      {"ab)", "unmatched ()"},        {"[ab", "unmatched []"},
      {"[^", "unmatched []"},         {"ab\\", "trailing \\"},
      {big, "regexp too big"},
  };
  for (const auto& c : cases) {
    // A successful compile writes no message, so without this the error of the case before would
    // still be showing.
    show_message("");
    regexp* r = compile_regexp(c.pattern.c_str());
    EXPECT_EQ(message(), c.message) << c.pattern;
    EXPECT_EQ(r != nullptr, *c.message == 0) << c.pattern;
    // The refused patterns pass null here, so free_regexp must accept it.
    free_regexp(r);
  }
  EXPECT_EQ(compile_regexp(nullptr), nullptr);
  EXPECT_EQ(message(), "NULL argument");
}

// The first alternative that works wins, not the longest: "a|ab" on "ab" gives {0, 1}. A repeated
// group keeps its last round, so "(a)*" on "aaa" leaves {2, 3}. In "a*ab" on "aaab" the star takes
// three a's, then gives one back. Ignore-case does not reach into classes, nor does it pair the
// bytes 0xC9 and 0xE9 here.
TEST_F(Regexp, MatchPositionsAndGroups) {
  struct Case {
    const char* pattern;
    const char* text;
    int at_line_start;
    int ignore_case;
    Span match;   // NONE: no match
    Span group1;
  } cases[] = {
      {"abc", "xxabcxx", 1, 0, {2, 5}, NONE},
      {"^abc", "abc", 1, 0, {0, 3}, NONE},
      {"^abc", "abc", 0, 0, NONE, NONE},
      {"a*", "bbb", 1, 0, {0, 0}, NONE},
      {"$", "", 1, 0, {0, 0}, NONE},
      {"$", "abc", 1, 0, {3, 3}, NONE},
      {"", "abc", 1, 0, {0, 0}, NONE},
      {"a|ab", "ab", 1, 0, {0, 1}, NONE},
      {"(a)*", "aaa", 1, 0, {0, 3}, {2, 3}},
      {"(x)?y", "y", 1, 0, {0, 1}, NONE},
      {"(a|b)*c", "abac", 1, 0, {0, 4}, {2, 3}},
      {"a^b", "a^b", 1, 0, NONE, NONE},
      {"x*hello", "say hi", 1, 0, NONE, NONE},
      {"x*hello", "HELLO", 1, 0, NONE, NONE},
      {"x*hello", "HELLO", 1, 1, {0, 5}, NONE},
      {"a*ab", "aaab", 1, 0, {0, 4}, NONE},
      {"[0-9]+x", "a12x", 1, 0, {1, 4}, NONE},
      {"abc", "ABC", 1, 0, NONE, NONE},
      {"abc", "ABC", 1, 1, {0, 3}, NONE},
      {"abc", "aBc", 1, 1, {0, 3}, NONE},
      {"x*B", "xxb", 1, 1, {0, 3}, NONE},
      {"[a-c]x", "Bx", 1, 1, NONE, NONE},
      {"[^a]y", "Ay", 1, 1, {0, 2}, NONE},
      {"ABC", "abc", 1, 1, {0, 3}, NONE},
      {"\xe9t\xe9", "\xc9t\xe9 \xe9t\xe9", 1, 1, {4, 7}, NONE},
  };
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    // Set after compiling, because the matcher reads the flag itself. It also stays on while the
    // next pattern compiles, so the compiled program must not depend on it.
    regexp_ignore_case = c.ignore_case;
    int found = match_regexp(r, c.text, c.at_line_start);
    EXPECT_EQ(found, !(c.match == NONE)) << c.pattern << " on " << c.text;
    if (found) {
      EXPECT_EQ(span_of(r, 0, c.text), c.match) << c.pattern << " on " << c.text;
      EXPECT_EQ(span_of(r, 1, c.text), c.group1) << c.pattern << " on " << c.text;
    }
    free_regexp(r);
  }
}

// The pattern opens with a repetition so that it has a must_text hint; both that search and the
// literal comparison then have to fold case without writing to either string.
TEST_F(Regexp, IgnoreCaseLeavesTextAndProgramAlone) {
  regexp* r = compile_regexp("x*Hello");
  ASSERT_NE(r, nullptr);
  std::vector<unsigned char> before(r->program, r->program + program_length(r));
  char text[] = "say hELLO";
  regexp_ignore_case = 1;
  EXPECT_EQ(match_regexp(r, text, 1), 1);
  EXPECT_STREQ(text, "say hELLO");
  EXPECT_EQ(std::vector<unsigned char>(r->program, r->program + program_length(r)), before);
  free_regexp(r);
}

TEST_F(Regexp, TheLongestLineDoesNotExhaustTheStack) {
  // Even, so that "ab" pairs fill the text exactly. A matcher that recursed once for each round of
  // a group would go thousands of calls deep here.
  const int n = 32766;
  std::string ab, a(n, 'a');
  for (int i = 0; i < n / 2; i++) ab += "ab";
  struct Case {
    const char* pattern;
    const std::string& text;
    // Where something follows the loop, the loop first runs to the end and then gives back one
    // round. For "(a)*a" the final a takes the last character, so group 1 must return to the round
    // before it, {n - 2, n - 1}.
    Span match, group1;
  } cases[] = {
      {"(ab)*", ab, {0, n}, {n - 2, n}},
      {"(a|b)*", ab, {0, n}, {n - 1, n}},
      {"(a|b)+$", ab, {0, n}, {n - 1, n}},
      {"((a)|b)*b$", ab, {0, n}, {n - 2, n - 1}},
      {"(a)*a", a, {0, n}, {n - 2, n - 1}},
  };
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    ASSERT_EQ(match_regexp(r, c.text.c_str(), 1), 1) << c.pattern;
    EXPECT_EQ(span_of(r, 0, c.text.c_str()), c.match) << c.pattern;
    EXPECT_EQ(span_of(r, 1, c.text.c_str()), c.group1) << c.pattern;
    free_regexp(r);
  }
}

namespace {
// Only sets the flag; the running match has to poll it and give up by itself.
void raise_interrupt(int) { got_interrupt = 1; }
}  // namespace

TEST_F(Regexp, TheInterruptStopsARunawayMatch) {
  // Both patterns take time exponential in the run of a's before they fail
  // at x; the second would then match the b after it.
  struct Case {
    const char* pattern;
  } cases[] = {{"(a|a)*b"}, {"(a|a)*(b)"}};
  // Each a can be taken by either alternative, so 60 of them can be split in 2^60 ways before the
  // failure at x is certain. Ten give only 1024, which is why the short text finishes at once.
  const std::string text = std::string(60, 'a') + "xb";
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr);
    // Without the interrupt a short run shows the match is found.
    std::string short_text = std::string(10, 'a') + "xb";
    EXPECT_EQ(match_regexp(r, short_text.c_str(), 1), 1) << c.pattern;
    got_interrupt = 0;
    signal(SIGALRM, raise_interrupt);
    // The first pair is the repeat interval, the second the delay: one alarm after 20
    // milliseconds, with no repeat.
    itimerval timer = {{0, 0}, {0, 20000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
    // The b at the end would match, as the short text has shown, so 0 means the interrupt ended
    // the whole search and not just the attempt at one starting position.
    EXPECT_EQ(match_regexp(r, text.c_str(), 1), 0) << c.pattern;
    EXPECT_EQ(got_interrupt, 1) << c.pattern;
    signal(SIGALRM, SIG_DFL);
    // A flag left set would stop later matches as well.
    got_interrupt = 0;
    free_regexp(r);
  }
}

TEST_F(Regexp, DamagedRecordsAreReported) {
  struct Case {
    const char* pattern;
    // Byte 4 holds the opcode of the first node inside the outer ALT, and bytes 5 and 6 its
    // offset, where zero means no next node. In "a*" the STAR is at byte 4 and the literal it
    // repeats at byte 7; EMPTY is not something a STAR can repeat.
    void (*damage)(regexp* r);
    const char* message;
  } cases[] = {
      {"abc", [](regexp* r) { r->program[0] = 0; }, "corrupted program"},
      {"a", [](regexp* r) { r->program[4] = 15; }, "memory corruption"},  // the literal
      {"a.", [](regexp* r) { r->program[5] = r->program[6] = 0; }, "corrupted pointers"},
      {"a*", [](regexp* r) { r->program[7] = OP_EMPTY; }, "internal foulup"},
  };
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    c.damage(r);
    show_message("");
    EXPECT_EQ(match_regexp(r, "xaaa", 1), 0) << c.message;
    EXPECT_EQ(message(), c.message);
    free_regexp(r);
  }
  regexp* r = compile_regexp("a");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(match_regexp(r, nullptr, 1), 0);
  EXPECT_EQ(message(), "NULL parameter");
  // Both calls give the same message, so the row must be cleared or the second check would pass on
  // the first one's text.
  show_message("");
  EXPECT_EQ(match_regexp(nullptr, "a", 1), 0);
  EXPECT_EQ(message(), "NULL parameter");
  free_regexp(r);
}

// & and \0 stand for the whole match and \1 to \9 for groups, with an unset group giving nothing.
// A backslash makes & or another backslash literal; before any other character, or at the end of
// the template, it is kept.
TEST_F(Regexp, Templates) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* source;
    const char* result;
  } cases[] = {
      {"b(c)d", "abcde", "[&]", "[bcd]"},   {"b(c)d", "abcde", "\\1\\1", "cc"},
      {"b(c)d", "abcde", "\\0", "bcd"},     {"b(c)d", "abcde", "a\\&b", "a&b"},
      {"b(c)d", "abcde", "a\\\\b", "a\\b"}, {"b(c)d", "abcde", "a\\nb", "a\\nb"},
      {"b(c)d", "abcde", "", ""},           {"(x)|(y)", "x", "<\\2>", "<>"},
      {"b(c)d", "abcde", "\\9&\\", "bcd\\"}, {"a*", "bbb", "[&]", "[]"},
  };
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    ASSERT_EQ(match_regexp(r, c.text, 1), 1) << c.pattern;
    char out[64];
    // The filler makes a missing terminator show up, as the comparison would run on into the Z's.
    memset(out, 'Z', sizeof out);
    regsub(r, c.source, out);
    EXPECT_STREQ(out, c.result) << c.source;
    // The length leaves out the terminating zero, so a caller must reserve one byte more.
    EXPECT_EQ(regsub_length(r, c.source), strlen(c.result)) << c.source;
    free_regexp(r);
  }
}

TEST_F(Regexp, TemplateDamage) {
  const char* text = "abc";
  regexp* r = compile_regexp("b");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(match_regexp(r, text, 1), 1);
  char out[16];
  regsub(r, nullptr, out);
  EXPECT_EQ(message(), "NULL parm to regsub");
  show_message("");
  regsub(r, "&", nullptr);
  EXPECT_EQ(message(), "NULL parm to regsub");
  // A span past the end of its line is cut there, and the result stays
  // terminated within what regsub_length promised.
  r->group_end[0] = text + 4;
  show_message("");
  memset(out, 'Z', sizeof out);
  // The zero of "abc" is at offset 3, so the span {1, 4} runs over it. The result ends at the
  // damaged span: x is kept, and neither the span's text nor the y after it is counted.
  EXPECT_EQ(regsub_length(r, "x&y"), 1u);
  regsub(r, "x&y", out);
  EXPECT_EQ(message(), "damaged match string");
  EXPECT_STREQ(out, "x");
  // regsub checks the same first byte as the matcher, so a record spoiled after a good match is
  // still refused.
  r->program[0] = 0;
  show_message("");
  regsub(r, "&", out);
  EXPECT_EQ(message(), "damaged regexp fed to regsub");
  free_regexp(r);
}
