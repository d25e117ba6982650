// The regular-expression engine on UTF-8 text: a character is one UTF-8
// sequence or one stray byte, for ".", classes, literals, repetitions and
// ignorecase; a code page 437 record keeps counting bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/regexp.h"
#include "unit/regexp_fixture.h"

namespace {

struct Span {
  int start, end;  // -1, -1: no match
  bool operator==(const Span& o) const { return start == o.start && end == o.end; }
};
constexpr Span NO_MATCH = {-1, -1};

std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "[" << s.start << "," << s.end << ")";
}

class RegexpUtf8 : public RegexpFixture {
 protected:
  void SetUp() override {
    RegexpFixture::SetUp();
    regexp_utf8 = 1;
    show_message("");
  }
};

struct Case {
  const char* pattern;
  const char* text;
  Span match;
  Span group1 = NO_MATCH;
};

// Compiles and matches each case (the text said to begin its line); the
// spans are byte offsets.
void check(const Case* cases, size_t n, int utf8, int ignore_case) {
  for (size_t i = 0; i < n; i++) {
    const Case& c = cases[i];
    regexp_utf8 = utf8;
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    regexp_ignore_case = ignore_case;
    bool found = match_regexp(r, c.text, 1);
    Span got = found ? Span{(int)(r->group_start[0] - c.text), (int)(r->group_end[0] - c.text)} : NO_MATCH;
    EXPECT_EQ(got, c.match) << c.pattern << " on " << c.text;
    if (found && r->group_start[1] && r->group_end[1]) {
      EXPECT_EQ(Span({(int)(r->group_start[1] - c.text), (int)(r->group_end[1] - c.text)}), c.group1)
          << c.pattern << " on " << c.text;
    } else if (found) {
      EXPECT_EQ(c.group1, NO_MATCH) << c.pattern << " on " << c.text;
    }
    free_regexp(r);
  }
}

// é is 2 bytes, € 3, 𝄞 4; \xff and a lone \xc3 are stray bytes.
#define E_ACUTE "\xc3\xa9"
#define E_ACUTE_UPPER "\xc3\x89"
#define EURO "\xe2\x82\xac"
#define CLEF "\xf0\x9d\x84\x9e"

}  // namespace

TEST_F(RegexpUtf8, ClassesHoldCharacters) {
  const Case cases[] = {
      {"[" E_ACUTE "]", "a" E_ACUTE, {1, 3}},
      {"[" E_ACUTE "]", "\xc3\xa8\xa9", NO_MATCH},  // è then a stray byte: no é
      {"[" EURO "]x", EURO "x", {0, 4}},
      {"[" CLEF "a]+", "b" CLEF "a" CLEF, {1, 10}},
      // Ranges by code point, across lengths: U+0061..U+20AC holds é and €, not 𝄞.
      {"[a-" EURO "]+", E_ACUTE EURO "a" CLEF, {0, 6}},
      {"[" E_ACUTE "-" CLEF "]+", "a" EURO CLEF E_ACUTE, {1, 10}},
      {"[" E_ACUTE "-" CLEF "]", "abc", NO_MATCH},
      {"[\xc3\xa0-\xc3\xbf]", "x" E_ACUTE, {1, 3}},  // à-ÿ
      {"[a-c-" E_ACUTE "]+", "d" E_ACUTE "!", {0, 3}},  // c-é after a-c
      {"[]" E_ACUTE "]+", "]" E_ACUTE, {0, 3}},
      {"[-" E_ACUTE "]+", "-" E_ACUTE, {0, 3}},
      {"[" E_ACUTE "-]+", E_ACUTE "-", {0, 3}},
      // Negated classes take one whole character, of any length.
      {"[^a]", E_ACUTE, {0, 2}},
      {"[^a]", EURO, {0, 3}},
      {"[^a]", CLEF, {0, 4}},
      {"[^" E_ACUTE "]", E_ACUTE "a", {2, 3}},
      {"[^" E_ACUTE "]", "\xc3\xa8", {0, 2}},  // è shares é's first byte
      {"^[^a]$", E_ACUTE, {0, 2}},
      {"^[^a][^a]$", E_ACUTE, NO_MATCH},
      // Stray bytes are characters of their own, in the text and in classes.
      {"[^a]", "\xff", {0, 1}},
      {"^[^a]$", "\xc3", {0, 1}},
      {"[\xff]", "a\xff", {1, 2}},
      {"[\x80-\xbf]", E_ACUTE, NO_MATCH},  // é is no pair of strays
      {"[\x80-\xbf]", E_ACUTE "\xa9", {2, 3}},
      {"[^\xa9]", "\xa9" E_ACUTE, {1, 3}},
  };
  check(cases, sizeof cases / sizeof *cases, 1, 0);
}

