// The help screens: nine full-screen pages of reference text, browsed with
// single keys until Escape. Page 7 shows the current parameter values; pages
// 4, 5 and 6 follow tildeop and tagstack.
//
// Invariants:
//  1. Only help_page and help_last_key carry over from one use to the next.
//  2. Nothing is written at or below row screen_rows: on a screen shorter
//     than a page the rest of the page is left out, not drawn off the screen.
//  3. The screen images are not touched here; the caller redraws afterwards.
#include <cstdio>

#include "colon/colon.h"
#include "console/console.h"

// Starts at 0, so the first use opens on the index. help_footer stores it when a key leaves the
// help, not at each page turn.
int help_page;      // where the help was last left; the next use opens there
// Has to outlive one help_footer call: the digit of "1G" ends the wait on the old page, and the G
// is read by the next call, which must still see that digit.
int help_last_key;  // the key read before the current one, kept across uses
// Counts on past the bottom of the screen, which is how help_puts knows that text has to be left
// out. Code that moves the cursor itself must set this to the same row first.
int help_row;       // the row help_puts writes on

namespace {

// Sizes PAGES, bounds the digit keys and stops forward paging. Page numbers are typed and
// displayed as one digit, so it cannot go above 9 without changing both. draw_page also ends the
// page with this number without a newline.
constexpr int LAST_PAGE = 8;
constexpr const char* VERSION_TEXT = "PELTIX - Version 3.69b";
// Clear of the index title, which shares row 0 and takes columns 0 to 23.
constexpr int VERSION_COLUMN = 52;

// Which lines a parameter adds to or takes from a page.
enum Shown { SHOW_ALWAYS, SHOW_TILDEOP, SHOW_NO_TILDEOP, SHOW_TAGSTACK, SHOW_NO_TAGSTACK };

// An entry that gives just its text gets SHOW_ALWAYS. An empty string is a blank row, not the end;
// without the null entry put_lines would run past the array.
struct HelpLine {
  const char* text;  // null ends the page
  Shown shown = SHOW_ALWAYS;
};

const HelpLine PAGE_0[] = {
    {"   Index to HELP Screens"},
    {"   ====================="},
    {""},
    {"      0    Help index  (this screen)"},
    {"      1    Positioning within file, adjusting the screen"},
    {"      2    Character positioning"},
    {"      3    Line positioning, marking & returning, undo & redo"},
    {"      4    Insert & replace, words, sentences, paragraphs"},
    {"      5    Operators, miscellaneous operations, yank & put"},
    {"      6    \"Ex\" command line operations"},
    {"      7    Set parameters"},
    {"      8    System-specific features"},
    {nullptr},
};

const HelpLine PAGE_1[] = {
    {"   Positioning within file"},
    {"   ======================="},
    {"      ^F             Forward screenfull"},
    {"      ^B             Backward screenfull"},
    {"      ^D             scroll down half screen"},
    {"      ^U             scroll up half screen"},
    {"      G              Goto line (end default)"},
    {"      ]]             next function"},
    {"      [[             previous function"},
    {"      /re            next occurence of regular expression 're'"},
    {"      ?re            prior occurence of regular expression 're'"},
    {"      n              repeat last / or ?"},
    {"      N              reverse last / or ?"},
    {"      %              find matching (, ), {, }, [, or ]"},
    {""},
    {"   Adjusting the screen"},
    {"   ===================="},
    {"      ^L             Redraw the screen"},
    {"      ^E             scroll window down 1 line"},
    {"      ^Y             scroll window up 1 line"},
    {"      z<RETURN>      redraw, current line at top"},
    {"      z-             ... at bottom"},
    {"      z.             ... at center"},
    {nullptr},
};

const HelpLine PAGE_2[] = {
    {"   Character Positioning"},
    {"   ====================="},
    {"      ^              first non-white"},
    {"      0              beginning of line"},
    {"      $              end of line"},
    {"      h              backward"},
    {"      l              forward"},
    {"      ^H             same as h"},
    {"      space          same as l"},
    {"      fx             find 'x' forward"},
    {"      Fx             find 'x' backward"},
    {"      tx             upto 'x' forward"},
    {"      Tx             upto 'x' backward"},
    {"      ;              Repeat last f, F, t, or T"},
    {"      ,              inverse of ;"},
    {"      |              to specified column"},
    {"      %              find matching (, ), {, }, [, or ]"},
    {nullptr},
};

const HelpLine PAGE_3[] = {
    {"    Line Positioning"},
    {"    ================"},
    {"    H           home window line"},
    {"    L           last window line"},
    {"    M           middle window line"},
    {"    +           next line, at first non-white"},
    {"    -           previous line, at first non-white"},
    {"    CR          return, same as +"},
    {"    j           next line, same column"},
    {"    k           previous line, same column"},
    {""},
    {"    Marking and Returning"},
    {"    ====================="},
    {"    ``          previous context"},
    {"    ''          ... at first non-white in line"},
    {"    mx          mark position with letter 'x'"},
    {"    `x          to mark 'x'"},
    {"    'x          ... at first non-white in line"},
    {""},
    {"    Undo  &  Redo"},
    {"    ============="},
    {"    u           undo last change"},
    {"    U           restore current line"},
    {"    .           repeat last change"},
    {nullptr},
};

// The "~" line here and the one in PAGE_5 are a pair with opposite conditions, so exactly one of
// the two pages describes the key at a time.
const HelpLine PAGE_4[] = {
    {"    Insert and Replace"},
    {"    =================="},
    {"    a           append after cursor"},
    {"    i           insert before cursor"},
    {"    A           append at end of line"},
    {"    I           insert before first non-blank"},
    {"    o           open line below"},
    {"    O           open line above"},
    {"    rx          replace single char with 'x'"},
    {"    R           replace characters"},
    {"    ~           change case (upper/lower) of single char", SHOW_NO_TILDEOP},
    {""},
    {"    Words, sentences, paragraphs"},
    {"    ============================"},
    {"    w           word forward"},
    {"    b           back word"},
    {"    e           end of word"},
    {"    )           to next sentence"},
    {"    }           to next paragraph"},
    {"    (           back sentence"},
    {"    {           back paragraph"},
    {"    W           blank delimited word"},
    {"    B           back W"},
    {"    E           to end of W"},
    {nullptr},
};

const HelpLine PAGE_5[] = {
    {"    Operators (double to affect lines)"},
    {"    =================================="},
    {"    d           delete"},
    {"    c           change"},
    {"    <           left shift"},
    {"    >           right shift"},
    {"    y           yank to buffer"},
    {"    !           filter lines (command name follows)"},
    {"    ~           reverse case (upper/lower)", SHOW_TILDEOP},
    {""},
    {"    Miscellaneous operations"},
    {"    ========================"},
    {"    C           change rest of line"},
    {"    D           delete rest of line"},
    {"    s           substitute chars"},
    {"    S           substitute lines (not yet)"},
    {"    J           join lines"},
    {"    x           delete characters"},
    {"    X           ... before cursor"},
    {""},
    {"    Yank and Put"},
    {"    ============"},
    {"    p           put back text"},
    {"    P           put before"},
    {"    Y           yank lines"},
    {nullptr},
};

// The two ":e #" lines are alternatives for one row. With tagstack on, ctrl-^ is listed under
// ":untag" instead, so the page has 23 lines then and 22 with it off.
const HelpLine PAGE_6[] = {
    {"    EX command-line operations"},
    {"    =========================="},
    {"    :w          write back changes"},
    {"    :wq         write and quit"},
    {"    :x          write if modified, and quit"},
    {"    :q          quit"},
    {"    :q!         quit, discard changes"},
    {"    :e name     edit file 'name'"},
    {"    :e!         reedit, discard changes"},
    {"    :e #        edit alternate file", SHOW_TAGSTACK},
    {"    :e #        edit alternate file (also ctrl-^)", SHOW_NO_TAGSTACK},
    {"    :w name     write file 'name'"},
    {"    :n          edit next file in arglist"},
    {"    :N          edit prior file in arglist"},
    {"    :rew        rewind arglist"},
    {"    :f          show current file and lines"},
    {"    :f file     change current file name"},
    {"    :g/pat/p|d  global command (print or delete only)"},
    {"    :s/p1/p2/   text substitution (trailing 'g' optional)"},
    {"    :ta tag     to tag file entry 'tag'"},
    {"    ^]          :ta, current word is tag"},
    {"    :untag      back to before last ':ta' (also ctrl-^)", SHOW_TAGSTACK},
    {"    :sh         run an interactive shell"},
    {"    :!cmd       execute a shell command"},
    {nullptr},
};

const HelpLine PAGE_8[] = {
    {"    MSDOS & OS/2 Special Keys"},
    {"    ========================="},
    {"    The cursor keypad does pretty much what you'd expect,"},
    {"    as long as you're not in text entry mode:"},
    {""},
    {"    Home, End, PgUp, PgDn, and the arrow keys navigate."},
    {"    Insert    enter text before cursor."},
    {"    Delete    delete character at the cursor."},
    {""},
    {"    Function Keys"},
    {"    ============="},
    {"    F1      Help"},
    {"    F2      Next file (:n)             Shift-F2  discard changes (:n!)"},
    {"    F3      Previous file (:N)         Shift-F3  discard changes (:N!)"},
    {"    F4      Alternate file (:e #)      Shift-F4  discard changes (:e! #)"},
    {"    F5      Rewind file list (:rew)    Shift-F5  discard changes (:rew!)"},
    {"    F6      Next function (]])         Shift-F6  Prev. function ([[)"},
    {"    F8      Global subst. (:1,$s/)"},
    {"    F10     Save & quit (:x)           Shift-F10 discard changes (:q!)"},
    {nullptr},
};

// Page 7: the parameter entries, by their row in the parameter table, two to
// a line and then one to a line with a note. terse is not shown.
const ParamIndex PARAM_PAIRS[][2] = {
    {P_AUTOINDENT, P_SHOWMATCH}, {P_BACKUP, P_COLOR},     {P_TABSTOP, P_SHOWMODE},
    {P_IGNORECASE, P_MODELINES}, {P_TAGSTACK, P_TILDEOP}, {P_ERRORBELLS, P_VBELL},
    {P_LINES, P_NUMBER},
};

// A parameter that has a line to itself because explanatory text follows its value.
struct NotedParam {
  ParamIndex row;
  const char* note;
};
const NotedParam NOTED_PARAMS[] = {
    {P_SCROLL, " (# of lines for ^D, ^U)"},
    {P_LIST, " (show tabs, newlines graphically)"},
    {P_REPORT, " (min # of lines to report on oper)"},
    {P_WRAPSCAN, " (search wraps around end of file)"},
    {P_RETURN, " (write newline to file as CR-LF)"},
};

// Just the fixed top of page 7; put_parameter_page writes the live values below it.
const HelpLine PAGE_7_HEAD[] = {
    {"    Set Parameters"},
    {"    =============="},
    {"    :set param-name[=param-value]   to set"},
    {"    :set sm, :set nosm, :set co=23  examples"},
    {"    :set all    display all values"},
    {"    :set        display non-default values"},
    {""},
    {"Abbrev, name, and current value:"},
    {nullptr},
};

// Indexed by page number, so the order here is what the digit keys and the index on page 0 refer
// to. An entry left out at the end would be a null pointer that put_lines reads through.
const HelpLine* const PAGES[LAST_PAGE + 1] = {
    PAGE_0, PAGE_1, PAGE_2, PAGE_3, PAGE_4, PAGE_5, PAGE_6, PAGE_7_HEAD, PAGE_8,
};

// The parameters are read at each draw, so a changed tildeop or tagstack shows the next time the
// page is drawn.
int line_shown(Shown shown) {
  switch (shown) {
    case SHOW_ALWAYS: return 1;
    case SHOW_TILDEOP: return param(P_TILDEOP) != 0;
    case SHOW_NO_TILDEOP: return param(P_TILDEOP) == 0;
    case SHOW_TAGSTACK: return param(P_TAGSTACK) != 0;
    case SHOW_NO_TAGSTACK: return param(P_TAGSTACK) == 0;
  }
  // Reached only by a value outside the enumerators; such a line is shown.
  return 1;
}

// Every line but the last of pages 5 and 8 ends with a newline.
void put_lines(const HelpLine* lines, int newline_after_last) {
  for (const HelpLine* line = lines; line->text; line++) {
    // A hidden line takes no row: the lines after it move up instead of leaving a gap.
    if (!line_shown(line->shown)) continue;
    help_puts(line->text);
    // Looking one entry ahead stays inside the array because the null entry follows the last line.
    // It tests the next entry, not the next shown line, so a conditional line at the end of a page
    // would, when hidden, leave the line before it with a newline.
    if (line[1].text || newline_after_last) help_puts("\n");
  }
}

// Takes 20 rows: 8 of heading, 7 of pairs and 5 with notes. On 25 rows that is rows 0 to 19, above
// the footer, which starts on row 21. The heading needs its final newline so that the first pair
// starts on a row of its own.
void put_parameter_page() {
  put_lines(PAGE_7_HEAD, 1);
  for (const auto& pair : PARAM_PAIRS) {
    help_param_entry(pair[0]);
    help_param_entry(pair[1]);
    help_puts("\n");
  }
  for (const NotedParam& p : NOTED_PARAMS) {
    help_param_entry(p.row);
    help_puts(p.note);
    help_puts("\n");
  }
}

// The page must be 0 to 8, as it is not checked before it indexes PAGES. The footer is not part of
// this and has to be drawn afterwards, since the clear would wipe it.
void draw_page(int page) {
  console_clear();
  // help_puts goes on from help_row, so it must return to 0 together with the cursor; otherwise
  // the count left by the last footer would suppress the whole page.
  help_row = 0;
  console_goto(0, 0);
  // PAGES[7] holds only the heading, so the general path would show the page without its values.
  if (page == 7) {
    put_parameter_page();
    return;
  }
  // With tildeop on, page 5 has 25 lines and fills rows 0 to 24 of a 25-row screen; a newline
  // after the last would move the cursor to row 25.
  put_lines(PAGES[page], page != 5 && page != LAST_PAGE);
  if (page == 0) {
    // Written after the page text and directly to the console, so help_row keeps its place.
    console_goto(0, VERSION_COLUMN);
    console_puts(VERSION_TEXT);
  }
}

// What a key does in the footer.
enum Action { ACTION_IGNORE, ACTION_LEAVE, ACTION_NEXT, ACTION_PREVIOUS, ACTION_LAST, ACTION_PAGE };

struct KeyAction {
  int key;
  Action action;
};
// Searched from the top, and the first match wins. Case matters: 'b' goes back a page while 'B' is
// not listed and so is ignored. The codes below 0x20 are control keys, for example 0x04 for Ctrl-D
// and 0x15 for Ctrl-U.
const KeyAction KEY_ACTIONS[] = {
    {0x1B, ACTION_LEAVE},     {'q', ACTION_LEAVE},      {'Q', ACTION_LEAVE},
    {'x', ACTION_LEAVE},      {'X', ACTION_LEAVE},      {' ', ACTION_NEXT},
    {'+', ACTION_NEXT},       {'n', ACTION_NEXT},       {'N', ACTION_NEXT},
    {'f', ACTION_NEXT},       {'j', ACTION_NEXT},       {0x0D, ACTION_NEXT},
    {0x0A, ACTION_NEXT},      {0x09, ACTION_NEXT},      {0x04, ACTION_NEXT},
    {0x06, ACTION_NEXT},      {0x0E, ACTION_NEXT},      {0x19, ACTION_NEXT},
    {KEY_DOWN, ACTION_NEXT},  {'-', ACTION_PREVIOUS},   {'p', ACTION_PREVIOUS},
    {'P', ACTION_PREVIOUS},   {'b', ACTION_PREVIOUS},   {'k', ACTION_PREVIOUS},
    {0x08, ACTION_PREVIOUS},  {0x02, ACTION_PREVIOUS},  {0x05, ACTION_PREVIOUS},
    {0x10, ACTION_PREVIOUS},  {0x15, ACTION_PREVIOUS},  {KEY_UP, ACTION_PREVIOUS},
    {'G', ACTION_LAST},
};

// With LAST_PAGE at 8 this accepts '0' to '8'; '9' falls through to the table and is ignored.
int is_page_digit(int key) { return key >= '0' && key <= '0' + LAST_PAGE; }

Action key_action(int key) {
  if (is_page_digit(key)) return ACTION_PAGE;
  for (const KeyAction& k : KEY_ACTIONS)
    if (k.key == key) return k.action;
  // An unknown key is not an error: help_footer simply goes on waiting.
  return ACTION_IGNORE;
}

// The page a key chooses from the page shown: 0..8, -1 to leave, or -2 when
// the key is ignored.
int chosen_page(int page, int key, int previous) {
  switch (key_action(key)) {
    case ACTION_LEAVE: return -1;
    // Paging stops at the end instead of wrapping: from page 7 it gives 8, from page 8 the key is
    // ignored.
    case ACTION_NEXT: return page < LAST_PAGE ? page + 1 : -2;
    // The test for page 0 is essential: 0 - 1 would be -1, which means leave, so going back from
    // the index would close the help.
    case ACTION_PREVIOUS: return page > 0 ? page - 1 : -2;
    // The G of Home's queued "1G" must not undo the 1.
    case ACTION_LAST: return is_page_digit(previous) ? -2 : LAST_PAGE;
    // '3' - '0' gives 3. The digit of the page already shown is accepted too, and show_help then
    // draws that page again.
    case ACTION_PAGE: return key - '0';
    case ACTION_IGNORE: break;
  }
  return -2;
}

// Sets help_row along with the cursor, because help_puts decides by help_row whether text is on
// the screen.
void put_at(int row, int column, const char* text) {
  // On a 3-row screen the top footer line would land on row 3 - 4 = -1 and is skipped, while the
  // other three go on rows 0 to 2.
  if (row < 0) return;  // a screen of fewer rows than the footer
  help_row = row;
  console_goto(row, column);
  help_puts(text);
}

}  // namespace

