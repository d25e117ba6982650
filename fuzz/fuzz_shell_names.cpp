// File names put into shell commands by "%" and "#". The input gives two
// file names (any bytes) and one typed colon command line built of shell
// pieces (quotes, backslashes, "$", "$(", backquotes, "#", ...), with "%"
// and "#" anywhere in it. The command the editor asks to run is read by an
// independent model of the shell (shell_model.h) and compared with the same
// reading of the typed text in which each name stands for a marker word:
// the name's characters must be literal text (or a comment's) at the place
// of the marker, and everything else must read as typed. Also:
//   - a command runs only when the typed line's command word is "!" (a name
//     never becomes the range or the command);
//   - a name is refused ("Can't quote a file name there") only when it is
//     not plain or where no name could be text.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "harness.h"
#include "platform/pc.h"
#include "shell_model.h"

namespace {

const char* const PIECES[] = {
    "%", "#", "'", "\"", "`", "\\", "$", "$(", "(", ")", " ", ";", "x", "echo ", "${", "}",
    "$'", "$((", "))", "*", "~", "=", "|", "<", ">", "<<", "case x in x) ", ";; esac", "\t",
    "\\%", "\\#", "$$", "a", "\\`", "\\\"", "\\\\", "\\$", "{", ",", "@", "-", "Q",
};
constexpr size_t PIECE_COUNT = sizeof PIECES / sizeof PIECES[0];
// The range and word part of a line in the second form.
const char* const LEAD_PIECES[] = {"%", "#", "1", "$", ".", ",", "!", "+", " ", "w ", "e ", "s/x/"};
constexpr size_t LEAD_COUNT = sizeof LEAD_PIECES / sizeof LEAD_PIECES[0];

// Stand-ins for the two names in the expected reading (shell_model.h).
const char MARKS[2] = {1, 2};

std::string names[2];
std::string typed;
// The command given to the shell. Kept outside the run's allocations,
// which the harness frees when the run ends.
char ran[4096];
int runs;

void capture(char* const argv[]) {
  runs++;
  if (argv[0] && argv[1] && argv[2] && strcmp(argv[1], "-c") == 0)
    snprintf(ran, sizeof ran, "%s", argv[2]);
}

std::string bottom_row() {
  std::string row;
  for (int c = 0; c < pc_screen.columns; c++) row += (char)pc_cell(pc_screen.rows - 1, c).ch;
  return row;
}

// The shell text of a typed line, when its command word is "!": after
// blanks, a leading "%" (the whole buffer) or a range of plain addresses.
bool shell_text_of(const std::string& line, std::string& text) {
  auto blanks = [&](size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
    return at;
  };
  auto digits = [&](size_t at) {
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') at++;
    return at;
  };
  // An address with its blanks and offset; `at` itself when there is none.
  auto address = [&](size_t at, bool given) {
    size_t j = at;
    if (!given) {
      if (j < line.size() && (line[j] == '$' || line[j] == '.'))
        j++;
      else if (j + 1 < line.size() && line[j] == '\'' && (line[j + 1] == '\'' || line[j + 1] == '`'))
        j += 2;  // the previous context's mark, always set (named ones are not)
      else
        j = digits(j);
      if (j == at) return at;
    }
    j = blanks(j);
    if (j < line.size() && (line[j] == '+' || line[j] == '-')) j = digits(j + 1);
    return j;
  };
  size_t i = blanks(0);
  if (i < line.size() && line[i] == '%') {
    i = address(i + 1, true);  // "1,$": the offset is the last address's
  } else if (size_t after = address(i, false); after != i) {
    i = after;
    size_t comma = blanks(i);
    if (comma < line.size() && line[comma] == ',') i = address(comma + 1, false);
  }
  if (i >= line.size() || line[i] != '!') return false;
  text = line.substr(i + 1);
  return true;
}

// The typed shell text with each reference the editor expands (each "%"
// and "#" up to the first of its kind with a backslash before it) replaced
// by its marker.
std::string with_marks(const std::string& text) {
  bool expand[2] = {true, true};
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    int kind = text[i] == '%' ? 0 : text[i] == '#' ? 1 : -1;
    if (kind >= 0 && expand[kind] && i > 0 && text[i - 1] == '\\') expand[kind] = false;
    if (kind >= 0 && expand[kind])
      out += MARKS[kind];
    else
      out += text[i];
  }
  return out;
}

// Plain, and not a word the shell may read as syntax where it stands.
bool plain(const std::string& name) {
  if (name.empty()) return false;
  for (const char* w : {"if", "then", "else", "elif", "fi", "do", "done", "case", "esac", "while",
                        "until", "for", "in", "time", "select", "function", "coproc"})
    if (name == w) return false;
  for (unsigned char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          strchr("._-+,/=:@", c)))
      return false;
  return true;
}

