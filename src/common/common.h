// What every part of the editor reads: the parameters' values, the edit
// mode, where the display last put the cursor, and which file is edited.
// Only plain values live here; each is set by the part named beside it.
#pragma once

// ---- parameters (changed by the set command)
enum { PARAM_BOOL = 1, PARAM_NUM = 2, PARAM_CHANGED = 4 };
struct ParamEntry {
  const char* full_name;
  const char* short_name;
  int value;
  int flags;
};
// Row order is fixed: the help pages address rows by index. ORDER PARAMS
enum ParamIndex {
  P_TABSTOP, P_SCROLL, P_REPORT, P_LINES, P_VBELL, P_SHOWMATCH, P_WRAPSCAN,
  P_ERRORBELLS, P_SHOWMODE, P_BACKUP, P_RETURN, P_LIST, P_IGNORECASE,
  P_AUTOINDENT, P_NUMBER, P_MODELINES, P_TILDEOP, P_TERSE, P_TAGSTACK,
  P_COLOR, P_UTF8, PARAM_COUNT
};
extern ParamEntry param_table[PARAM_COUNT + 1];  // ends with a row of empty names
inline int param(ParamIndex i) { return param_table[i].value; }

constexpr long COUNT_MAX = 2147483647L / 10 - 10;  // a typed count stops growing here

// ---- edit mode (the main loop's)
enum { MODE_COMMAND = 0, MODE_INSERT = 1, MODE_REPLACE = 2 };
extern int edit_mode;

// ---- the cursor on the screen (the display's track_cursor sets them)
extern int cursor_row, cursor_col, cursor_vcol;

// ---- the edited file (the file commands')
extern char* current_file_name;    // null when none
extern char* alternate_file_name;  // null when none
extern long alternate_line;
extern char** file_list;           // the names of the command line
extern int file_count;
extern int file_index;
extern int buffer_changed;         // set by every change to the text
