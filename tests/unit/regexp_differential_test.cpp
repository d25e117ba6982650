// The matcher against an independent backtracking engine (PCRE2) with the
// same leftmost, first-alternative rules: generated patterns over a small
// alphabet, written once in the editor's syntax and once in PCRE2's, on
// generated texts. Whether they match, and the spans of the match and of
// every group, must agree, with and without ignore-case (ignore-case only
// on patterns without classes: the editor's classes always count case).
//
// The same again in UTF-8 (PCRE2_UTF), over an alphabet of one-, two-,
// three- and four-byte characters: "." and classes take whole characters,
// class ranges run by code point, and ignore-case folds é with É and σ, Σ
// and ς alike. (The texts stay well-formed: PCRE2 matches no stray byte.)
//
// Set PELTIX_DIFF_SEED to another number to explore other cases; a failing
// case is printed as a table row for the unit tests.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/pc.h"
#include "search/regexp.h"

namespace {

// A pattern in both syntaxes, with what the editor's compiler needs to know
// about it to accept a repetition.
struct Pattern {
  std::string ours, pcre;
  bool nonempty = false;  // always matches at least one character
  bool has_class = false;
};

// The characters the patterns and texts are made of.
struct Alphabet {
  std::vector<std::string> letters;      // literals and escaped literals
  std::vector<std::string> class_items;  // members and ranges of classes
  std::vector<std::string> text;         // texts without ignore-case
  std::vector<std::string> mixed_text;   // texts with it
};

const Alphabet ASCII = {{"a", "b", "c"},
                        {"a", "b", "c", ".", "a-b", "b-c", "a-c"},
                        {"a", "b", "c", "."},
                        {"a", "b", "c", "A", "B", "C", "."}};

// é, €, 𝄞 (2, 3 and 4 bytes), É, and σ Σ ς.
const Alphabet UTF8 = {
    {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\xcf\x83"},
    {"a", "b", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", ".", "a-\xc3\xa9",
     "\xc3\xa9-\xf0\x9d\x84\x9e", "a-\xe2\x82\xac", "b-\xcf\x83", "\xcf\x83-\xcf\x83"},
    {"a", "b", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\xcf\x83", "."},
    {"a", "A", "\xc3\xa9", "\xc3\x89", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\xcf\x83", "\xce\xa3",
     "\xcf\x82"}};

class Generator {
 public:
  Generator(unsigned seed, const Alphabet& alphabet) : rng_(seed), abc_(alphabet) {}

  Pattern pattern() {
    groups_ = 0;
    return alternation(3);
  }

  std::string text(bool mixed_case) {
    const std::vector<std::string>& from = mixed_case ? abc_.mixed_text : abc_.text;
    int n = pick(0, 10);
    std::string t;
    for (int i = 0; i < n; i++) t += from[pick(0, (int)from.size() - 1)];
    return t;
  }

 private:
  std::mt19937 rng_;
  const Alphabet& abc_;
  int groups_ = 0;

  const std::string& letter() { return abc_.letters[pick(0, (int)abc_.letters.size() - 1)]; }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  static void append(Pattern& to, const Pattern& p) {
    to.ours += p.ours;
    to.pcre += p.pcre;
    to.has_class |= p.has_class;
  }

  Pattern alternation(int depth) {
    int branches = chance(70) ? 1 : pick(2, 3);
    Pattern result = branch(depth);
    for (int i = 1; i < branches; i++) {
      Pattern next = branch(depth);
      result.ours += "|";
      result.pcre += "|";
      append(result, next);
      result.nonempty = result.nonempty && next.nonempty;
    }
    return result;
  }

  Pattern branch(int depth) {
    Pattern result;
    int pieces = chance(5) ? 0 : pick(1, 4);
    for (int i = 0; i < pieces; i++) {
      Pattern p = piece(depth);
      append(result, p);
      result.nonempty |= p.nonempty;
    }
    return result;
  }

  Pattern piece(int depth) {
    Pattern a = atom(depth);
    if (a.ours == "^" || a.ours == "$" || !chance(40)) return a;
    static const char ops[] = "*+?";
    char op = ops[pick(0, 2)];
    if (op != '?' && !a.nonempty) op = '?';
    a.ours += op;
    a.pcre += op;
    a.nonempty = op == '+' && a.nonempty;
    return a;
  }

  Pattern atom(int depth) {
    int kind = pick(0, 99);
    if (kind < 45) return literal();
    if (kind < 55) return {".", ".", true, false};
    if (kind < 65) return char_class();
    if (kind < 70) return {"^", "^", false, false};
    if (kind < 75) return {"$", "$", false, false};
    if (kind < 80) return escaped();
    if (depth > 0 && groups_ < 9) return group(depth);
    return literal();
  }

  Pattern literal() {
    std::string c = letter();
    return {c, c, true, false};
  }

  // A backslash before a letter is the letter itself here, but an escape
  // sequence in PCRE2; before "." it is a literal full stop in both.
  Pattern escaped() {
    if (chance(50)) return {"\\.", "\\.", true, false};
    std::string c = letter();
    return {"\\" + c, c, true, false};
  }

  Pattern char_class() {
    const std::vector<std::string>& items = abc_.class_items;
    std::string body = chance(30) ? "^" : "";
    int n = pick(1, 3);
    for (int i = 0; i < n; i++) body += items[pick(0, (int)items.size() - 1)];
    // PCRE2 would read "[." as the start of a collating element.
    std::string escaped;
    for (char c : body) escaped += c == '.' ? std::string("\\.") : std::string(1, c);
    return {"[" + body + "]", "[" + escaped + "]", true, true};
  }

  Pattern group(int depth) {
    groups_++;
    Pattern inner = alternation(depth - 1);
    return {"(" + inner.ours + ")", "(" + inner.pcre + ")", inner.nonempty, inner.has_class};
  }
};

struct Result {
  bool matched = false;
  bool undecided = false;  // PCRE2 gave up (its match limit)
  int spans[NSUBEXP][2];  // -1 for a group that took no part
};

Result ours(regexp* r, const std::string& text, bool at_line_start) {
  Result result;
  result.matched = match_regexp(r, text.c_str(), at_line_start);
  for (int n = 0; n < NSUBEXP; n++) {
    bool set = result.matched && r->group_start[n] && r->group_end[n];
    result.spans[n][0] = set ? (int)(r->group_start[n] - text.c_str()) : -1;
    result.spans[n][1] = set ? (int)(r->group_end[n] - text.c_str()) : -1;
  }
  return result;
}

Result theirs(pcre2_code* code, const std::string& text, bool at_line_start) {
  Result result;
  pcre2_match_data* data = pcre2_match_data_create(NSUBEXP, nullptr);
  int rc = pcre2_match(code, (PCRE2_SPTR)text.c_str(), text.size(), 0,
                       at_line_start ? 0 : PCRE2_NOTBOL, data, nullptr);
  result.matched = rc > 0;
  result.undecided = rc < 0 && rc != PCRE2_ERROR_NOMATCH;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  for (int n = 0; n < NSUBEXP; n++) {
    bool set = result.matched && n < rc && ov[2 * n] != PCRE2_UNSET;
    result.spans[n][0] = set ? (int)ov[2 * n] : -1;
    result.spans[n][1] = set ? (int)ov[2 * n + 1] : -1;
  }
  pcre2_match_data_free(data);
  return result;
}

std::string describe(const Result& r) {
  if (!r.matched) return "no match";
  std::ostringstream out;
  for (int n = 0; n < NSUBEXP; n++)
    if (r.spans[n][0] >= 0) out << " " << n << ":" << r.spans[n][0] << "-" << r.spans[n][1];
  return out.str();
}

bool same(const Result& a, const Result& b) {
  if (a.matched != b.matched) return false;
  for (int n = 0; n < NSUBEXP; n++)
    if (a.spans[n][0] != b.spans[n][0] || a.spans[n][1] != b.spans[n][1]) return false;
  return true;
}

std::string as_literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

unsigned seed_from_environment() {
  const char* text = getenv("PELTIX_DIFF_SEED");
  return text ? (unsigned)strtoul(text, nullptr, 10) : 20240611u;
}

// Compares generated cases over the alphabet, in UTF-8 or code page 437.
void compare_with_pcre2(const Alphabet& alphabet, bool utf8) {
  pc_reset(PC_IBM);
  console_init();
  got_interrupt = 0;
  regexp_utf8 = utf8;
  const unsigned seed = seed_from_environment();
  Generator gen(seed, alphabet);
  const int patterns = 4000, texts_per_pattern = 6;
  long compared = 0, matched = 0, undecided = 0;
  int failures = 0;
  for (int i = 0; i < patterns && failures < 10; i++) {
    Pattern p = gen.pattern();
    std::unique_ptr<regexp, void (*)(regexp*)> r(compile_regexp(p.ours.c_str()), free_regexp);
    ASSERT_NE(r, nullptr) << "the editor refused " << as_literal(p.ours) << " (seed " << seed << ")";
    for (int ignore_case = 0; ignore_case <= (p.has_class ? 0 : 1); ignore_case++) {
      int error;
      PCRE2_SIZE offset;
      uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | (ignore_case ? PCRE2_CASELESS : 0) |
                         (utf8 ? PCRE2_UTF : 0);
      pcre2_code* code = pcre2_compile((PCRE2_SPTR)p.pcre.c_str(), PCRE2_ZERO_TERMINATED, options,
                                       &error, &offset, nullptr);
      ASSERT_NE(code, nullptr) << "PCRE2 refused " << as_literal(p.pcre);
      regexp_ignore_case = ignore_case;
      for (int t = 0; t < texts_per_pattern; t++) {
        std::string text = gen.text(ignore_case);
        for (int at_line_start = 0; at_line_start <= 1; at_line_start++) {
          Result a = ours(r.get(), text, at_line_start), b = theirs(code, text, at_line_start);
          if (b.undecided) {
            undecided++;
            continue;
          }
          compared++;
          matched += b.matched;
          if (same(a, b)) continue;
          failures++;
          ADD_FAILURE() << "{" << as_literal(p.ours) << ", " << as_literal(text) << ", " << at_line_start
                        << ", " << ignore_case << "},  // editor:" << describe(a)
                        << "; PCRE2 " << as_literal(p.pcre) << ":" << describe(b) << " (seed "
                        << seed << ")";
        }
      }
      pcre2_code_free(code);
    }
  }
  regexp_ignore_case = 0;
  regexp_utf8 = 0;
  // The cases must exercise both outcomes, or the agreement says little.
  EXPECT_GT(compared, patterns * texts_per_pattern);
  EXPECT_GT(matched, compared / 5);
  EXPECT_LT(matched, compared - compared / 5);
  EXPECT_LT(undecided, compared / 1000);
  printf("%ld cases compared, %ld matched\n", compared, matched);
}

}  // namespace

TEST(RegexpDifferential, AgreesWithAnIndependentBacktrackingEngine) { compare_with_pcre2(ASCII, false); }

TEST(RegexpDifferential, AgreesOnUtf8Text) { compare_with_pcre2(UTF8, true); }
