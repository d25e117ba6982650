// The calls of the display and the set command as the console's own files
// make them: through the hooks of console_hooks (console.h), which those
// layers fill as the program starts. Only the files of console/ include this.
#pragma once
#include "console/console.h"

static inline void clear_display() { console_hooks.clear_display(); }
static inline void update_screen() { console_hooks.update_screen(); }
static inline void track_cursor() { console_hooks.track_cursor(); }
static inline int resize_screen() { return console_hooks.resize_screen(); }
static inline void wait_for_return() { console_hooks.wait_for_return(); }