TEST_F(RegexpUtf8, ClassErrors) {
  struct Error {
    const char* pattern;
    const char* message;
  } cases[] = {
      {"[" EURO "-a]", "invalid [] range"},
      {"[" CLEF "-" E_ACUTE "]", "invalid [] range"},
      {"[a-\xff]", "invalid [] range"},  // a character to a stray byte
      {"[\xff-a]", "invalid [] range"},
      {"[" E_ACUTE, "unmatched []"},
      {"[" E_ACUTE "-" E_ACUTE "]", ""},
      {"[\x80-\xff]", ""},
  };
  for (const auto& c : cases) {
    show_message("");
    regexp* r = compile_regexp(c.pattern);
    EXPECT_EQ(message(), c.message) << c.pattern;
    EXPECT_EQ(r != nullptr, *c.message == 0) << c.pattern;
    free_regexp(r);
  }
}

TEST_F(RegexpUtf8, AnyCharacterIsOneWholeCharacter) {
  const Case cases[] = {
      {".", E_ACUTE, {0, 2}},
      {"^.$", EURO, {0, 3}},
      {"^.$", CLEF, {0, 4}},
      {"^..$", E_ACUTE, NO_MATCH},
      {"a.b", "a" CLEF "b", {0, 6}},
      {"a..b", "a" E_ACUTE EURO "b", {0, 7}},
      {".", "\xff", {0, 1}},
      {"^.$", "\xc3", {0, 1}},            // a lead byte cut short
      {"^.$", "\xe2\x82", NO_MATCH},       // two stray bytes
      {"^..$", "\xe2\x82", {0, 2}},
      {"^...$", "\xc3\xa9\xa9", NO_MATCH},  // é and a stray byte
      {"^..$", "\xc3\xa9\xa9", {0, 3}},
      {"(.)$", "a" E_ACUTE, {1, 3}, {1, 3}},
  };
  check(cases, sizeof cases / sizeof *cases, 1, 0);
}

TEST_F(RegexpUtf8, AnchorsRepetitionsAndLiterals) {
  const Case cases[] = {
      {E_ACUTE "*", E_ACUTE E_ACUTE E_ACUTE, {0, 6}},
      {E_ACUTE "+x", "a" E_ACUTE E_ACUTE "x", {1, 6}},
      // A repetition after a run takes the run's last character, whole.
      {"a" E_ACUTE "*", "a" E_ACUTE E_ACUTE, {0, 5}},
      {"ab" EURO "*$", "ab" EURO EURO, {0, 8}},
      {"ab" EURO "*$", "ab\xe2\x82", NO_MATCH},
      {"ab" EURO "?$", "ab", {0, 2}},
      {"\\" E_ACUTE "+", "x" E_ACUTE E_ACUTE, {1, 5}},
      {"^(" E_ACUTE ")*$", E_ACUTE E_ACUTE E_ACUTE, {0, 6}, {4, 6}},
      {"(" E_ACUTE "|" EURO ")+", "a" E_ACUTE EURO E_ACUTE, {1, 8}, {6, 8}},
      // Backing off a repetition goes a character at a time.
      {".*" E_ACUTE, "a" E_ACUTE "b" E_ACUTE "c", {0, 6}},
      {".*b", "a" E_ACUTE "b" E_ACUTE, {0, 4}},
      {"(.*)" EURO, CLEF EURO CLEF EURO "x", {0, 14}, {0, 11}},
      {"[^a]*a", E_ACUTE E_ACUTE "a", {0, 5}},
      {".+$", CLEF, {0, 4}},
      {"x*" EURO, "yy" EURO, {2, 5}},  // must_text beyond ASCII
      {"x*" EURO, "yy\xe2\x82", NO_MATCH},
      // A literal's stray lead byte is not the start of a whole character.
      {"a\xc3", "a" E_ACUTE, NO_MATCH},
      {"a\xc3", "a" E_ACUTE "a\xc3z", {3, 5}},
      {"\xa9", E_ACUTE, NO_MATCH},
      {"\xa9", E_ACUTE "\xa9", {2, 3}},
      {"$", E_ACUTE, {2, 2}},
      {"^" E_ACUTE, "a" E_ACUTE, NO_MATCH},
  };
  check(cases, sizeof cases / sizeof *cases, 1, 0);
}

