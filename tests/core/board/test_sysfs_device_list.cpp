// The sysfs device list over a small fake /sys tree laid out like the
// kernel's (class links into /sys/devices, relative `device` links), and
// OpenLink searching it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/chosen_port_device_list.h"
#include "board/link_diagnosis.h"
#include "board/sysfs_device_list.h"
#include "kit/scripted_port.h"

using namespace motavik;
using namespace motavik::testing;
namespace fs = std::filesystem;

namespace {

// Builds throwaway directory trees that imitate sysfs and runs the device list, and BoardLink on
// top of it, against them. The helpers that add devices write attribute files and the class link;
// a SysfsDeviceList given the same root then reads them, either directly through ListAll or inside
// a search by the link. ScriptedPort stands in for the serial port and records each path opened,
// so the tests judge a search by that record. The fixture's list is made while the tree is still
// empty, so its tests rely on each search reading the tree afresh.
void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A fake sysfs root in a fresh temporary folder, removed afterwards.
class FakeSysfs {
 public:
  FakeSysfs() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("motavik-sysfs-" + std::to_string(rd()));
    // Made up front because creating a symlink does not create its parent folders, and so that a
    // tree without devices still has a class folder to list.
    fs::create_directories(root_ / "class" / "tty");
  }
  ~FakeSysfs() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

  // A USB serial converter: devices/.../usb1/<port>/<port>:1.0/<tty>/tty/<tty>,
  // whose `device` link points back at the converter's port directory.
  void AddUsbSerial(const std::string& tty, const std::string& usbPort, const std::string& product) {
    const fs::path usbDevice = root_ / "devices/pci0000:00/0000:00:14.0/usb1" / usbPort;
    WriteFile(usbDevice / "idVendor", "0403\n");
    // An empty product leaves the file out altogether instead of writing a blank one; the list
    // then gives an empty description.
    if (!product.empty()) WriteFile(usbDevice / "product", product + "\n");
    const fs::path iface = usbDevice / (usbPort + ":1.0");
    WriteFile(iface / "bInterfaceNumber", "00\n");
    const fs::path classDev = iface / tty / "tty" / tty;
    fs::create_directories(classDev);
    // A relative link resolves from the folder that holds it. From <iface>/ttyUSB0/tty/ttyUSB0,
    // three steps up reach <iface>, and adding the name gives <iface>/ttyUSB0, the port directory.
    fs::create_directory_symlink("../../../" + tty, classDev / "device");
    Link(tty, classDev);
  }

  // The USB device's serial number.
  void SetSerial(const std::string& usbPort, const std::string& serial) {
    WriteFile(root_ / "devices/pci0000:00/0000:00:14.0/usb1" / usbPort / "serial", serial + "\n");
  }

  // The latency timer the bridge's driver publishes beside its port.
  void SetLatencyTimer(const std::string& tty, const std::string& usbPort, int ms) {
    // This is the directory the `device` link of AddUsbSerial resolves to, so the timer can be
    // reached from the class entry.
    WriteFile(root_ / "devices/pci0000:00/0000:00:14.0/usb1" / usbPort / (usbPort + ":1.0") / tty / "latency_timer",
              std::to_string(ms) + "\n");
  }

  // A CDC ACM device: the tty's `device` link points at the interface itself.
  void AddAcm(const std::string& tty, const std::string& usbPort, const std::string& product) {
    const fs::path usbDevice = root_ / "devices/pci0000:00/0000:00:14.0/usb2" / usbPort;
    WriteFile(usbDevice / "idVendor", "1d50\n");
    WriteFile(usbDevice / "product", product + "\n");
    const fs::path iface = usbDevice / (usbPort + ":1.0");
    WriteFile(iface / "bInterfaceNumber", "00\n");
    const fs::path classDev = iface / "tty" / tty;
    fs::create_directories(classDev);
    // There is no port directory here, so three steps up from <iface>/tty/ttyACM0 reach the USB
    // device, and "2-1:1.0" leads back down to the interface. A search for the product therefore
    // starts one level higher than for a USB serial port.
    fs::create_directory_symlink("../../../" + usbPort + ":1.0", classDev / "device");
    Link(tty, classDev);
  }

  // A built-in UART and a virtual console: not USB.
  void AddOthers() {
    const fs::path uart = root_ / "devices/platform/serial8250";
    const fs::path classDev = uart / "tty" / "ttyS0";
    fs::create_directories(classDev);
    fs::create_directory_symlink("../../../serial8250", classDev / "device");
    Link("ttyS0", classDev);
    // Unlike ttyS0, this entry gets no `device` link at all, so the list meets both ways of not
    // being USB.
    const fs::path console = root_ / "devices/virtual/tty/tty0";
    fs::create_directories(console);
    Link("tty0", console);
  }

