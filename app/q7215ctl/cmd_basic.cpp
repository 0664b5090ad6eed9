// The basic board commands: list the USB serial devices, read the board's
// identification, read and write board addresses.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "board_session.h"
#include "commands.h"

#include "board/sysfs_device_list.h"

namespace motavik::cli {

namespace {

int UsageError(const char* command, const char* problem) {
  std::fprintf(stderr, "q7215ctl %s: %s (see 'q7215ctl %s --help')\n", command, problem, command);
  return kExitUsage;
}

// ---- list -------------------------------------------------------------------

int RunList(const GlobalOptions&, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("list", "takes no arguments");
  SysfsDeviceList devices;
  unsigned count = 0;
  if (!devices.CreateList(count)) {
    std::fprintf(stderr, "q7215ctl: cannot read the list of serial devices (/sys/class/tty)\n");
    return kExitBoard;
  }
  if (count == 0) std::fprintf(stderr, "q7215ctl: no USB serial devices attached\n");
  for (unsigned i = 0; i < count; ++i) {
    std::string description, path;
    if (!devices.Description(i, description) || !devices.PortPath(i, path)) continue;
    std::printf("%u\t%s\t%s", i, description.c_str(), path.c_str());
    // The bridge's latency timer, where its driver publishes one: above 1 ms
    // it holds every reply that long.
    if (const std::optional<int> ms = devices.LatencyTimerMs(path)) std::printf("\tlatency timer %d ms", *ms);
    std::printf("\n");
  }
  return kExitOk;
}

const Command kList{
    "list", "list the USB serial devices with their descriptions",
    "usage: q7215ctl list\n"
    "\n"
    "Lists the USB serial devices: index, description (the USB product string)\n"
    "and port, tab-separated, and the bridge's latency timer where its driver\n"
    "publishes one (1 ms is best; the udev rule sets it). Without --port the\n"
    "board is the device described \"Q7215 Demo R0\" with the highest index.\n"
    "\n"
    "example:\n"
    "  q7215ctl list\n"
    "  1\tQ7215 Demo R0\t/dev/ttyUSB0\tlatency timer 1 ms",
    RunList};
const Registration kListRegistration{kList};

// ---- id ---------------------------------------------------------------------

int RunId(const GlobalOptions& global, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("id", "takes no arguments");
  BoardSession session;
  if (!session.Open(global)) return kExitBoard;
  std::printf("0x%.4X\n", static_cast<unsigned>(session.link().lastIdRead()));
  return kExitOk;
}

const Command kId{
    "id", "read the board's identification",
    "usage: q7215ctl [--port PATH] id\n"
    "\n"
    "Finds and opens the board as the panel does, reads its identification\n"
    "(address 255) and prints it. Exit status 0 when the board answered\n"
    "0x64C1, 1 when no board answered or another device did. A board whose\n"
    "identification comes right but without the tags and checksum this\n"
    "program checks is noted on standard error: its replies are then taken\n"
    "unchecked.\n"
    "\n"
    "example:\n"
    "  q7215ctl --port /dev/ttyUSB0 id\n"
    "  0x64C1",
    RunId};
const Registration kIdRegistration{kId};

// ---- read -------------------------------------------------------------------

int RunRead(const GlobalOptions& global, const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("read", "needs at least one address");
  std::vector<unsigned> addresses;
  for (const std::string& a : args) {
    unsigned address = 0;
    if (!ParseAddress(a, address)) return UsageError("read", ("not an address 0..255: " + a).c_str());
    addresses.push_back(address);
  }
  BoardSession session;
  if (!session.Open(global)) return kExitBoard;
  for (unsigned address : addresses) {
    const RegisterRead read = session.link().TryReadRegister(address);
    const std::uint32_t value = read.value;
    if (!read.ok()) {
      const char* answer = read.result == TransferResult::kBadReply ? "a damaged answer (it failed the reply check)"
                                                                     : "no complete answer";
      std::fprintf(stderr, "q7215ctl: %s from the board on %s for address %u\n", answer, session.portPath().c_str(),
                   address);
      return kExitBoard;
    }
    std::printf("%u 0x%.4X\n", address, static_cast<unsigned>(value));
  }
  return kExitOk;
}

const Command kRead{
    "read", "read board addresses",
    "usage: q7215ctl [--port PATH] read ADDR...\n"
    "\n"
    "Reads each address (decimal or 0x hexadecimal, 0 to 255) and prints\n"
    "\"ADDR 0xVALUE\" per line. Addresses: 0-29 chip registers (30 is\n"
    "write-only), 32-40 readback words, 41 and 43 status words, 255 the\n"
    "identification. A read that gets no complete answer ends the command with\n"
    "exit status 1.\n"
    "\n"
    "example:\n"
    "  q7215ctl read 0 0x15 41\n"
    "  0 0x004C\n"
    "  21 0x00AA\n"
    "  41 0x0000",
    RunRead};
const Registration kReadRegistration{kRead};

// ---- write ------------------------------------------------------------------

int RunWrite(const GlobalOptions& global, const std::vector<std::string>& args) {
  if (args.size() != 2) return UsageError("write", "needs an address and a value");
  unsigned address = 0;
  std::uint32_t value = 0;
  if (!ParseAddress(args[0], address)) return UsageError("write", ("not an address 0..255: " + args[0]).c_str());
  if (!ParseValue(args[1], value)) return UsageError("write", ("not a 32-bit value: " + args[1]).c_str());
  BoardSession session;
  if (!session.Open(global)) return kExitBoard;
  if (session.link().WriteRegister(address, value) != TransferResult::kOk) {
    std::fprintf(stderr, "q7215ctl: cannot write to %s\n", session.portPath().c_str());
    return kExitBoard;
  }
  return kExitOk;
}

const Command kWrite{
    "write", "write a value to a board address",
    "usage: q7215ctl [--port PATH] write ADDR VALUE\n"
    "\n"
    "Writes VALUE (decimal or 0x hexadecimal, 32 bits) to ADDR (0 to 255).\n"
    "Registers 0-30 hold their data in bits 1 to 9 (1 to 10 for 30); address 42\n"
    "is the command register. Nothing is read back.\n"
    "\n"
    "example:\n"
    "  q7215ctl write 21 0x0AA\n"
    "  q7215ctl write 42 5      # clear the reported status",
    RunWrite};
const Registration kWriteRegistration{kWrite};

}  // namespace

}  // namespace motavik::cli
