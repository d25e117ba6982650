// A reading of a POSIX shell command, written for the fuzz target of file
// names in shell commands and kept apart from the editor's own reader: it
// follows the shell the way the shell's parser does (a backquoted command is
// taken out with its backslashes undone, then read again as a command of its
// own; "$(" reads commands up to its ")"), and gives the command as a stream
// of events, one a character, each saying what the shell makes of it:
//
//   'L' literal text, quoted or not;   'S' syntax (blanks, operators,
//   globbing, "$", "$(", "`", ...);    'P' a character of a parameter's name;
//   'C' a character of a comment;      'E' the command ends unfinished;
//   'N' a name's place (see below).
//
// With `marks` set, the bytes 1 and 2 stand for the places of two names: each
// gives one 'N' event whose character is 1 or 2, and `text` says whether a
// name there can be text at all (not right after a "$").
//
// Quotes themselves give no event: 'x'y and xy read alike, as the shell
// reads them. Constructs the reading does not model exactly (arithmetic,
// ${...}, $'...', $"...", here-documents, case and for, a backslash before a double
// quote within backquotes within double quotes, where shells differ) set
// `unknown`, and the stream then proves nothing.
#pragma once
#include <string>
#include <vector>

namespace shell_model {

struct Event {
  char kind;
  char c;
  int depth;          // 0 at the top; one more inside each substitution
  char within = 'L';  // for 'N': 'L' in text, 'C' in a comment
  bool text = true;   // for 'N': whether a name can be text there
  bool operator==(const Event& o) const { return kind == o.kind && c == o.c && depth == o.depth; }
};

struct Reading {
  std::vector<Event> events;
  bool unknown = false;
  bool marks = false;
};

class Reader {
 public:
  explicit Reader(Reading& r) : r_(r) {}

  // Commands of s from i, to the end, or (inside "$(") to the ")" that
  // closes it. Gives the index after what was read; s.size() + 1 when the
  // end came first inside "$(".
  size_t commands(const std::string& s, size_t i, int depth, bool in_paren) {
    bool word_start = true;
    bool command_position = true;  // a word here may be a reserved word
    int parens = 0;
    while (i < s.size() && !r_.unknown) {
      char c = s[i];
      if (in_paren && c == ')' && parens == 0) return i + 1;
      if (c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' ||
          c == '>') {
        if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') r_.unknown = true;
        emit('S', c, depth);
        word_start = true;
        if (c != ' ' && c != '\t') command_position = c != '<' && c != '>';
        i++;
        continue;
      }
      if (c == '(' || c == ')') {
        parens += c == '(' ? 1 : -1;
        emit('S', c, depth);
        word_start = true;
        command_position = true;
        i++;
        continue;
      }
      if (word_start && command_position) {
        // A reserved word is syntax: its letters are no text.
        size_t j = i;
        while (j < s.size() && s[j] >= 'a' && s[j] <= 'z') j++;
        std::string word = s.substr(i, j - i);
        bool ends = j == s.size() || std::string(" \t\n;&|<>()").find(s[j]) != std::string::npos;
        if (ends && (word == "case" || word == "for" || word == "select" || word == "function" ||
                     word == "coproc")) {
          r_.unknown = true;
          break;
        }
        if (ends && (word == "if" || word == "then" || word == "else" || word == "elif" || word == "fi" ||
                     word == "do" || word == "done" || word == "while" || word == "until" ||
                     word == "esac" || word == "in" || word == "time")) {
          for (char w : word) emit('S', w, depth);
          i = j;
          word_start = false;
          continue;
        }
        command_position = false;
      }
      if (c == '#' && word_start) {
        for (; i < s.size() && s[i] != '\n'; i++) {
          if (mark(s[i]))
            place(s[i], depth, 'C', true);
          else
            emit('C', s[i], depth);
        }
        continue;
      }
      word_start = false;
      command_position = false;
      i = word_part(s, i, depth, false);
    }
    if (in_paren) {
      emit('E', 0, depth);
      return s.size() + 1;
    }
    return i;
  }

 private:
  Reading& r_;

  void emit(char kind, char c, int depth) { r_.events.push_back({kind, c, depth}); }
  bool mark(char c) const { return r_.marks && (c == 1 || c == 2); }
  void place(char c, int depth, char within, bool text) {
    r_.events.push_back({'N', c, depth, within, text});
  }

  static bool name_char(char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (!first && c >= '0' && c <= '9');
  }

