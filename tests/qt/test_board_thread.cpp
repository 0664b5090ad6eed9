// The windows in front of the engine on its board thread, as the panel
// program runs them, on the in-process simulated board: while a sequence
// holds the board, the window stays live, the buttons that would start
// another sequence wait, the status bar names the sequence, and closing the
// panel waits for it, saying so. A port that holds the board thread in the
// middle of a sequence until the test lets it go stands in for a slow line.
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "board/board_link.h"
#include "kit/forwarding_port.h"
#include "kit/sim_rig.h"
#include "own_settings.h"
#include "panel/controls.h"
#include "panel/panel_host.h"
#include "panel/run_hold_port.h"
#include "qt/main_window.h"
#include "qt/panel_session.h"

using namespace motavik;

namespace {

/// Holds the next frame written (on the board thread) until released.
class HoldingPort final : public ForwardingPort {
 public:
  using ForwardingPort::ForwardingPort;
  bool Write(const std::uint8_t* data, std::size_t n) override {
    {
      std::unique_lock lock(mutex_);
      if (armed_) {
        armed_ = false;
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
      }
    }
    return ForwardingPort::Write(data, n);
  }
  void HoldNextFrame() {
    const std::lock_guard lock(mutex_);
    armed_ = true;
  }
  bool holding() {
    const std::lock_guard lock(mutex_);
    return holding_;
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    holding_ = false;
    armed_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool holding_ = false;
};

struct Rig : testing::LoopbackBoard {
  Rig() : LoopbackBoard(testing::Traffic::kUnlogged) {
    panel = std::make_unique<qt::PanelSession>(link, Threading::kBoardThread, &hold);
    panel->window().show();
    panel->start();
  }
  ~Rig() {
    holding.Release();
    panel.reset();
  }
  qt::MainWindow& window() { return panel->window(); }
  QPushButton* button(ControlId id) { return panel->surface().controlAs<QPushButton>(id); }

  HoldingPort holding{port};
  RunHoldPort hold{holding};
  BoardLink link{hold, devices, recorder};
  std::unique_ptr<qt::PanelSession> panel;
};

}  // namespace

class BoardThreadTest : public QObject {
  Q_OBJECT
  testing::OwnSettings settings_;

 private slots:
  void init() { testing::OwnSettings::Clear(); }

  void aSequenceHoldsBackTheButtonsThatWouldStartAnotherAndClosingWaitsForIt() {
    Rig rig;
    QTRY_VERIFY_WITH_TIMEOUT(rig.panel->host().facts().boardAccepted && !rig.panel->host().Busy(), 10000);
    QPushButton* write = rig.button(control::kUpdateGuiToIcButton);
    QPushButton* read = rig.button(control::kUpdateIcToGuiButton);
    QPushButton* run = rig.button(control::kRunButton);
    QVERIFY(write && read && run);

    rig.holding.HoldNextFrame();
    write->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.holding.holding(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!read->isEnabled(), 10000);
    QVERIFY(!write->isEnabled());
    QVERIFY(run->isEnabled());  // RUN is STOP while the motor may run
    QVERIFY2(rig.window().statusText().startsWith(QStringLiteral("Update GUI >> IC: step")),
             qPrintable(rig.window().statusText()));

    rig.window().close();
    QVERIFY(rig.window().isVisible());
    QCOMPARE(rig.window().statusText(), QStringLiteral("Closing once Update GUI >> IC has ended"));

    rig.holding.Release();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.window().isVisible(), 10000);
    QVERIFY(read->isEnabled());
  }

  // The engine reads every control as the window last showed it: a list
  // chosen while a sequence holds the board is taken once it has ended.
  void aChoiceMadeWhileASequenceRunsIsTakenAfterIt() {
    Rig rig;
    QTRY_VERIFY_WITH_TIMEOUT(rig.panel->host().facts().boardAccepted && !rig.panel->host().Busy(), 10000);
    const ControlId sg = control::OfField("SG");
    auto* list = rig.panel->surface().controlAs<QComboBox>(sg);
    QVERIFY(list);
    const int chosen = (list->currentIndex() + 3) % list->count();
    rig.holding.HoldNextFrame();
    rig.button(control::kUpdateIcToGuiButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.holding.holding(), 10000);
    list->setCurrentIndex(chosen);
    emit list->activated(chosen);
    rig.holding.Release();
    QTRY_VERIFY_WITH_TIMEOUT(testing::ChipField(rig.board, "SG") == static_cast<std::uint32_t>(chosen), 10000);
    QCOMPARE(list->currentIndex(), chosen);
  }
};

QTEST_MAIN(BoardThreadTest)
#include "test_board_thread.moc"
