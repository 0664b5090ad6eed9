#include "board/win32_byte_port.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "board/com_port_list.h"
#include "winport/win32_text.h"

namespace motavik {
namespace {

HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

struct OpenErrorKind {
  DWORD error;
  PortError::Kind kind;
};

// What the system's reasons for a refused open mean to the user. A COM port
// is opened without sharing, so a port held by another program answers
// "access denied", as it would to a user without rights; ports carry no
// rights of their own, so it means busy.
constexpr std::array<OpenErrorKind, 5> kOpenErrors{{
    {ERROR_FILE_NOT_FOUND, PortError::Kind::kNotFound},
    {ERROR_PATH_NOT_FOUND, PortError::Kind::kNotFound},
    {ERROR_INVALID_NAME, PortError::Kind::kNotFound},
    {ERROR_ACCESS_DENIED, PortError::Kind::kBusy},
    {ERROR_SHARING_VIOLATION, PortError::Kind::kBusy},
}};

PortError ErrorOfOpen(DWORD error) {
  for (const OpenErrorKind& e : kOpenErrors) {
    if (e.error != error) continue;
    if (e.kind == PortError::Kind::kBusy) return {e.kind, "in use by another program"};
    return {e.kind, win32::SystemErrorText(error)};
  }
  return {PortError::Kind::kOther, win32::SystemErrorText(error)};
}

// A device that opened but is no serial port: a file, a folder, NUL.
bool IsNotASerialPort(HANDLE h, PortError& error) {
  const DWORD type = ::GetFileType(h);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (type == FILE_TYPE_CHAR && ::GetCommState(h, &dcb)) return false;
  const char* what = type == FILE_TYPE_DISK ? "a file" : type == FILE_TYPE_PIPE ? "a pipe" : "a device";
  error = PortError{PortError::Kind::kNotFound, std::string("not a serial device (it is ") + what + ")"};
  return true;
}

}  // namespace

Win32BytePort::~Win32BytePort() { Close(); }

bool Win32BytePort::Open(const std::string& path, PortError* error) {
  Close();
  const std::wstring device = win32::Wide(WindowsDevicePath(path));
  const HANDLE h = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = ErrorOfOpen(::GetLastError());
    return false;
  }
  if (PortError notAPort; IsNotASerialPort(h, notAPort)) {
    ::CloseHandle(h);
    if (error) *error = notAPort;
    return false;
  }
  handle_ = h;
  return true;
}

bool Win32BytePort::Configure(const PortSettings& settings) {
  settings_ = settings;
  if (!IsOpen()) return false;
  const HANDLE h = AsHandle(handle_);
  bool ok = ::SetupComm(h, static_cast<DWORD>(settings.inputQueue), static_cast<DWORD>(settings.outputQueue)) != 0;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = static_cast<DWORD>(settings.readIntervalMs);
  timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(settings.readPerByteMs);
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(settings.readConstantMs);
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(settings.writePerByteMs);
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(settings.writeConstantMs);
  ok = ::SetCommTimeouts(h, &timeouts) != 0 && ok;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(h, &dcb)) return false;
  dcb.BaudRate = settings.baudRate;
  dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
  dcb.Parity = NOPARITY;
  dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  return ::SetCommState(h, &dcb) != 0 && ok;
}

void Win32BytePort::ClearErrors() {
  if (!IsOpen()) return;
  DWORD errors = 0;
  COMSTAT status{};
  ::ClearCommError(AsHandle(handle_), &errors, &status);
}

bool Win32BytePort::Write(const std::uint8_t* data, std::size_t n) {
  if (!IsOpen()) return false;
  DWORD written = 0;
  if (!::WriteFile(AsHandle(handle_), data, static_cast<DWORD>(n), &written, nullptr)) return false;
  return written == n;  // fewer: the write time-out passed
}

long Win32BytePort::Read(std::uint8_t* buf, std::size_t n) {
  if (!IsOpen()) return -1;
  DWORD got = 0;
  if (!::ReadFile(AsHandle(handle_), buf, static_cast<DWORD>(n), &got, nullptr)) return -1;
  return static_cast<long>(got);
}

bool Win32BytePort::SetReadTimeouts(int perByteMs, int constantMs) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = static_cast<DWORD>(settings_.readIntervalMs);
  timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(perByteMs);
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(constantMs);
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(settings_.writePerByteMs);
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(settings_.writeConstantMs);
  return ::SetCommTimeouts(AsHandle(handle_), &timeouts) != 0;
}

// ReadFile has no time-out of its own for the first byte: it is read alone
// with the bound as its total time-out, then the rest under the port's usual
// time-outs, which are back in force whatever the first read did.
long Win32BytePort::ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) {
  if (!IsOpen()) return -1;
  if (n == 0 || firstByte.count() >= settings_.ReadTimeoutMs(n)) return Read(buf, n);
  if (!SetReadTimeouts(0, static_cast<int>(std::max<std::chrono::milliseconds::rep>(firstByte.count(), 1))))
    return Read(buf, n);
  DWORD got = 0;
  const BOOL firstOk = ::ReadFile(AsHandle(handle_), buf, 1, &got, nullptr);
  SetReadTimeouts(settings_.readPerByteMs, settings_.readConstantMs);
  if (!firstOk) return -1;
  if (got == 0 || n == 1) return static_cast<long>(got);
  const long rest = Read(buf + 1, n - 1);
  return rest < 0 ? -1 : rest + 1;
}

void Win32BytePort::Purge() {
  if (!IsOpen()) return;
  ::PurgeComm(AsHandle(handle_), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
}

std::size_t Win32BytePort::DiscardInput() {
  if (!IsOpen()) return 0;
  DWORD errors = 0;
  COMSTAT status{};
  const std::size_t n = ::ClearCommError(AsHandle(handle_), &errors, &status) != 0 ? status.cbInQue : 0;
  ::PurgeComm(AsHandle(handle_), PURGE_RXABORT | PURGE_RXCLEAR);
  return n;
}

LineTiming Win32BytePort::Timing() const {
  // Start bit, data bits, stop bits, no parity; rounded up so that a pause
  // reckoned from it never starts early. A COM port of the board is its USB
  // bridge, which sends what it was handed with the next 1 ms USB frame.
  const int bits = 1 + settings_.dataBits + settings_.stopBits;
  LineTiming t;
  if (settings_.baudRate > 0)
    t.perByte = std::chrono::nanoseconds(
        static_cast<std::chrono::nanoseconds::rep>(std::ceil(bits * 1e9 / settings_.baudRate)));
  t.handOver = std::chrono::milliseconds(1);
  return t;
}

std::size_t Win32BytePort::QueuedOutput() {
  if (!IsOpen()) return 0;
  DWORD errors = 0;
  COMSTAT status{};
  if (::ClearCommError(AsHandle(handle_), &errors, &status) == 0) return 0;
  return static_cast<std::size_t>(status.cbOutQue);
}

bool Win32BytePort::IsUsable() {
  if (!IsOpen()) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  return ::GetCommState(AsHandle(handle_), &dcb) != 0;
}

void Win32BytePort::Close() {
  if (!IsOpen()) return;
  ::CloseHandle(AsHandle(handle_));
  handle_ = nullptr;
}

bool Win32BytePort::IsOpen() const { return handle_ != nullptr; }

}  // namespace motavik
