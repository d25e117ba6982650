// The terminal host: shows the emulated PC's screen in a POSIX terminal
// through ncursesw and turns the terminal's keys into PC keys. The terminal
// is taken over only when the editor first waits (a key read or a delay),
// so whatever the program writes to standard error before then (the usage
// text, "3 files to edit") stays on the user's screen.
#pragma once
#include "platform/host.h"

// The one terminal host of the process.
Host* terminal_host();
