// peltix: the editor in a terminal.
#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  pc_reset(pc_machine());
  host = terminal_host();
  dos_exit(peltix_main(argc, argv));
}