// Only newlines advance the row, and they count even below the screen. On 20 rows, the last four
// lines of page 3 fall on rows 20 to 23 and are dropped. Width is not tracked, so a text must fit
// its row by itself.
void help_puts(const char* text) {
  for (; *text; text++) {
    if (*text == '\n') {
      help_row++;
      console_goto(help_row, 0);
    } else if (help_row < screen_rows) {
      // The cast keeps a character above 0x7F from arriving as a negative number where char is
      // signed.
      console_putc((unsigned char)*text);
    }
  }
}

// Writes one fixed-width cell without a newline, so that a second cell or a note can follow on the
// same row. The row must be a valid index into param_table.
void help_param_entry(int row) {
  const ParamEntry& p = param_table[row];
  char entry[64];
  // Names within their widths make n 5 + 6 + 2 + 10 + 2 = 25, and a three-character value ends the
  // cell at 28, where the second of a pair begins. Longer names are not cut and shift what
  // follows. snprintf returns the untruncated length, so the names must keep n below 64 for the
  // appends below.
  int n = snprintf(entry, sizeof entry, "     %6s  %-10s  ", p.short_name, p.full_name);
  if (p.flags & PARAM_NUM)
    snprintf(entry + n, sizeof entry - n, "%-3d", p.value);
  else
    snprintf(entry + n, sizeof entry - n, "%s", p.value ? "yes" : "no ");
  help_puts(entry);
}

