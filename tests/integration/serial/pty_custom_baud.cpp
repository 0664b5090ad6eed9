// Sets a non-standard line speed the way serial libraries do on Linux
// (termios2 with BOTHER). Kept apart from <termios.h>, whose definitions
// clash with the kernel's.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace pty_test {

/// Sets `baud` as input and output speed on `fd`; reads the speed back into
/// `readBack`. False when either ioctl fails.
bool SetCustomBaud(int fd, unsigned baud, unsigned& readBack) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~CBAUD;
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  if (ioctl(fd, TCSETS2, &tio) != 0) return false;
  struct termios2 back {};
  if (ioctl(fd, TCGETS2, &back) != 0) return false;
  readBack = back.c_ospeed;
  return true;
}

}  // namespace pty_test
