// The device list of Windows' Ports class over fake records, as the sysfs
// tests use a fake tree: which ports it keeps, their order, what describes
// them, and OpenLink searching it. Also the names a user gives for a port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/com_port_list.h"
#include "board/link_diagnosis.h"
#include "kit/scripted_port.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

ComPortRecord UsbPort(const std::string& name, const std::string& description, const std::string& bus = "FTDIBUS") {
  return ComPortRecord{name, bus, description, "USB Serial Port (" + name + ")", "", std::nullopt};
}

// A list whose records the test changes between two reads, as plugging
// changes the system's; `readable` false makes the read fail.
struct FakeSystem {
  std::vector<ComPortRecord> records;
  bool readable = true;
  int reads = 0;

  ComPortDeviceList List() {
    return ComPortDeviceList([this]() -> std::optional<std::vector<ComPortRecord>> {
      ++reads;
      if (!readable) return std::nullopt;
      return records;
    });
  }
};

struct Listed {
  std::string description;
  std::string port;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& l) { return os << l.port << " '" << l.description << "'"; }

std::vector<Listed> ListAll(DeviceList& list) {
  std::vector<Listed> out;
  unsigned count = 0;
  EXPECT_TRUE(list.CreateList(count));
  for (unsigned i = 0; i < count; ++i) {
    Listed l;
    EXPECT_TRUE(list.Description(i, l.description));
    EXPECT_TRUE(list.PortPath(i, l.port));
    out.push_back(l);
  }
  return out;
}

TEST(ComPortDeviceList, KeepsTheUsbComPortsInNaturalOrder) {
  FakeSystem system;
  system.records = {
      UsbPort("COM12", "Q7215 Demo R0"),
      UsbPort("COM3", "USB Serial Converter", "USB"),
      UsbPort("COM7", ""),  // the bus reports no description
      {"COM1", "ACPI", "", "Communications Port (COM1)", "", std::nullopt},
      {"COM4", "BTHENUM", "", "Standard Serial over Bluetooth link (COM4)", "", std::nullopt},
      {"LPT1", "ACPI", "", "Printer Port (LPT1)", "", std::nullopt},
      {"", "USB", "Q7215 Demo R0", "a port without a name", "", std::nullopt},
      UsbPort("COM10", "Q7215 Demo R0", "usb"),
  };
  ComPortDeviceList list = system.List();
  EXPECT_EQ(ListAll(list), (std::vector<Listed>{{"USB Serial Converter", "COM3"},
                                                {"", "COM7"},
                                                {"Q7215 Demo R0", "COM10"},
                                                {"Q7215 Demo R0", "COM12"}}));
  std::string text;
  EXPECT_FALSE(list.Description(4, text));
  EXPECT_FALSE(list.PortPath(4, text));
  EXPECT_FALSE(list.SerialNumber(4, text));
}

TEST(ComPortDeviceList, ASystemListThatCannotBeReadFailsTheSearch) {
  FakeSystem system;
  system.readable = false;
  ComPortDeviceList list = system.List();
  unsigned count = 7;
  EXPECT_FALSE(list.CreateList(count));

  EventLog log;
  ScriptedPort port{log};
  LoggingPauser pauser{log};
  BoardLink link{port, list, pauser};
  EXPECT_EQ(link.OpenLink(), kClosedHandle);
  EXPECT_EQ(link.lastOpenOutcome(), OpenOutcome::kListFailed);
  EXPECT_TRUE(port.opened.empty());
}

class ComPortOpenLink : public ::testing::Test {
 protected:
  FakeSystem system;
  ComPortDeviceList devices = system.List();
  EventLog log;
  ScriptedPort port{log};
  LoggingPauser pauser{log};
  BoardLink link{port, devices, pauser};
};

