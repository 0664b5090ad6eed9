// Linux's part of the serial port that needs no device: whether a port sits
// on USB, over a small fake /sys/class/tty, and who holds a locked file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "board/serial_line.h"

using namespace motavik;
namespace fs = std::filesystem;

namespace {

// A fresh temporary folder with a fake /dev and /sys/class/tty, removed
// afterwards.
class FakeTree {
 public:
  FakeTree() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("motavik-serial-line-" + std::to_string(rd()));
    fs::create_directories(root_ / "dev" / "serial" / "by-id");
    fs::create_directories(root_ / "sys" / "class" / "tty");
  }
  ~FakeTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path Dev(const std::string& name) const { return root_ / "dev" / name; }
  fs::path ClassTty() const { return root_ / "sys" / "class" / "tty"; }

  // A device node NAME whose device in the tree sits on `bus` (none: a tty
  // without a device, as the virtual consoles are).
  void AddTty(const std::string& name, const std::string& bus) {
    std::ofstream(Dev(name)) << "";
    const fs::path device = root_ / "sys" / "devices" / name;
    fs::create_directories(device);
    fs::create_directories(root_ / "sys" / "bus" / bus);
    const fs::path classDir = ClassTty() / name;
    fs::create_directories(classDir);
    if (bus.empty()) return;
    fs::create_directory_symlink(device, classDir / "device");
    fs::create_directory_symlink(root_ / "sys" / "bus" / bus, device / "subsystem");
  }

 private:
  fs::path root_;
};

struct UsbCase {
  const char* name;
  const char* tty;
  const char* bus;
  bool onUsb;
};

void PrintTo(const UsbCase& c, std::ostream* os) { *os << c.name; }

const UsbCase kUsbCases[] = {
    {"BridgeWithAVendorDriver", "ttyUSB0", "usb-serial", true},
    {"ModemClassBridge", "ttyACM0", "usb", true},
    {"MotherboardPort", "ttyS0", "pnp", false},
    {"PlatformUart", "ttyAMA0", "amba", false},
    {"TtyWithoutADevice", "tty1", "", false},
};

class SerialLineUsb : public ::testing::TestWithParam<UsbCase> {};

TEST_P(SerialLineUsb, TellsAUsbPortByItsDevicesBus) {
  const UsbCase& c = GetParam();
  FakeTree tree;
  tree.AddTty(c.tty, c.bus);
  EXPECT_EQ(serial_line::IsOnUsb(tree.Dev(c.tty).string(), tree.ClassTty()), c.onUsb);
  // A link to the node, as /dev/serial/by-id holds, is followed to it.
  const fs::path link = tree.Dev("serial/by-id/usb-Q7215_Demo_R0-if00-port0");
  fs::create_symlink("../../" + std::string(c.tty), link);
  EXPECT_EQ(serial_line::IsOnUsb(link.string(), tree.ClassTty()), c.onUsb);
}

INSTANTIATE_TEST_SUITE_P(Linux, SerialLineUsb, ::testing::ValuesIn(kUsbCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialLineLinux, AMissingNodeIsNotOnUsb) {
  FakeTree tree;
  EXPECT_FALSE(serial_line::IsOnUsb(tree.Dev("ttyUSB7").string(), tree.ClassTty()));
}

std::string OwnName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(SerialLineLinux, NamesTheHolderOfALockedFile) {
  FakeTree tree;
  const fs::path file = tree.Dev("locked");
  std::ofstream(file) << "";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(serial_line::LockHolder(st.st_dev, st.st_ino), "another program") << "nobody holds it yet";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(serial_line::LockHolder(st.st_dev, st.st_ino),
            OwnName() + " (process " + std::to_string(::getpid()) + ": already open in this process)")
      << "the holder is this very process";
  ::close(fd);
}

}  // namespace
