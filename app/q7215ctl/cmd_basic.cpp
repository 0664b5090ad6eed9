// The basic board commands: list the USB serial devices, read the board's
// identification, read and write board addresses.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_args.h"
#include "commands.h"
#include "output.h"
#include "platform_texts.h"

#include "board/system_devices.h"

namespace motavik::cli {

// ---- list -------------------------------------------------------------------

namespace {

// One row of the list, filled in before any output starts. A latencyTimerMs without a value leaves
// out the last column of the text form and becomes null in JSON.
struct ListedDevice {
  // The position in the system's device list, not in the printed rows: when device 1 of 0, 1 and 2
  // is skipped, the rows keep the numbers 0 and 2.
  unsigned index;
  std::string description;
  std::string path;
  std::optional<int> latencyTimerMs;
};

int RunList(bool json) {
  const std::unique_ptr<DeviceList> list = MakeSystemDeviceList();
  DeviceList& devices = *list;
  unsigned count = 0;
  if (!devices.CreateList(count)) {
    Say({Said::kNoBoard, "", "cannot read the list of serial devices (" + std::string(SystemDeviceListSource()) + ")",
         {}, 0});
    return kExitBoard;
  }
  std::vector<ListedDevice> listed;
  for (unsigned i = 0; i < count; ++i) {
    ListedDevice d{i, {}, {}, std::nullopt};
    if (!devices.Description(i, d.description) || !devices.PortPath(i, d.path)) continue;
    // The bridge's latency timer, where its driver publishes one: above 1 ms
    // it holds every reply that long.
    d.latencyTimerMs = devices.LatencyTimerMs(d.path);
    listed.push_back(std::move(d));
  }
  if (json) {
    Json all = Json::array();
    for (const ListedDevice& d : listed) {
      all.push_back({{"index", d.index},
                     {"description", d.description},
                     {"port", d.path},
                     {"latency_timer_ms", d.latencyTimerMs ? Json(*d.latencyTimerMs) : Json()}});
    }
    PrintJson(all);
    return kExitOk;
  }
  if (listed.empty()) Say({Said::kNote, "", "no USB serial devices attached", {}, 0});
  for (const ListedDevice& d : listed) {
    std::printf("%u\t%s\t%s", d.index, d.description.c_str(), d.path.c_str());
    if (d.latencyTimerMs) std::printf("\tlatency timer %d ms", *d.latencyTimerMs);
    std::printf("\n");
  }
  return kExitOk;
}

}  // namespace

CommandEntry AddList(CLI::App& parent, const GlobalOptions&) {
  CLI::App* app = AddCommandApp(
      parent, "list", "list the USB serial devices with their descriptions",
      "Lists the USB serial devices: index, description (the USB product string)\n"
      "and port, tab-separated, and the bridge's latency timer where its driver\n"
      "publishes one (1 ms is best; " Q7215CTL_LATENCY_TIMER_SETTING "). Without --port the\n"
      "board is the device described \"Q7215 Demo R0\" with the highest index.\n"
      "With --json: an array of {index, description, port, latency_timer_ms}\n"
      "(null where the driver publishes no timer).\n"
      "\n"
      "example:\n"
      "  q7215ctl list\n"
      "  1\tQ7215 Demo R0\t" Q7215CTL_EXAMPLE_PORT "\tlatency timer 1 ms\n");
  auto json = std::make_shared<bool>(false);
  AddJsonFlag(*app, *json, "the devices");
  return {app, [json] { return RunList(*json); }};
}

// ---- id ---------------------------------------------------------------------

CommandEntry AddId(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "id", "read the board's identification",
      "Finds and opens the board as the panel does, reads its identification\n"
      "(address 255) and prints it. Exit status 0 when the board answered\n"
      "0x64C1, 1 when no board answered or another device did. Every reply is\n"
      "checked (tags, checksum, and the command and address it answers); a\n"
      "board whose replies do not pass is not accepted. With --json: {port,\n"
      "id, id_hex, replies_checked} (replies_checked: always true).\n"
      "\n"
      "example:\n"
      "  q7215ctl --port " Q7215CTL_EXAMPLE_PORT " id\n"
      "  0x64C1\n");
  auto json = std::make_shared<bool>(false);
  AddJsonFlag(*app, *json, "the port and identification");
  return {app, [json, &global] {
            CommandBoard board("id");
            if (!board.Open(global)) return kExitBoard;
            BoardSession& session = board.session;
            const auto id = static_cast<unsigned>(session.link().lastIdRead());
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%.4X", id);
            if (*json) {
              PrintJson({{"port", session.portPath()},
                         {"id", id},
                         {"id_hex", hex},
                         {"replies_checked", true}});
            } else {
              std::printf("%s\n", hex);
            }
            return kExitOk;
          }};
}

