// Modelines: colon commands embedded in the first and last five lines of an
// edited file, run when the file is read while modelines is set. Only the
// set command may run from them.
#include <cstdlib>
#include <cstring>

#include "colon/colon.h"
#include "console/console.h"

int modeline_running;

// Runs every modeline command found in one line: "vi:" or "ex:" anywhere,
// then the text up to the next ":". Each command is followed in the queue by
// a Ctrl-O, a command that does nothing.
static void scan_line(const TextLine* line) {
  for (const char* at = line->text; *at; at++) {
    if (strncmp(at, "vi:", 3) != 0 && strncmp(at, "ex:", 3) != 0) continue;
    char* command = save_string(at + 3);
    if (!command) return;
    if (char* end = strchr(command, ':')) {
      *end = 0;
      queue_input(char_string(15));
      modeline_running = 1;
      run_colon_command(command);
      modeline_running = 0;
    }
    free(command);
  }
}

void scan_modelines() {
  if (!param(P_MODELINES)) return;
  // The commands allowed here (set) never add or remove lines, but the walk
  // re-reads the links after each line all the same.
  TextLine* line = buf_first.line;
  for (int n = 0; n < 5 && line && line != buf_end.line; n++, line = line->next) scan_line(line);
  line = buf_end.line->prev;
  for (int n = 0; n < 5 && line && line != buf_head.line; n++, line = line->prev) scan_line(line);
}
