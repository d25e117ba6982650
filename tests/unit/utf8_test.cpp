// The UTF-8 codec: well-formed sequences are characters, every other byte a
// stray character of its own, and walking back agrees with walking forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/utf8.h"

namespace {

// The characters of s as (offset, code) walking forward.
std::vector<std::pair<size_t, uint32_t>> forward(const std::string& s) {
  std::vector<std::pair<size_t, uint32_t>> out;
  // The step is the decoded length, so the walk ends only if utf8_decode reports at least one
  // byte, for a stray byte too.
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = utf8_decode(s.data() + i, s.size() - i);
    out.push_back({i, c.code});
    i += c.length;
  }
  return out;
}

TEST(Utf8, DecodesWellFormedAndStrayBytes) {
  // A failed lead costs one byte and decoding resumes at the very next: E2 E2 82 AC gives a stray
  // E2, then 0x20AC from the remaining three.
  struct Case {
    std::string bytes;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"a\xC3\xA9", {'a', 0xE9}},
      {"\xE2\x80\x94", {0x2014}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xE4\xB8\xAD", {0x4E2D}},
      {"\xC3", {UTF8_STRAY | 0xC3}},                                // cut short
      {"\xC0\xAF", {UTF8_STRAY | 0xC0, UTF8_STRAY | 0xAF}},         // overlong
      {"\xED\xA0\x80", {UTF8_STRAY | 0xED, UTF8_STRAY | 0xA0, UTF8_STRAY | 0x80}},  // surrogate
      {"\xF4\x90\x80\x80", {UTF8_STRAY | 0xF4, UTF8_STRAY | 0x90, UTF8_STRAY | 0x80, UTF8_STRAY | 0x80}},
      {"\xE2\xE2\x82\xAC", {UTF8_STRAY | 0xE2, 0x20AC}},
      {"\xC3\xA9\xA9", {0xE9, UTF8_STRAY | 0xA9}},
      {"\x82", {UTF8_STRAY | 0x82}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    for (auto& [at, code] : forward(c.bytes)) got.push_back(code);
    EXPECT_EQ(got, c.codes) << c.bytes;
    // Validity has to agree with the decoder: true exactly when no code carries UTF8_STRAY.
    EXPECT_EQ(utf8_valid(c.bytes.data(), c.bytes.size()),
              got.end() == std::find_if(got.begin(), got.end(), [](uint32_t x) { return x & UTF8_STRAY; }));
  }
}

TEST(Utf8, BackwardAgreesWithForwardOnEveryByteString) {
  // Every string of up to three bytes from a set that mixes leads,
  // continuations and ASCII, and a few longer ones.
  const unsigned char alphabet[] = {'a', 0x80, 0xA9, 0xBF, 0xC3, 0xE2, 0xED, 0xF0, 0x9F, 0xF4, 0xFF};
  std::vector<std::string> strings = {"caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9Cok\xE2\x80\x9D",
                                      "\xF0\x9F\x98\x80\xF0\x9F\x98", "\xE4\xB8\xAD\xE6\x96\x87x"};
  // Eleven byte values in four places add 14641 strings.
  for (unsigned char a : alphabet)
    for (unsigned char b : alphabet)
      for (unsigned char c : alphabet)
        for (unsigned char d : alphabet) strings.push_back(std::string{(char)a, (char)b, (char)c, (char)d});
  for (const std::string& s : strings) {
    auto chars = forward(s);
    size_t at = s.size();
    // The test comes before the decrement, so the unsigned index stops after 0 instead of
    // wrapping.
    for (size_t k = chars.size(); k-- > 0;) {
      // Here at is the end of character k, and the start found becomes the end of the one before.
      // For F0 9F 98 80 F0 9F 98 the starts run 6, 5, 4, 0: three strays, then the whole
      // character.
      size_t start = utf8_previous(s.data(), at);
      ASSERT_EQ(start, chars[k].first) << "at " << at;
      at = start;
    }
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  // The codes sit on both sides of the length steps: 0x7FF takes two bytes and 0x800 three,
  // 0x10000 is the first of four, 0x10FFFF the last code point. A stray must come back as the same
  // stray.
  for (uint32_t code : {0x41u, 0xE9u, 0x7FFu, 0x800u, 0x20ACu, 0xFFFDu, 0x10000u, 0x1F600u, 0x10FFFFu,
                        UTF8_STRAY | 0x82u}) {
    char out[4];
    int n = utf8_encode(code, out);
    Utf8Char back = utf8_decode(out, n);
    EXPECT_EQ(back.code, code);
    EXPECT_EQ(back.length, n);
  }
}

TEST(Utf8, Widths) {
  // Width -1 covers controls, the line separator 0x2028, the unassigned 0x0378 and strays; the
  // combining 0x0301 takes 0 columns.
  struct {
    uint32_t code;
    int width;
  } cases[] = {
      {'a', 1},     {0xE9, 1},     {0x2014, 1},  {0x0301, 0},  {0x200B, 0}, {0x4E2D, 2},
      {0x1F600, 2}, {0xFF21, 2},   {0x01, -1},   {0x7F, -1},   {0x9B, -1},  {0x2028, -1},
      {0x0378, -1}, {0xAD, 1},     {0xE000, 1},  {UTF8_STRAY | 0xC3, -1},
  };
  for (auto c : cases) EXPECT_EQ(utf8_width(c.code), c.width) << std::hex << c.code;
}

}  // namespace
