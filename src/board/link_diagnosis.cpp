#include "board/link_diagnosis.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "model/register_model.h"

namespace motavik {
namespace {

// A USB bridge that holds replies for its latency timer makes every read
// wait that long: worth a word when the timer could not be lowered to 1 ms.
std::string LinuxLatencyRemedy(int ms, const std::string& portPath) {
  // The last path component names the device's directory in sysfs: /dev/ttyUSB0 gives ttyUSB0.
  const std::string name = std::filesystem::path(portPath).filename().string();
  return "The USB bridge holds each reply up to " + std::to_string(ms) +
         " ms (its latency timer), which slows every tick. Install the udev rule "
         "60-q7215-demo.rules, which sets it to 1 ms, or run: echo 1 | sudo tee "
         "/sys/bus/usb-serial/devices/" + name + "/latency_timer";
}

// Windows keeps the bridge driver's latency timer with the port's settings.
std::string WindowsLatencyRemedy(int ms, const std::string& portPath) {
  return "The USB bridge holds each reply up to " + std::to_string(ms) +
         " ms (its latency timer), which slows every tick. Set it to 1 ms in Device Manager: Ports (COM & LPT), " +
         portPath + ", Properties, Port Settings, Advanced, Latency Timer; then plug the board in again.";
}

// The texts follow the field order of LinkRemedies: permission, busy, notFound, noBridge, then the
// latency function. Two swapped strings would still compile.
constexpr LinkRemedies kLinuxRemedies{
    "This user may not use the port. Join the group dialout (sudo usermod -aG dialout $USER, then "
    "log in again), or install the udev rule 60-q7215-demo.rules into /etc/udev/rules.d and plug "
    "the board in again.",
    "Another program holds the port (a terminal program, ModemManager, a running motavik2 or "
    "q7215ctl). Close it and try again.",
    "Check the port's name, or plug the board in again; 'q7215ctl list' shows the USB serial ports.",
    "Plug the board in, or name its port with --port PATH; 'q7215ctl list' shows the USB serial ports.",
    LinuxLatencyRemedy,
};

constexpr LinkRemedies kWindowsRemedies{
    "Windows refused this user the port. Check the port in Device Manager (Ports (COM & LPT)), or ask "
    "the computer's administrator.",
    "Another program holds the port (a terminal program, a running motavik2 or q7215ctl): Windows lets "
    "one program at a time open a COM port. Close it and try again.",
    "Check the port's name (COM5, say, as Device Manager shows it under Ports (COM & LPT)), or plug the "
    "board in again; 'q7215ctl list' shows the USB serial ports.",
    "Plug the board in, or name its port with --port COM5; 'q7215ctl list' shows the USB serial ports.",
    WindowsLatencyRemedy,
};

std::string Capitalised(std::string text) {
  // Changes only ASCII a to z, whatever the locale, and leaves an empty text alone.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// What the user can do about a port that would not open.
std::string OpenHintFor(PortError::Kind kind, const LinkRemedies& remedies) {
  switch (kind) {
    case PortError::Kind::kPermission:
      return remedies.permission;
    case PortError::Kind::kBusy:
      return remedies.busy;
    case PortError::Kind::kNotFound:
      return remedies.notFound;
    // These kinds name no cause the user could act on, so the hint stays empty and the summary
    // alone carries the port's message.
    case PortError::Kind::kNone:
    case PortError::Kind::kOther:
      break;
  }
  return {};
}

// What the last search, open and link check found: a diagnosis without the
// reply checks.
struct Opening {
  bool connected;
  std::string summary;
  std::string hint;
};

// The port was found and opened, but the link check did not accept the board.
Opening BoardNotAccepted(const BoardLink& link) {
  const std::string& path = link.portPath();
  const std::uint32_t id = link.lastIdRead();
  // An identification of 0 is taken as silence, since missing reply bytes decode as 0; any other
  // value is shown beside BoardId.
  if (id == 0)
    return {false, "The board on " + path + " does not answer.",
            "Check that the board is powered and that " + path + " is its port."};
  char text[160];
  // A very long path cuts the sentence at 159 characters instead of overrunning the buffer.
  std::snprintf(text, sizeof text, "The device on %s answered 0x%04X instead of the board's identification 0x%04X.",
                path.c_str(), static_cast<unsigned>(id), static_cast<unsigned>(BoardId));
  return {false, text, "This is not a Q7215 demonstration board, or not its port."};
}

std::string LatencyHint(const BoardLink& link, const LinkRemedies& remedies) {
  const std::optional<int> ms = link.latencyTimerMs();
  // An unknown timer gives no hint, and neither does 1 ms or less; 16 ms, for example, gives the
  // remedy text.
  if (!ms || *ms <= 1) return {};
  return remedies.latency(*ms, link.portPath());
}

// Declared ahead because DiagnoseLink calls it before its definition. The unnamed namespace
// reopened below is the same one within this translation unit.
Opening DiagnoseOpening(const BoardLink& link, const LinkRemedies& remedies);

}  // namespace

const LinkRemedies& LinuxRemedies() { return kLinuxRemedies; }
const LinkRemedies& WindowsRemedies() { return kWindowsRemedies; }
// Fixed at compile time by the target system; DiagnoseLink uses it when the caller passes no
// table.
const LinkRemedies& SystemRemedies() {
#ifdef _WIN32
  return kWindowsRemedies;
#else
  return kLinuxRemedies;
#endif
}

std::string BlockReplyChecks(const BoardLink& link) {
  std::string lines;
  if (link.IsPortHandleOpen() && link.blockCheck() == BlockCheck::kUnchecked)
    lines = std::string(kBlockValuesUnchecked) +
            (link.blockCheckDropped()
                 ? ": the checksum this board's block replies seemed to carry refused most of them and was dropped, "
                   "so a damaged value is caught only by its tags."
                 : ": this board's block replies carry no checksum, so a damaged value is caught only by its tags.");
  if (const std::size_t refused = link.blockRepliesRefused(); refused > 0) {
    if (!lines.empty()) lines += "\n";
    lines += std::to_string(refused) + (refused == 1 ? " block reply" : " block replies") +
             " failed the check and " + (refused == 1 ? "was" : "were") + " refused: " +
             (refused == 1 ? "its sample was" : "their samples were") + " not taken.";
  }
  return lines;
}

LinkDiagnosis DiagnoseLink(const BoardLink& link, const LinkRemedies& remedies) {
  Opening o = DiagnoseOpening(link, remedies);
  return {o.connected, std::move(o.summary), std::move(o.hint), BlockReplyChecks(link)};
}

namespace {

Opening DiagnoseOpening(const BoardLink& link, const LinkRemedies& remedies) {
  if (link.IsPortHandleOpen()) {
    std::string hint = LatencyHint(link, remedies);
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
              OpenHintFor(error.kind, remedies)};
    case OpenOutcome::kListFailed:
    case OpenOutcome::kQueryFailed:
    case OpenOutcome::kNoBridge:
    case OpenOutcome::kNoPortPath:
      break;
  }
  return {false, Capitalised(error.message) + ".", remedies.noBridge};
}

}  // namespace

}  // namespace motavik
