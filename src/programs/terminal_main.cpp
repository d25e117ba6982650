// peltix: the editor in a terminal.
#include "control/control.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  host = terminal_host();  // first: the display takes the window's size
  pc_reset(pc_machine());
  dos_exit(peltix_main(argc, argv));
}
