// The line of a pseudo-terminal through termios2 (see pty_line.h).
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "integration/serial/pty_line.h"

namespace pty_test {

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

bool ReadLine(int fd, LineSeen& seen) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  seen.inputRate = tio.c_ispeed;
  seen.outputRate = tio.c_ospeed;
  switch (tio.c_cflag & CSIZE) {
    case CS5: seen.dataBits = 5; break;
    case CS6: seen.dataBits = 6; break;
    case CS7: seen.dataBits = 7; break;
    default: seen.dataBits = 8; break;
  }
  seen.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
  seen.parity = (tio.c_cflag & PARENB) != 0;
  seen.raw = (tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) == 0 && (tio.c_oflag & OPOST) == 0 &&
             (tio.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL)) == 0;
  seen.flowControl = (tio.c_cflag & CRTSCTS) != 0 || (tio.c_iflag & (IXON | IXOFF | IXANY)) != 0;
  seen.receiverOn = (tio.c_cflag & CREAD) != 0;
  seen.modemLinesIgnored = (tio.c_cflag & CLOCAL) != 0;
  return true;
}

bool SetForeignLine(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  tio.c_iflag |= ICRNL | IXON | IXOFF;
  tio.c_oflag |= OPOST;
  tio.c_cflag &= ~(CBAUD | CSIZE | CSTOPB | CLOCAL);
  tio.c_cflag |= B9600 | CS7 | PARENB | CRTSCTS;
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace pty_test
