// The values of common.h that are not parameters. They are defined here,
// below every part that reads them; the main loop, the display and the file
// commands set them.
#include "common/common.h"

int edit_mode = MODE_COMMAND;

int cursor_row, cursor_col, cursor_vcol;

char* current_file_name;
char* alternate_file_name;
long alternate_line = 1;
char** file_list;
int file_count = 1;
int file_index;
int buffer_changed;