// The expected events: each name's place becomes the name's characters,
// literal (or a comment's) at the place's depth. Gives false when a place
// is one where no name can be text.
bool put_names(const std::vector<shell_model::Event>& in, std::vector<shell_model::Event>& out) {
  bool text = true;
  for (const auto& e : in) {
    if (e.kind != 'N') {
      out.push_back(e);
      continue;
    }
    if (!e.text) text = false;
    for (char c : names[e.c - 1]) out.push_back({e.within, c, e.depth});
  }
  return text;
}

std::string shown(const std::vector<shell_model::Event>& events) {
  std::string s;
  for (const auto& e : events) {
    s += e.kind;
    s += e.c > ' ' ? e.c : '0' + e.c % 10;
    s += (char)('0' + e.depth % 10);
    s += ' ';
  }
  return s;
}

void check() {
  std::string text;
  // "@" typed on the command line starts it again.
  std::string line = typed.substr(typed.rfind('@') == std::string::npos ? 0 : typed.rfind('@') + 1);
  bool is_shell = shell_text_of(line, text);
  if (runs && !is_shell) fuzz_fail("a command ran from a line whose command word is not \"!\"");
  if (!is_shell) return;
  std::string marked = with_marks(text);
  shell_model::Reading expected_reading = shell_model::read(marked, true);
  if (expected_reading.unknown) return;
  std::vector<shell_model::Event> expected;
  bool names_can_be_text = put_names(expected_reading.events, expected);
  bool refused = bottom_row().find("Can't quote a file name there") != std::string::npos;
  bool arithmetic = marked.find("((") != std::string::npos;
  if (refused) {
    if (runs) fuzz_fail("a refused command ran");
    bool uses[2] = {marked.find(MARKS[0]) != std::string::npos, marked.find(MARKS[1]) != std::string::npos};
    // Right after a "$" (or "${", or a "$" and a parameter's name), quoted
    // or not, the editor refuses even a plain name: where it does not follow
    // the quoting it cannot tell.
    for (size_t i = 0; i < marked.size(); i++) {
      if (marked[i] != MARKS[0] && marked[i] != MARKS[1]) continue;
      size_t j = i;
      if (j > 0 && marked[j - 1] == '{') j--;
      while (j > 0 && (isalnum((unsigned char)marked[j - 1]) || marked[j - 1] == '_')) j--;
      if (j > 0 && marked[j - 1] == '$') return;
    }
    bool all_plain = (!uses[0] || plain(names[0])) && (!uses[1] || plain(names[1]));
    if (all_plain && names_can_be_text && !arithmetic) fuzz_fail("a plain name was refused");
    return;
  }
  if (!runs) return;  // another refusal: too long, and the like
  if (!names_can_be_text) fuzz_fail("a name went where it is read as a parameter or syntax");
  shell_model::Reading actual = shell_model::read(ran);
  if (actual.unknown || !(actual.events == expected)) {
    std::string what = "a name is not literal text in the command run\n  typed: " + typed +
                       "\n  ran:   " + std::string(ran) + "\n  expected: " + shown(expected) +
                       "\n  actual:   " + shown(actual.events);
    fuzz_fail(what.c_str());
  }
}

// A name of the input: a length byte, then that many bytes (NUL as "x").
size_t take_name(const uint8_t* data, size_t size, size_t at, std::string& name) {
  name.clear();
  if (at >= size) {
    name = "f";
    return at;
  }
  size_t length = 1 + data[at++] % 24;
  for (size_t k = 0; k < length && at < size; k++, at++) name += data[at] ? (char)data[at] : 'x';
  if (name.empty()) name = "f";
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int form = data[0] & 1;  // 0: "!" then pieces; 1: lead pieces, then pieces
  size_t at = take_name(data, size, 1, names[0]);
  at = take_name(data, size, at, names[1]);
  if (names[0] == names[1]) names[1] += "2";
  typed = form ? "" : "!";
  for (; at < size && typed.size() < 90; at++) {
    if (form && (data[at] & 0x80)) {
      typed += LEAD_PIECES[(data[at] & 0x7F) % LEAD_COUNT];
    } else {
      typed += PIECES[data[at] % PIECE_COUNT];
    }
  }
  if (typed.size() > 98) typed.resize(98);
  fuzz_clean_folder();
  fuzz_host.keys.clear();
  // The second name is the current file, the first the alternate: ":n"
  // edits the second after the first.
  fuzz_add_text(fuzz_host.keys, ":n\r:");
  fuzz_add_text(fuzz_host.keys, typed);
  fuzz_add_text(fuzz_host.keys, "\r");
  ran[0] = 0;
  runs = 0;
  fuzz_host.check_run = capture;
  fuzz_host.after_run = check;
  fuzz_run([](void*) { fuzz_start_editor({names[1], names[0]}, false); }, nullptr);
  fuzz_host.after_run = nullptr;
  fuzz_host.check_run = nullptr;
  return 0;
}
