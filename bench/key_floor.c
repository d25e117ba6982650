/* key_floor [FILE]: the least a full-screen program does for a key: wait
 * for input, read it, write a cursor move. Beside the editors in
 * bench/keys_pty.sh it shows how much of a key's cost is the system's
 * waking a process and passing bytes through the terminal. Ignores its
 * argument; ends at the end of input or when killed. */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios mode;
  if (tcgetattr(0, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(0, TCSANOW, &mode);
  }
  char bytes[64];
  for (;;) {
    struct pollfd in = {0, POLLIN, 0};
    if (poll(&in, 1, -1) < 0) continue;
    if (read(0, bytes, sizeof bytes) <= 0) return 0;
    if (write(1, "\033[2d", 4) < 0) return 1;
  }
}
