// The panel's settings files against paths that are not settings files, and
// its full write against a board that falls silent: Load and File > Recent
// of a FIFO, a folder or a device are refused at once with the reason, the
// image and the chip untouched (a FIFO nobody writes into must not freeze
// the panel); "Update GUI >> IC" says when the board did not answer after
// its write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/engine_rig.h"
#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "panel/panel_notice.h"
#include "files/settings_file.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

/// How long a load may take before the test calls it blocked and frees it.
constexpr auto kBlockedAfter = std::chrono::seconds(10);

/// Runs `load` on this thread. Should it block in opening `fifo` for longer
/// than kBlockedAfter, a writer opens the FIFO, which ends the wait; true
/// when that was needed.
bool BlockedOnFifo(const std::string& fifo, const std::function<void()>& load) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool freed = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (changed.wait_for(lock, kBlockedAfter, [&] { return done; })) return;
    // A reader blocked in open() has the FIFO open for reading: a writer's
    // open succeeds at once, and its close ends the reader's read.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    freed = true;
  });
  load();
  {
    const std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
  watchdog.join();
  return freed;
}

enum class Kind { kFifo, kFolder, kDevice, kRegular };
enum class Way { kLoadButton, kRecent };

struct FileCase {
  const char* name;
  Kind kind;
  Way way;
  /// What the message box and the notice's reason say; empty: it loads.
  std::string refusal;
};

class PanelFiles : public PanelEngineTest {
 protected:
  void SetUp() override {
    char dirTemplate[] = "/tmp/panel_files_XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    dir = dirTemplate;
    engine.setNoticeListener([this](const PanelNotice& n) { notices.push_back(n); });
    Settle();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  /// A path of the kind asked for; a regular file holds a whole settings
  /// file with Reg21 = 0x0CC.
  std::string Make(Kind kind) {
    switch (kind) {
      case Kind::kFifo: {
        const std::string path = dir + "/settings.rst";
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
      }
      case Kind::kFolder: {
        const std::string path = dir + "/folder.rst";
        std::filesystem::create_directory(path);
        return path;
      }
      case Kind::kDevice:
        return "/dev/null";
      case Kind::kRegular: {
        SettingsValues v{config(), 10, 4};
        v.config[21] = 0x0CC;
        const std::string path = dir + "/regular.rst";
        std::ofstream(path, std::ios::binary) << FormatSettingsFile(v);
        return path;
      }
    }
    return {};
  }

  void Load(Way way, const std::string& path) {
    if (way == Way::kLoadButton) {
      surface.QueueOpenFileName(path);
      engine.OnClick(control::kLoadButton);
    } else {
      engine.LoadSettingsFrom(path);
    }
  }

  std::string dir;
  std::vector<PanelNotice> notices;
};

TEST_F(PanelFiles, LoadAndRecentTakeRegularFilesOnlyAndNeverWaitOnAPipe) {
  const FileCase cases[] = {
      {"Load of a FIFO", Kind::kFifo, Way::kLoadButton, "it is a pipe, not a regular file"},
      {"Recent of a FIFO", Kind::kFifo, Way::kRecent, "it is a pipe, not a regular file"},
      {"Load of a folder", Kind::kFolder, Way::kLoadButton, "it is a folder, not a regular file"},
      {"Recent of a folder", Kind::kFolder, Way::kRecent, "it is a folder, not a regular file"},
      {"Load of a device", Kind::kDevice, Way::kLoadButton, "it is a device, not a regular file"},
      {"Recent of a device", Kind::kDevice, Way::kRecent, "it is a device, not a regular file"},
      {"Load of a settings file", Kind::kRegular, Way::kLoadButton, ""},
      {"Recent of a settings file", Kind::kRegular, Way::kRecent, ""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directory(dir);
    const std::string path = Make(c.kind);
    const std::vector<std::uint32_t> chipBefore = ChipRegisters(board);
    const Config imageBefore = config();
    Forget();
    surface.ClearMessages();
    notices.clear();

    EXPECT_FALSE(BlockedOnFifo(path, [&] { Load(c.way, path); })) << "the load waited on the pipe";

    ASSERT_FALSE(notices.empty());
    if (c.refusal.empty()) {
      EXPECT_EQ(notices.back().kind, NoticeKind::kLoaded);
      EXPECT_EQ(board.Register(21), 0x0CCu) << "a regular file loads and is sent";
      continue;
    }
    EXPECT_EQ(notices.back().kind, NoticeKind::kLoadFailed);
    EXPECT_NE(notices.back().reason.find("cannot load " + path + ": " + c.refusal), std::string::npos)
        << notices.back().reason;
    ASSERT_EQ(surface.Messages().size(), 1u);
    EXPECT_NE(surface.Messages()[0].text.find(c.refusal), std::string::npos) << surface.Messages()[0].text;
    EXPECT_NE(surface.Messages()[0].text.find("Nothing was changed."), std::string::npos);
    EXPECT_EQ(config(), imageBefore);
    EXPECT_EQ(ChipRegisters(board), chipBefore);
    EXPECT_TRUE(FramesOf(events).empty()) << "nothing is sent for a refused file";
  }
}

TEST_F(PanelFiles, AFullWriteToABoardThatFellSilentSaysSo) {
  // The board takes the writes (they get no answer anyway) but answers
  // nothing: the status reads after command 2 come back empty.
  sim::FaultSettings silent;
  silent.silent = true;
  board.SetFaults(silent);
  Forget();
  engine.OnClick(control::kUpdateGuiToIcButton);
  const std::vector<std::uint32_t> commands = CommandsOf(events);
  EXPECT_NE(std::find(commands.begin(), commands.end(), 2u), commands.end()) << "the full write went out";
  ASSERT_EQ(surface.Messages().size(), 1u);
  EXPECT_NE(surface.Messages()[0].text.find("The board fell silent during \"Update GUI >> IC\""), std::string::npos)
      << surface.Messages()[0].text;

  // A board that answers: the full write says nothing.
  board.SetFaults({});
  engine.PollingCycle();
  Forget();
  engine.OnClick(control::kUpdateGuiToIcButton);
  EXPECT_TRUE(surface.Messages().empty()) << surface.Messages()[0].text;
}

}  // namespace