// The search runs from the highest index down: of two bridges described
// alike, the one on the higher COM number; a description in other letter
// case, or Windows' own name for the port, is no match.
TEST_F(ComPortOpenLink, TheBridgeIsFoundByItsBusDescription) {
  struct Case {
    const char* name;
    std::vector<ComPortRecord> records;
    std::optional<std::string> opened;
  };
  ComPortRecord namedByWindows = UsbPort("COM9", "USB Serial Converter");
  namedByWindows.friendlyName = "Q7215 Demo R0";
  const Case cases[] = {
      {"two bridges: the higher COM number", {UsbPort("COM10", "Q7215 Demo R0"), UsbPort("COM9", "Q7215 Demo R0")},
       "COM10"},
      {"letter case differs", {UsbPort("COM5", "q7215 demo r0")}, std::nullopt},
      {"only Windows' name matches", {namedByWindows}, std::nullopt},
      {"the board among others", {UsbPort("COM3", "Q7215 Demo R0"), UsbPort("COM4", "Other")}, "COM3"},
      {"nothing plugged in", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system.records = c.records;
    port.opened.clear();
    link.ForgetPort();
    const PortHandle h = link.OpenLink();
    if (c.opened) {
      EXPECT_NE(h, kClosedHandle);
      EXPECT_EQ(port.opened, std::vector<std::string>{*c.opened});
    } else {
      EXPECT_EQ(h, kClosedHandle);
      EXPECT_EQ(link.lastOpenOutcome(), OpenOutcome::kNoBridge);
      EXPECT_TRUE(port.opened.empty());
    }
  }
}

// The bridge driver's latency timer comes with its record; above 1 ms the
// diagnosis says where Windows keeps the setting, never a Linux remedy.
TEST_F(ComPortOpenLink, ASlowLatencyTimerIsExplainedTheWindowsWay) {
  const struct {
    std::optional<int> timer;
    bool hinted;
  } kCases[] = {{16, true}, {1, false}, {std::nullopt, false}};
  for (const auto& c : kCases) {
    ComPortRecord board = UsbPort("COM6", "Q7215 Demo R0");
    board.latencyTimerMs = c.timer;
    system.records = {board};
    link.ForgetPort();
    link.Reconnect();
    ASSERT_TRUE(link.IsPortHandleOpen());
    EXPECT_EQ(link.latencyTimerMs(), c.timer);
    const std::string hint = DiagnoseLink(link, WindowsRemedies()).hint;
    EXPECT_EQ(hint.find("Device Manager") != std::string::npos, c.hinted) << hint;
    EXPECT_EQ(hint.find("COM6, Properties, Port Settings, Advanced, Latency Timer") != std::string::npos, c.hinted)
        << hint;
  }
}

// Each system's remedies name its own things: Windows' never a group, a
// udev rule or a Linux path; Linux's never Device Manager.
TEST(LinkRemedies, EachSystemNamesItsOwnThings) {
  struct Case {
    const char* name;
    const LinkRemedies& remedies;
    std::vector<std::string> foreign;
    std::string latencyPort;
  };
  const Case cases[] = {
      {"Windows", WindowsRemedies(), {"dialout", "udev", "sudo", "/sys", "/dev", "PATH"}, "COM6"},
      {"Linux", LinuxRemedies(), {"Device Manager", "COM"}, "/dev/ttyUSB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string texts[] = {c.remedies.permission, c.remedies.busy, c.remedies.notFound, c.remedies.noBridge,
                                 c.remedies.latency(16, c.latencyPort)};
    for (const std::string& text : texts) {
      EXPECT_FALSE(text.empty());
      for (const std::string& word : c.foreign) EXPECT_EQ(text.find(word), std::string::npos) << word << " in: " << text;
    }
  }
  EXPECT_NE(std::string(WindowsRemedies().noBridge).find("--port COM5"), std::string::npos);
  EXPECT_NE(std::string(WindowsRemedies().busy).find("one program at a time"), std::string::npos);
}

TEST(ComPortDeviceList, SerialNumbersAndLatencyTimersAreListed) {
  FakeSystem system;
  ComPortRecord first = UsbPort("COM4", "Q7215 Demo R0");
  first.serialNumber = "A7X2";
  ComPortRecord second = UsbPort("COM11", "Q7215 Demo R0");
  second.serialNumber = "B9K4";
  second.latencyTimerMs = 16;
  system.records = {second, first};
  ComPortDeviceList list = system.List();
  const std::vector<SerialPortInfo> ports = ListSerialPorts(list);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].path, "COM4");
  EXPECT_EQ(ports[0].serial, "A7X2");
  EXPECT_EQ(ports[0].latencyTimerMs, std::nullopt);
  EXPECT_EQ(ports[1].path, "COM11");
  EXPECT_EQ(ports[1].serial, "B9K4");
  EXPECT_EQ(ports[1].latencyTimerMs, 16);
  EXPECT_EQ(list.LatencyTimerMs("\\\\.\\COM11"), 16) << "any spelling of the port's name";
  EXPECT_EQ(list.LatencyTimerMs("COM5"), std::nullopt);
}