  // The kernel removes both the class link and the device directories.
  void Unplug(const std::string& tty, const std::string& usbPort) {
    // Removes the symlink itself, not what it points to, so the device directories need their own
    // removal. Only devices under usb1 are covered, not those of AddAcm.
    fs::remove(root_ / "class" / "tty" / tty);
    fs::remove_all(root_ / "devices/pci0000:00/0000:00:14.0/usb1" / usbPort);
  }

 private:
  void Link(const std::string& tty, const fs::path& target) {
    // The path is worked out from class/tty, the folder holding the link, giving ../../devices/...
    // as the link text. The target must already exist as a directory, so callers create it first.
    fs::create_directory_symlink(fs::relative(target, root_ / "class" / "tty"), root_ / "class" / "tty" / tty);
  }
  fs::path root_;
};

struct Listed {
  std::string description;
  std::string path;
  bool operator==(const Listed&) const = default;
};

// Lets GoogleTest print readable entries when two lists differ.
std::ostream& operator<<(std::ostream& os, const Listed& l) { return os << l.description << " @ " << l.path; }

std::vector<Listed> ListAll(DeviceList& list) {
  std::vector<Listed> out;
  unsigned count = 0;
  // A failed listing returns the same empty vector as a tree without ports, so the test for a
  // missing tree calls CreateList itself.
  if (!list.CreateList(count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    Listed l;
    EXPECT_TRUE(list.Description(i, l.description));
    EXPECT_TRUE(list.PortPath(i, l.path));
    out.push_back(l);
  }
  return out;
}

TEST(SysfsDeviceList, ListsUsbSerialPortsInNaturalOrder) {
  FakeSysfs sys;
  sys.AddUsbSerial("ttyUSB10", "1-3", "Q7215 Demo R0");
  sys.AddUsbSerial("ttyUSB2", "1-2", "USB Serial Converter");
  sys.AddUsbSerial("ttyUSB0", "1-1", "");  // no product string
  sys.AddAcm("ttyACM0", "2-1", "Q7215 Demo R0");
  sys.AddOthers();

  SysfsDeviceList list(sys.root());
  // ttyUSB10 was added first yet comes last: its number 10 is compared with 2 as a whole, where
  // plain text order would put "10" before "2". The UART and the console are left out.
  EXPECT_EQ(ListAll(list), (std::vector<Listed>{{"Q7215 Demo R0", "/dev/ttyACM0"},
                                                {"", "/dev/ttyUSB0"},
                                                {"USB Serial Converter", "/dev/ttyUSB2"},
                                                {"Q7215 Demo R0", "/dev/ttyUSB10"}}));
  std::string text;
  // Four ports have indexes 0 to 3, so 4 is the first index out of range.
  EXPECT_FALSE(list.Description(4, text));
  EXPECT_FALSE(list.PortPath(4, text));
}

TEST(SysfsDeviceList, MissingTreeCannotBeListed) {
  unsigned count = 7;
  SysfsDeviceList list("/nonexistent/motavik-sysfs");
  EXPECT_FALSE(list.CreateList(count));
}

TEST(SysfsDeviceList, NaturalOrder) {
  const std::vector<std::string> sorted = {"ttyACM0", "ttyUSB", "ttyUSB1", "ttyUSB02", "ttyUSB2a", "ttyUSB10", "ttyUSB10b"};
  // Each pair is tried both ways round and each name against itself, which must give false, as
  // sorting requires. "ttyUSB02" counts as number 2, so it falls after "ttyUSB1" and before
  // "ttyUSB10".
  for (std::size_t i = 0; i < sorted.size(); ++i)
    for (std::size_t j = 0; j < sorted.size(); ++j)
      EXPECT_EQ(NaturalLess(sorted[i], sorted[j]), i < j) << sorted[i] << " vs " << sorted[j];
}

// Members are constructed in the order declared, and the later ones are built from the earlier:
// the port and pauser from the log, the list from the tree, the link from all three. Keep `link`
// last.
class SysfsOpenLink : public ::testing::Test {
 protected:
  FakeSysfs sys;
  EventLog log;
  ScriptedPort port{log};
  SysfsDeviceList devices{sys.root()};
  LoggingPauser pauser{log};
  BoardLink link{port, devices, pauser};
};

TEST_F(SysfsOpenLink, TwoBridgesTheLaterInOrderWins) {
  sys.AddUsbSerial("ttyUSB2", "1-2", "Q7215 Demo R0");
  sys.AddUsbSerial("ttyUSB10", "1-3", "Q7215 Demo R0");
  // Last in order, but its product differs in letter case, so it does not count as a bridge and
  // ttyUSB10 wins over ttyUSB2.
  sys.AddUsbSerial("ttyUSB11", "1-4", "q7215 demo r0");
  EXPECT_NE(link.OpenLink(), kClosedHandle);
  EXPECT_EQ(port.opened, std::vector<std::string>{"/dev/ttyUSB10"});
}

TEST_F(SysfsOpenLink, UnplugThenReplugOnAnotherPort) {
  sys.AddUsbSerial("ttyUSB0", "1-1", "Q7215 Demo R0");
  const PortHandle first = link.OpenLink();
  ASSERT_NE(first, kClosedHandle);

  // The scripted port and the fake tree know nothing of each other, so a pulled cable has to be
  // played on both.
  port.plugged = false;
  sys.Unplug("ttyUSB0", "1-1");
  EXPECT_EQ(link.OpenLink(), kClosedHandle);
  EXPECT_EQ(link.lastOpenOutcome(), OpenOutcome::kNoBridge);

  port.plugged = true;
  sys.AddUsbSerial("ttyUSB1", "1-2", "Q7215 Demo R0");
  const PortHandle second = link.OpenLink();
  EXPECT_NE(second, kClosedHandle);
  // A new handle value keeps the one from before the unplug from passing for the current
  // connection.
  EXPECT_NE(second, first);
  EXPECT_EQ(port.opened.back(), "/dev/ttyUSB1");
}

// The bridge's latency timer, read beside the port that was opened, and the
// word the diagnosis gives about it.
TEST_F(SysfsOpenLink, TheLatencyTimerIsReadAndASlowOneIsExplained) {
  const struct {
    int published;  // -1: the driver publishes none
    std::optional<int> read;
    bool hinted;
  } kCases[] = {{16, 16, true}, {1, 1, false}, {-1, std::nullopt, false}};
  for (const auto& c : kCases) {
    // A fresh tree for each case, so the last one cannot find a latency_timer file left by the
    // cases before it.
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", "1-1", "Q7215 Demo R0");
    if (c.published >= 0) tree.SetLatencyTimer("ttyUSB0", "1-1", c.published);
    SysfsDeviceList list{tree.root()};
    BoardLink l{port, list, pauser};
    l.Reconnect();
    ASSERT_TRUE(l.IsPortHandleOpen());
    EXPECT_EQ(l.latencyTimerMs(), c.read) << c.published;
    const LinkDiagnosis d = DiagnoseLink(l);
    EXPECT_EQ(d.hint.find("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer") != std::string::npos, c.hinted)
        << d.hint;
  }
}

// Two boards with the same product string, told apart by serial number; the
// user picks one, and the link drops the port it had and opens the chosen one.
TEST_F(SysfsOpenLink, TwoBoardsAreListedWithSerialsAndTheChosenOneIsOpened) {
  sys.AddUsbSerial("ttyUSB0", "1-1", "Q7215 Demo R0");
  sys.AddUsbSerial("ttyUSB1", "1-2", "Q7215 Demo R0");
  sys.SetSerial("1-1", "A7X2");
  sys.SetSerial("1-2", "B9K4");
  sys.SetLatencyTimer("ttyUSB1", "1-2", 16);
  SysfsDeviceList lister{sys.root()};
  const std::vector<SerialPortInfo> ports = ListSerialPorts(lister);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].path, "/dev/ttyUSB0");
  EXPECT_EQ(ports[0].serial, "A7X2");
  EXPECT_EQ(ports[0].latencyTimerMs, std::nullopt);
  EXPECT_EQ(ports[1].serial, "B9K4");
  EXPECT_EQ(ports[1].latencyTimerMs, 16);

  // The wrapper owns a second list over the same root, separate from `lister`.
  ChosenPortDeviceList chosen{std::make_unique<SysfsDeviceList>(sys.root())};
  BoardLink l{port, chosen, pauser};
  l.Reconnect();
  EXPECT_EQ(port.opened.back(), "/dev/ttyUSB1") << "automatic: the last bridge in order";

  chosen.Choose("/dev/ttyUSB0");
  // ForgetPort closes the port without opening another, as the next check shows; Reconnect then
  // searches with the choice in force.
  l.ForgetPort();
  EXPECT_FALSE(l.IsPortHandleOpen());
  l.Reconnect();
  EXPECT_TRUE(l.IsPortHandleOpen());
  EXPECT_EQ(port.opened.back(), "/dev/ttyUSB0");

  // Passing nullopt withdraws the choice, and the search goes back to the last bridge in order.
  chosen.Choose(std::nullopt);
  l.ForgetPort();
  l.Reconnect();
  EXPECT_EQ(port.opened.back(), "/dev/ttyUSB1");
}

}  // namespace
