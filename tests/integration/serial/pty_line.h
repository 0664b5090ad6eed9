// A pseudo-terminal's line as the kernel keeps it, set and read with termios2
// (pty_custom_baud.cpp, kept apart from <termios.h>, whose definitions clash
// with the kernel's). On a pty's master both reach its slave's line.
#pragma once

namespace pty_test {

/// Sets `baud` as input and output speed on `fd` the way serial libraries do
/// on Linux (BOTHER); reads the speed back into `readBack`. False when
/// either ioctl fails.
bool SetCustomBaud(int fd, unsigned baud, unsigned& readBack);

/// The settings of a line that the board's port makes.
struct LineSeen {
  unsigned inputRate = 0;
  unsigned outputRate = 0;
  int dataBits = 0;
  int stopBits = 0;
  bool parity = true;
  bool raw = false;          // no line editing, echo, signals or translation
  bool flowControl = true;   // RTS/CTS or XON/XOFF
  bool receiverOn = false;   // CREAD
  bool modemLinesIgnored = false;  // CLOCAL
};

/// Reads the line of the terminal at `fd` (TCGETS2). False when it fails.
bool ReadLine(int fd, LineSeen& seen);

/// Leaves the line of the terminal at `fd` as another program might have:
/// line editing and echo, CR translated, 7 data bits with parity at 9600
/// baud, RTS/CTS and XON/XOFF flow control. False when it fails.
bool SetForeignLine(int fd);

}  // namespace pty_test
