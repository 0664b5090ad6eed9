#include "sim/sim_options.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace motavik::sim {

namespace {

/// A decimal integer from `low` to `high`, nothing else.
bool ParseInteger(std::string_view text, long long low, long long high, long long& out) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

using Setter = bool (*)(std::string_view value, SimulateOptions& o);

struct Entry {
  SimOption option;
  Setter set;
};

bool SetLatencyTimer(std::string_view value, SimulateOptions& o) {
  long long v = 0;
  if (!ParseInteger(value, 1, 255, v)) return false;
  o.bridge.latencyTimerMs = static_cast<int>(v);
  o.wireSpeed = true;
  return true;
}

bool SetUsbFrame(std::string_view value, SimulateOptions& o) {
  long long v = 0;
  if (!ParseInteger(value, 0, 1'000'000, v)) return false;
  o.bridge.usbFrameUs = static_cast<int>(v);
  o.wireSpeed = true;
  return true;
}

bool SetTurnaround(std::string_view value, SimulateOptions& o) {
  long long v = 0;
  if (!ParseInteger(value, 0, 1'000'000, v)) return false;
  o.bridge.turnaroundUs = static_cast<int>(v);
  o.wireSpeed = true;
  return true;
}

/// A fraction from 0 to 1.
bool ParseRate(std::string_view text, double& out) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !(v >= 0.0 && v <= 1.0)) return false;
  out = v;
  return true;
}

template <double FaultSettings::*Rate>
bool SetRate(std::string_view value, SimulateOptions& o) {
  return ParseRate(value, o.faults.*Rate);
}

bool SetLateMs(std::string_view value, SimulateOptions& o) {
  long long v = 0;
  if (!ParseInteger(value, 1, 5000, v)) return false;
  o.faults.lateMs = static_cast<int>(v);
  return true;
}

// "checksum", "random", or one byte in decimal or 0x-hexadecimal.
bool SetBlockLastByte(std::string_view value, SimulateOptions& o) {
  if (value == "checksum" || value == "random") {
    o.faults.blockLastByte = value == "checksum" ? BlockLastByte::kChecksum : BlockLastByte::kRandom;
    return true;
  }
  const bool hex = value.starts_with("0x") || value.starts_with("0X");
  const std::string_view digits = hex ? value.substr(2) : value;
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || v > 0xFF) return false;
  o.faults.blockLastByte = BlockLastByte::kConstant;
  o.faults.blockLastValue = static_cast<std::uint8_t>(v);
  return true;
}

bool SetNoiseSeed(std::string_view value, SimulateOptions& o) {
  long long v = 0;
  if (!ParseInteger(value, 0, 0xFFFFFFFFll, v)) return false;
  o.board.seed = static_cast<std::uint32_t>(v);
  return true;
}

constexpr Entry kEntries[] = {
    {{"--wire-speed", "", "pace requests and replies as on the wire at 111111 baud"},
     [](std::string_view, SimulateOptions& o) { return o.wireSpeed = true; }},
    {{"--latency-timer", "MS", "the USB bridge holds replies for its latency timer (1 to 255 ms)"},
     SetLatencyTimer},
    {{"--low-latency", "", "the driver took the low-latency request: the bridge's timer runs at 1 ms"},
     [](std::string_view, SimulateOptions& o) { return o.bridge.lowLatency = true; }},
    {{"--usb-frame-us", "US", "written bytes leave the bridge on USB frames of US microseconds"},
     SetUsbFrame},
    {{"--turnaround-us", "US", "the board starts a reply US microseconds after the request"},
     SetTurnaround},
    {{"--bridge", "", "the typical bridge: 16 ms timer, 1000 us frames, 50 us turnaround"},
     [](std::string_view, SimulateOptions& o) {
       const bool lowLatency = o.bridge.lowLatency;
       o.bridge = kTypicalBridge;
       o.bridge.lowLatency = lowLatency;
       return o.wireSpeed = true;
     }},
    {{"--deterministic", "", "readbacks without noise"},
     [](std::string_view, SimulateOptions& o) { return o.board.deterministic = true; }},
    {{"--noise-seed", "N", "seeds the readback noise (default 1)"}, SetNoiseSeed},
    {{"--late-rate", "F", "send a fraction F (0 to 1) of the replies late, after the reader gave up", true},
     SetRate<&FaultSettings::lateRate>},
    {{"--late-ms", "MS", "how late a late reply goes out (1 to 5000 ms, default 80)", true}, SetLateMs},
    {{"--stale-rate", "F", "answer a fraction F of the register reads with the reply before (a stale buffer)", true},
     SetRate<&FaultSettings::staleRate>},
    {{"--id-run-rate", "F", "damage a fraction F of the identification replies twice in a row, alike", true},
     SetRate<&FaultSettings::idRunRate>},
    {{"--block-last-byte", "B", "end block replies with the checksum (default), a random byte, or byte B", true},
     SetBlockLastByte},
};

constexpr auto MakeOptions() {
  std::array<SimOption, std::size(kEntries)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kEntries[i].option;
  return out;
}
constexpr auto kOptions = MakeOptions();

}  // namespace

std::span<const SimOption> SimOptions() { return kOptions; }

bool ApplySimOption(std::string_view name, std::string_view value, SimulateOptions& options,
                    std::string* error) {
  for (const Entry& e : kEntries) {
    if (e.option.name != name) continue;
    SimulateOptions changed = options;
    if (!e.set(value, changed)) {
      if (error) *error = "bad value '" + std::string(value) + "' for " + std::string(name);
      return false;
    }
    options = changed;
    return true;
  }
  if (error) *error = "unknown option '" + std::string(name) + "'";
  return false;
}

}  // namespace motavik::sim
