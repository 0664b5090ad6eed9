#include "board/link_diagnosis.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "model/register_model.h"

namespace motavik {
namespace {

struct OpenHint {
  PortError::Kind kind;
  const char* text;
};

// What the user can do about a port that would not open.
constexpr std::array<OpenHint, 3> kOpenHints{{
    {PortError::Kind::kPermission,
     "This user may not use the port. Join the group dialout (sudo usermod -aG dialout $USER, then "
     "log in again), or install the udev rule 60-q7215-demo.rules into /etc/udev/rules.d and plug "
     "the board in again."},
    {PortError::Kind::kBusy,
     "Another program holds the port (a terminal program, ModemManager, a running motavik2 or "
     "q7215ctl). Close it and try again."},
    {PortError::Kind::kNotFound,
     "Check the port's name, or plug the board in again; 'q7215ctl list' shows the USB serial ports."},
}};

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string OpenHintFor(PortError::Kind kind) {
  for (const OpenHint& h : kOpenHints)
    if (h.kind == kind) return h.text;
  return {};
}

// The port was found and opened, but the link check did not accept the board.
LinkDiagnosis BoardNotAccepted(const BoardLink& link) {
  const std::string& path = link.portPath();
  const std::uint32_t id = link.lastIdRead();
  if (id == 0)
    return {false, "The board on " + path + " does not answer.",
            "Check that the board is powered and that " + path + " is its port."};
  char text[160];
  std::snprintf(text, sizeof text, "The device on %s answered 0x%04X instead of the board's identification 0x%04X.",
                path.c_str(), static_cast<unsigned>(id), static_cast<unsigned>(BoardId));
  return {false, text, "This is not a Q7215 demonstration board, or not its port."};
}

// A USB bridge that holds replies for its latency timer makes every read
// wait that long: worth a word when the timer could not be lowered to 1 ms.
std::string LatencyHint(const BoardLink& link) {
  const std::optional<int> ms = link.latencyTimerMs();
  if (!ms || *ms <= 1) return {};
  const std::string name = std::filesystem::path(link.portPath()).filename().string();
  return "The USB bridge holds each reply up to " + std::to_string(*ms) +
         " ms (its latency timer), which slows every tick. Install the udev rule "
         "60-q7215-demo.rules, which sets it to 1 ms, or run: echo 1 | sudo tee "
         "/sys/bus/usb-serial/devices/" + name + "/latency_timer";
}

}  // namespace

LinkDiagnosis DiagnoseLink(const BoardLink& link) {
  if (link.IsPortHandleOpen()) {
    std::string hint = LatencyHint(link);
    if (!link.repliesChecked()) {
      if (!hint.empty()) hint += "\n";
      hint += "This board's replies carry no checksum the panel can check: they are taken unchecked.";
    }
    return {true, "Board connected on " + link.portPath() + ".", hint};
  }
  const PortError& error = link.lastOpenError();
  switch (link.lastOpenOutcome()) {
    case OpenOutcome::kNotRun:
      return {false, "Not connected yet.", {}};
    case OpenOutcome::kReused:
    case OpenOutcome::kOpened:
      return BoardNotAccepted(link);
    case OpenOutcome::kOpenFailed:
      return {false,
              "Cannot open " + link.portPath() + (error.message.empty() ? "" : ": " + error.message) + ".",
              OpenHintFor(error.kind)};
    case OpenOutcome::kListFailed:
    case OpenOutcome::kQueryFailed:
    case OpenOutcome::kNoBridge:
    case OpenOutcome::kNoPortPath:
      break;
  }
  return {false, Capitalised(error.message) + ".",
          "Plug the board in, or name its port with --port PATH; 'q7215ctl list' shows the USB serial ports."};
}

}  // namespace motavik