// Kept outside help_footer because the redraw callback takes no arguments and could not be told
// the page otherwise.
static int footer_page;  // the page help_footer waits on

// Rows are worked out from screen_rows at each call, so the footer follows a change of size. On 25
// rows it covers rows 21 to 24, over the right part of the page text, so page lines that low must
// end before its columns.
static void draw_footer() {
  char title[] = "PAGE 0 OF HELP";
  // Index 5 is the "0" in the title; title is a local array, so the literal is copied afresh and
  // may be changed.
  title[5] = (char)('0' + footer_page);
  put_at(screen_rows - 4, 63, title);
  put_at(screen_rows - 3, 63, "^^^^^^^^^^^^^^");
  put_at(screen_rows - 2, 54, "<Press Esc to quit Help>");
  put_at(screen_rows - 1, 44, "<Other keys navigate Help screens>\n");
}

// The page again, after the screen changed size under it.
static void redraw_help() {
  draw_page(footer_page);
  draw_footer();
}

// Returns the next page, 0 to 8, or -1 to leave; -2 stays inside the loop. The page text must
// already be on the screen, since only the footer is drawn here.
int help_footer(int page) {
  // Comes first because both draw_footer and the redraw callback read it.
  footer_page = page;
  draw_footer();
  // Set for the length of the wait only, and cleared before returning so that a later redraw does
  // not bring the help back over the caller's screen.
  console_redraw = redraw_help;
  for (;;) {
    // Must be taken before help_last_key is overwritten below. For "1G" the G sees '1' and is
    // ignored; a second G sees 'G' and goes to page 8.
    int previous = help_last_key;
    int key = next_key();
    help_last_key = key;
    int chosen = chosen_page(page, key, previous);
    // Stores the page on display, not the -1 that is returned, so the next use has a valid page to
    // open.
    if (chosen == -1) help_page = page;
    if (chosen != -2) {
      console_redraw = nullptr;
      return chosen;
    }
  }
}

// Alternates drawing a page and waiting on it, with each chosen page drawn from scratch. The
// result is 1 however the help is left.
int show_help() {
  int page = help_page;
  for (;;) {
    draw_page(page);
    page = help_footer(page);
    if (page < 0) return 1;
  }
}
