// The parameter table: every option of the editor, in a fixed row order that
// the help pages rely on (they address rows by index). ORDER PARAMS: keep the
// rows in step with ParamIndex in common.h.
#include "common/common.h"

ParamEntry param_table[PARAM_COUNT + 1] = {
    {"tabstop", "ts", 8, PARAM_NUM},
    {"scroll", "scroll", 12, PARAM_NUM},
    {"report", "report", 5, PARAM_NUM},
    {"lines", "lines", 25, PARAM_NUM},
    {"vbell", "vb", 1, PARAM_BOOL},
    {"showmatch", "sm", 0, PARAM_BOOL},
    {"wrapscan", "ws", 1, PARAM_BOOL},
    {"errorbells", "eb", 0, PARAM_BOOL},
    {"showmode", "mo", 0, PARAM_BOOL},
    {"backup", "bk", 0, PARAM_BOOL},
    {"return", "cr", 1, PARAM_BOOL},
    {"list", "list", 0, PARAM_BOOL},
    {"ignorecase", "ic", 0, PARAM_BOOL},
    {"autoindent", "ai", 0, PARAM_BOOL},
    {"number", "nu", 0, PARAM_BOOL},
    {"modelines", "ml", 0, PARAM_BOOL},
    {"tildeop", "to", 0, PARAM_BOOL},
    {"terse", "terse", 0, PARAM_BOOL},
    {"tagstack", "tg", 0, PARAM_BOOL},
    {"color", "co", -1, PARAM_NUM},
    // The buffer's text is UTF-8 (else each byte is a code page 437
    // character); each read of a file for editing sets it (files.h).
    {"utf8", "u8", 0, PARAM_BOOL},
    {"", "", 0, 0},  // loops over the table stop at the empty full name
};