TEST_F(RegexpUtf8, IgnoreCaseFoldsLettersBeyondAscii) {
  const Case cases[] = {
      {E_ACUTE, "x" E_ACUTE_UPPER, {1, 3}},
      {E_ACUTE_UPPER "t" E_ACUTE_UPPER, "\xc3\xa9T\xc3\xa9", {0, 5}},
      {"\xcf\x83", "\xce\xa3", {0, 2}},                    // σ finds Σ
      {"\xcf\x83", "x\xcf\x82\xce\xa3", {1, 3}},            // and first the ς before it
      {E_ACUTE "b", E_ACUTE_UPPER "a " E_ACUTE "b", {4, 7}},  // past a form that fails
      {"\xce\xa3", "\xcf\x82", {0, 2}},                    // Σ finds ς
      {"\xd0\xb6+", "\xd0\x96\xd0\xb6", {0, 4}},           // ж+ finds Жж
      {"\xc3\xbf", "\xc5\xb8", {0, 2}},                    // ÿ finds Ÿ
      {"x*" E_ACUTE_UPPER, "xx" E_ACUTE, {0, 4}},          // must_text in another case
      {".*" E_ACUTE_UPPER, "a" E_ACUTE "b", {0, 3}},       // look-ahead folded
      {"abc", "ABC", {0, 3}},
      // Classes count case, as everywhere.
      {"[" E_ACUTE "]", E_ACUTE_UPPER, NO_MATCH},
      // An ASCII letter matches only ASCII letters; no fold to two letters.
      {"k", "\xe2\x84\xaa", NO_MATCH},                      // the Kelvin sign
      {"s", "\xc5\xbf", NO_MATCH},                          // the long s
      {"ss", "\xc3\x9f", NO_MATCH},                         // ß
      {"i", "\xc4\xb0", NO_MATCH},                          // İ
      {"\xc4\xb1", "I", NO_MATCH},                          // ı
  };
  check(cases, sizeof cases / sizeof *cases, 1, 1);
}

TEST_F(RegexpUtf8, CodePage437RecordsCountBytes) {
  const Case cases[] = {
      {".", E_ACUTE, {0, 1}},
      {"^..$", E_ACUTE, {0, 2}},
      {"[" E_ACUTE "]", "x" E_ACUTE, {1, 2}},  // the class holds two bytes
      {"a" E_ACUTE "*", "a\xc3\xa9\xa9", {0, 4}},
      {"[^a]", EURO, {0, 1}},
      {"a\xc3", "a" E_ACUTE, {0, 2}},
  };
  check(cases, sizeof cases / sizeof *cases, 0, 0);
  // Ignorecase folds ASCII only: \x82 and \x90 are é and É in code page 437.
  const Case folded[] = {{"\x82", "\x90", NO_MATCH}, {E_ACUTE, E_ACUTE_UPPER, NO_MATCH}, {"a", "A", {0, 1}}};
  check(folded, sizeof folded / sizeof *folded, 0, 1);
}

TEST_F(RegexpUtf8, TemplatesCopyWholeCharacters) {
  struct Template {
    const char* pattern;
    const char* text;
    const char* source;
    const char* result;
  } cases[] = {
      {".", E_ACUTE "x", "[&]", "[" E_ACUTE "]"},
      {"(.)(.)", EURO CLEF, "\\2\\1", CLEF EURO},
      {"[^a]+", "a" E_ACUTE EURO "a", "<&>", "<" E_ACUTE EURO ">"},
      {"x", "x", E_ACUTE "\\" E_ACUTE "&", E_ACUTE "\\" E_ACUTE "x"},
  };
  for (const auto& c : cases) {
    regexp* r = compile_regexp(c.pattern);
    ASSERT_NE(r, nullptr) << c.pattern;
    ASSERT_EQ(match_regexp(r, c.text, 1), 1) << c.pattern;
    char out[64];
    regsub(r, c.source, out);
    EXPECT_STREQ(out, c.result) << c.pattern;
    EXPECT_EQ(regsub_length(r, c.source), strlen(c.result));
    free_regexp(r);
  }
}
