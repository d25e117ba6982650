// The set command: assigns rows of the parameter table word by word, keeps
// tabstop and scroll within their bounds, carries out the side effects of
// lines and color, and lists the parameters.
//
// Invariants:
//  1. After every word the screen is brought up to date, also after an error,
//     and tabstop (1..32) and scroll (1..screen_rows) are checked; a bad value
//     is reset and the rest of the line dropped.
//  2. The screen images always match screen_rows x screen_columns: a change of
//     lines whose images cannot be had goes back to the old size and mode.
//  3. A value stays within the signed 16-bit range however many digits are
//     typed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"

namespace {

constexpr int VALUE_MIN = -32768;
constexpr int VALUE_MAX = 32767;
constexpr int TABSTOP_DEFAULT = 8;
constexpr int TABSTOP_MAX = 32;
constexpr int SCROLL_DEFAULT = 12;

int is_blank(int c) { return c == ' ' || c == '\t'; }

int starts_with(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The decimal number after "=": blanks skipped, an optional sign, the digits
// up to the first non-digit; no digits give 0. Saturates instead of
// overflowing.
int parse_value(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
  int negative = *text == '-';
  if (*text == '-' || *text == '+') text++;
  long n = 0;
  for (; *text >= '0' && *text <= '9'; text++)
    if (n <= VALUE_MAX) n = n * 10 + (*text - '0');
  if (negative) n = -n;
  if (n < VALUE_MIN) return VALUE_MIN;
  if (n > VALUE_MAX) return VALUE_MAX;
  return (int)n;
}

// The first row whose full name, else short name, begins the word. Gives the
// row index and where the matched name ends, or -1.
int find_row(const char* word, const char** after_name) {
  for (int row = 0; param_table[row].full_name[0]; row++) {
    const ParamEntry& p = param_table[row];
    const char* name = starts_with(word, p.full_name)    ? p.full_name
                       : starts_with(word, p.short_name) ? p.short_name
                                                         : nullptr;
    if (name) {
      *after_name = word + strlen(name);
      return row;
    }
  }
  return -1;
}

// Assigns a numeric row; gives the error message, or null.
const char* assign_numeric(int row, const char* after_name, int negated) {
  ParamEntry& p = param_table[row];
  if (*after_name != '=' || negated) return "Invalid set of numeric parameter";
  int value = parse_value(after_name + 1);
  // A screen of no rows or fewer has nowhere to show anything.
  if (row == P_LINES && value < 1) return "Invalid set of numeric parameter";
  p.value = value;
  p.flags |= PARAM_CHANGED;
  if (row == P_COLOR) console_set_color(value);
  return nullptr;
}

// Assigns a boolean row; gives the error message, or null.
const char* assign_boolean(int row, const char* after_name, int negated) {
  ParamEntry& p = param_table[row];
  if (*after_name == '=') return "Invalid set of boolean parameter";
  p.value = negated ? 0 : 1;
  p.flags |= PARAM_CHANGED;
  return nullptr;
}

const char* assign(int row, const char* after_name, int negated) {
  if (row < 0) return "Unrecognized 'set' option";
  if (param_table[row].flags & PARAM_NUM) return assign_numeric(row, after_name, negated);
  return assign_boolean(row, after_name, negated);
}

}  // namespace

// Sets the screen up again for the row count that lines holds. The new
// images are had before the old ones go; when they cannot be had, the old
// ones are released and the screen goes back to its old size, so that the
// display keeps images that match it. Gives -1 then.
int resize_screen() {
  int old_rows = screen_rows;
  uint32_t* old_real = real_image;
  uint32_t* old_next = next_image;
  screen_rows = console_set_lines(param_table[P_LINES].value);
  param_table[P_LINES].value = screen_rows;
  real_image = nullptr;
  next_image = nullptr;
  int result = alloc_screen_images();
  free(old_real);
  free(old_next);
  if (result != 0) {
    screen_rows = console_set_lines(old_rows);
    param_table[P_LINES].value = screen_rows;
    alloc_screen_images();
  }
  clear_display();
  update_screen();
  // The image allocation has no message of its own.
  if (result != 0) show_error("alloc() is unable to find memory!");
  return result;
}

namespace {

// The bounds that every word is checked against. Gives 0 when the rest of
// the line is to be dropped.
int values_in_bounds() {
  ParamEntry& tabstop = param_table[P_TABSTOP];
  if (tabstop.value < 1 || tabstop.value > TABSTOP_MAX) {
    show_error("Invalid tab size specified");
    tabstop.value = TABSTOP_DEFAULT;
    return 0;
  }
  ParamEntry& scroll = param_table[P_SCROLL];
  if (scroll.value < 1 || scroll.value > screen_rows) {
    show_error("Invalid scroll size specified");
    // The default, unless the screen is too short for it: a value that fails
    // this same check would refuse every later word of every :set.
    scroll.value = SCROLL_DEFAULT <= screen_rows ? SCROLL_DEFAULT : screen_rows;
    return 0;
  }
  return 1;
}

// The start of the word after this one, or null at the end of the text.
const char* next_word(const char* word) {
  while (*word && !is_blank(*word)) word++;
  while (is_blank(*word)) word++;
  return *word ? word : nullptr;
}

}  // namespace

int set_parameters(const char* text) {
  if (!text) {
    show_parameters(0);
    return 0;
  }
  for (const char* word = text; word; word = next_word(word)) {
    if (starts_with(word, "all")) {
      show_parameters(1);
      return 0;
    }
    int negated = starts_with(word, "no");
    if (negated) word += 2;
    const char* after_name = nullptr;
    int row = find_row(word, &after_name);
    const char* error = assign(row, after_name, negated);
    if (row != P_LINES) {
      if (error) show_error(error);
      update_screen();
    } else {
      update_screen();
      if (resize_screen() != 0) return -1;
      // Setting the screen up again clears the bottom row; the message is
      // shown once the new screen is there, or it would never be seen.
      if (error) show_error(error);
    }
    if (!values_in_bounds()) return 0;
  }
  return 0;
}

// Each line ends in a line feed and then a carriage return: the TI clears the
// rest of the row before its line feed, which after a carriage return would
// wipe the line just written. On the IBM both orders look the same.
void show_parameters(int show_all) {
  goto_message_row(1, 0);
  console_puts("Parameters:\n\r");
  for (const ParamEntry* p = param_table; p->full_name[0]; p++) {
    if (!show_all && !(p->flags & PARAM_CHANGED)) continue;
    char line[64];
    if (p->flags & PARAM_BOOL)
      snprintf(line, sizeof line, "\t%s%s\n\r", p->value ? "" : "no", p->full_name);
    else
      snprintf(line, sizeof line, "\t%s=%d\n\r", p->full_name, p->value);
    console_puts(line);
  }
  wait_for_return();
}

// The console sets the screen up again through this when the display
// changes size (console.h).
[[maybe_unused]] static const bool resize_hook_filled = (console_hooks.resize_screen = resize_screen, true);