  // One character (or construct) of a word outside double quotes.
  size_t word_part(const std::string& s, size_t i, int depth, bool) {
    char c = s[i];
    switch (c) {
      case '\\':
        if (i + 1 >= s.size()) {
          emit('L', '\\', depth);
          return i + 1;
        }
        if (s[i + 1] != '\n') emit('L', s[i + 1], depth);
        return i + 2;
      case '\'': {
        size_t j = i + 1;
        for (; j < s.size() && s[j] != '\''; j++) {
          if (mark(s[j]))
            place(s[j], depth, 'L', true);
          else
            emit('L', s[j], depth);
        }
        if (j >= s.size()) {
          emit('E', 0, depth);
          return j;
        }
        return j + 1;
      }
      case '"':
        return double_quoted(s, i + 1, depth);
      case '$':
        return dollar(s, i, depth, false);
      case '`':
        return backquoted(s, i, depth, false);
      case '*':
      case '?':
      case '[':
      case '~':
        emit('S', c, depth);
        return i + 1;
      default:
        if (mark(c))
          place(c, depth, 'L', true);
        else
          emit('L', c, depth);
        return i + 1;
    }
  }

  size_t double_quoted(const std::string& s, size_t i, int depth) {
    while (i < s.size() && !r_.unknown) {
      char c = s[i];
      if (c == '"') return i + 1;
      if (c == '\\' && i + 1 < s.size()) {
        char n = s[i + 1];
        if (n == '$' || n == '`' || n == '"' || n == '\\') {
          emit('L', n, depth);
        } else if (n != '\n') {
          emit('L', '\\', depth);
          emit('L', n, depth);
        }
        i += 2;
      } else if (c == '$') {
        i = dollar(s, i, depth, true);
      } else if (c == '`') {
        i = backquoted(s, i, depth, true);
      } else {
        if (mark(c))
          place(c, depth, 'L', true);
        else
          emit('L', c, depth);
        i++;
      }
    }
    emit('E', 0, depth);
    return s.size();
  }

  size_t dollar(const std::string& s, size_t i, int depth, bool in_double) {
    char n = i + 1 < s.size() ? s[i + 1] : 0;
    char n2 = i + 2 < s.size() ? s[i + 2] : 0;
    if ((n == '(' && n2 == '(') || n == '{' || n == '\'' || (n == '"' && !in_double)) {
      r_.unknown = true;
      return s.size();
    }
    if (n == '(') {
      emit('S', '$', depth);
      emit('S', '(', depth);
      size_t end = commands(s, i + 2, depth + 1, true);
      if (end > s.size()) return s.size();
      emit('S', ')', depth);
      return end;
    }
    if (mark(n)) {
      // A name's first character would continue the "$".
      emit('S', '$', depth);
      place(n, depth, 'L', false);
      return i + 2;
    }
    if (name_char(n, true)) {
      emit('S', '$', depth);
      size_t j = i + 1;
      while (j < s.size() && name_char(s[j], j == i + 1)) emit('P', s[j++], depth);
      return j;
    }
    if (n && std::string("0123456789@*#?-$!").find(n) != std::string::npos) {
      emit('S', '$', depth);
      emit('P', n, depth);
      return i + 2;
    }
    emit('L', '$', depth);
    return i + 1;
  }

  // The text between the backquotes, with the backslashes before "$", "`"
  // and "\" taken off, is read again as commands of their own.
  size_t backquoted(const std::string& s, size_t i, int depth, bool in_double) {
    std::string inner;
    size_t j = i + 1;
    for (; j < s.size() && s[j] != '`'; j++) {
      if (s[j] == '\\' && j + 1 < s.size()) {
        char n = s[j + 1];
        if (n == '$' || n == '`' || n == '\\') {
          inner += n;
          j++;
          continue;
        }
        if ((n == '"' && in_double) || n == '\n') r_.unknown = true;
      }
      inner += s[j];
    }
    emit('S', '`', depth);
    Reader(r_).commands(inner, 0, depth + 1, false);
    if (j >= s.size()) {
      emit('E', 0, depth);
      return s.size();
    }
    emit('S', '`', depth);
    return j + 1;
  }
};

inline Reading read(const std::string& command, bool marks = false) {
  Reading r;
  r.marks = marks;
  Reader(r).commands(command, 0, 0, false);
  return r;
}

}  // namespace shell_model