TEST(ComPortNames, NumbersAndDevicePaths) {
  struct Case {
    const char* given;
    std::optional<unsigned> number;
    const char* device;
  };
  const Case cases[] = {
      {"COM5", 5, "\\\\.\\COM5"},
      {"com12", 12, "\\\\.\\COM12"},
      {"\\\\.\\COM12", 12, "\\\\.\\COM12"},
      {"COM256", 256, "\\\\.\\COM256"},
      {"COM0", std::nullopt, "\\\\.\\COM0"},
      {"COM05", std::nullopt, "\\\\.\\COM05"},
      {"COM", std::nullopt, "\\\\.\\COM"},
      {"COM5x", std::nullopt, "\\\\.\\COM5x"},
      {"CNCA0", std::nullopt, "\\\\.\\CNCA0"},  // a virtual port's name
      {"LPT1", std::nullopt, "\\\\.\\LPT1"},
      {"C:\\ports\\board", std::nullopt, "C:\\ports\\board"},
      {".\\sim.port", std::nullopt, ".\\sim.port"},
      {"/dev/ttyUSB0", std::nullopt, "/dev/ttyUSB0"},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComPortNumber(c.given), c.number) << c.given;
    EXPECT_EQ(WindowsDevicePath(c.given), c.device) << c.given;
  }
}

// --port NAME on Windows: a port's name or a path as given; a bare name is
// a file of the current folder only when there is one.
TEST(ComPortNames, APortGivenByTheUser) {
  const std::string here = "motavik-port-name-test.port";
  std::ofstream(here) << "a file of the current folder";
  const struct {
    std::string given;
    std::string path;
  } cases[] = {
      {"COM5", "COM5"},         {"com12", "com12"},       {"\\\\.\\COM12", "\\\\.\\COM12"},
      {"CNCA0", "CNCA0"},       {"C:\\sim.port", "C:\\sim.port"}, {".\\" + here, ".\\" + here},
      {here, ".\\" + here},   {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsPortPathOf(c.given), c.path) << c.given;
  std::filesystem::remove(here);
}

TEST(ComPortNames, SerialNumbersOfUsbInstanceIds) {
  struct Case {
    const char* id;
    const char* serial;
  };
  const Case cases[] = {
      {"USB\\VID_0403&PID_6001\\A9X2K1LT", "A9X2K1LT"},
      {"usb\\VID_0403&PID_6001\\A9X2K1LT", "A9X2K1LT"},
      {"USB\\VID_2341&PID_0043\\6&2C1F3E5&0&2", ""},  // made up by Windows: no serial number
      {"USB\\VID_0403&PID_6010&MI_00\\7&1B2C3D4&0&0000", ""},  // an interface, not the device
      {"FTDIBUS\\VID_0403+PID_6001+A9X2K1LTA\\0000", ""},  // the bridge's own bus: its parent tells
      {"ACPI\\PNP0501\\1", ""},
      {"USB", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SerialOfUsbInstanceId(c.id), c.serial) << c.id;
}

}  // namespace