// ---- read -------------------------------------------------------------------

namespace {

int RunRead(const GlobalOptions& global, const std::vector<std::string>& args, bool json) {
  std::vector<unsigned> addresses;
  for (const std::string& a : args) {
    unsigned address = 0;
    if (!ParseAddress(a, address)) return UsageError("read", "not an address 0..255: " + a);
    addresses.push_back(address);
  }
  CommandBoard board("read");
  if (!board.Open(global)) return kExitBoard;
  BoardSession& session = board.session;
  Json reads = Json::array();
  for (unsigned address : addresses) {
    const RegisterRead read = session.link().TryReadRegister(address);
    if (!read.ok()) {
      const char* answer = read.result == TransferResult::kBadReply ? "a damaged answer (it failed the reply check)"
                                                                     : "no complete answer";
      Say({Said::kLink, "",
           std::string(answer) + " from the board on " + session.portPath() + " for address " + std::to_string(address),
           {}, 0});
      return kExitBoard;
    }
    if (json)
      reads.push_back({{"address", address}, {"value", static_cast<std::uint32_t>(read.value)}});
    else
      std::printf("%u 0x%.4X\n", address, static_cast<unsigned>(read.value));
  }
  // Printed once every address answered: a script gets all or nothing.
  if (json) PrintJson({{"port", session.portPath()}, {"reads", reads}});
  return kExitOk;
}

}  // namespace

CommandEntry AddRead(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "read", "read board addresses",
      "Reads each address (decimal or 0x hexadecimal, 0 to 255) and prints\n"
      "\"ADDR 0xVALUE\" per line. Addresses: 0-29 chip registers (30 is\n"
      "write-only), 32-40 readback words, 41 and 43 status words, 255 the\n"
      "identification. A read that gets no complete answer ends the command with\n"
      "exit status 1. With --json: {port, reads: [{address, value}]}, printed\n"
      "once every address answered.\n"
      "\n"
      "example:\n"
      "  q7215ctl read 0 0x15 41\n"
      "  0 0x004C\n"
      "  21 0x00AA\n"
      "  41 0x0000\n");
  auto args = std::make_shared<std::vector<std::string>>();
  auto json = std::make_shared<bool>(false);
  app->add_option("ADDR", *args, "board address, 0..255")->required()->type_name("");
  AddJsonFlag(*app, *json, "the values read");
  return {app, [args, json, &global] { return RunRead(global, *args, *json); }};
}

// ---- write ------------------------------------------------------------------

CommandEntry AddWrite(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "write", "write a value to a board address",
      "Writes VALUE (decimal or 0x hexadecimal, 32 bits) to ADDR (0 to 255).\n"
      "Registers 0-30 hold their data in bits 1 to 9 (1 to 10 for 30); address 42\n"
      "is the command register. Nothing is read back: the board gives no answer\n"
      "to a write, so exit status 0 says the frame went out, not that the chip\n"
      "took it ('q7215ctl read ADDR' tells). With --json: {port, address, value,\n"
      "read_back: false}.\n"
      "\n"
      "example:\n"
      "  q7215ctl write 21 0x0AA\n"
      "  q7215ctl write 42 5      # clear the reported status\n");
  auto address = std::make_shared<std::string>();
  auto value = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  app->add_option("ADDR", *address, "board address, 0..255")->required()->type_name("");
  app->add_option("VALUE", *value, "32-bit value, decimal or 0x hexadecimal")->required()->type_name("");
  AddJsonFlag(*app, *json, "what was sent");
  return {app, [address, value, json, &global] {
            unsigned a = 0;
            std::uint32_t v = 0;
            if (!ParseAddress(*address, a)) return UsageError("write", "not an address 0..255: " + *address);
            if (!ParseValue(*value, v)) return UsageError("write", "not a 32-bit value: " + *value);
            CommandBoard board("write");
            if (!board.Open(global)) return kExitBoard;
            BoardSession& session = board.session;
            if (session.link().WriteRegister(a, v) != TransferResult::kOk) {
              Say({Said::kLink, "", "cannot write to " + session.portPath(), {}, 0});
              return kExitBoard;
            }
            if (*json) PrintJson({{"port", session.portPath()}, {"address", a}, {"value", v}, {"read_back", false}});
            return kExitOk;
          }};
}

}  // namespace motavik::cli
