// The simulated board on a pseudo-terminal, on POSIX systems.
#include "panel_board.h"

#include <QString>

#include "qt/main_window.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"
#include "simulator_menu.h"

namespace motavik::app {
namespace {

class PtySimulatedBoard final : public SimulatedBoard {
 public:
  PtySimulatedBoard() : server_(board_, sim::PtyServerOptions{true}) { server_.BindDeviceList(&devices_); }

  bool Start(std::string* error) { return server_.Start(error); }
  DeviceList& devices() override { return devices_; }
  void AddTo(qt::MainWindow& window) override {
    window.setTitleNote(QStringLiteral("(simulated board)"));
    qt::AddSimulatorMenu(window, server_);
  }

 private:
  sim::SimBoard board_;
  sim::SimDeviceList devices_;
  sim::PtyServer server_;  // last: it updates the list and serves the board from its thread, so it stops first
};

}  // namespace

std::unique_ptr<SimulatedBoard> SimulatedBoard::Start(std::string* error) {
  auto simulated = std::make_unique<PtySimulatedBoard>();
  std::string reason;
  if (!simulated->Start(&reason)) {
    if (error) *error = "cannot start the simulated board: " + reason;
    return nullptr;
  }
  return simulated;
}

}  // namespace motavik::app
