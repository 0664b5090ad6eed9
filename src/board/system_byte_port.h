// The serial port each face opens the board on, for this system: the Win32
// COM port on Windows, the POSIX serial device elsewhere. Both keep the
// BytePort contract; neither needs any library beyond the system's own.
#pragma once

#ifdef _WIN32
#include "board/win32_byte_port.h"
#else
#include "board/posix_byte_port.h"
#endif

namespace motavik {

#ifdef _WIN32
using SystemBytePort = Win32BytePort;
#else
using SystemBytePort = PosixBytePort;
#endif

}  // namespace motavik
