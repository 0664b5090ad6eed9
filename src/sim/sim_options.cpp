#include "sim/sim_options.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

namespace motavik::sim {

namespace {

/// A decimal integer from `low` to `high`, nothing else.
bool ParseInteger(std::string_view text, long long low, long long high, long long& out) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses trailing text: "16ms" parses as 16 but stops at the "m". Empty text and
  // values too large for long long fail through ec, and `out` stays untouched on every failure.
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

using Setter = bool (*)(const SimOption& option, std::string_view value, SimulateOptions& o);

struct Entry {
  SimOption option;
  Setter set;
};

/// A kInteger option's value in its range, handed to `store`.
template <typename Store>
bool Integer(const SimOption& option, std::string_view text, Store store) {
  long long v = 0;
  if (!ParseInteger(text, option.min, option.max, v)) return false;
  store(v);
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
bool SetRate(const SimOption&, std::string_view value, SimulateOptions& o) {
  return ParseRate(value, o.faults.*Rate);
}

// "checksum", "random", or one byte in decimal or 0x-hexadecimal.
bool SetBlockLastByte(const SimOption&, std::string_view value, SimulateOptions& o) {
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

/// once-fault's words and the faults they name.
constexpr std::pair<std::string_view, ReplyFault> kOnceFaults[] = {
    {"drop", ReplyFault::kDrop}, {"short", ReplyFault::kShort}, {"corrupt", ReplyFault::kCorrupt}};

bool SetOnceFault(const SimOption&, std::string_view value, SimulateOptions& o) {
  for (const auto& [word, fault] : kOnceFaults) {
    if (word != value) continue;
    o.faults.onceFault = fault;
    return true;
  }
  return false;
}

constexpr long long kMaxCount = 0xFFFFFFFFll;
constexpr long long kMaxMicroseconds = 1'000'000;
constexpr auto kFlag = SimValue::kFlag;
constexpr auto kInteger = SimValue::kInteger;
constexpr auto kFraction = SimValue::kFraction;
constexpr auto kChoice = SimValue::kChoice;

constexpr Entry kEntries[] = {
    // The line and the bridge.
    {{"--wire-speed", "wire_speed", "", "pace requests and replies as on the wire at 111111 baud"},
     [](const SimOption&, std::string_view, SimulateOptions& o) { return o.wireSpeed = true; }},
    {{"--latency-timer", "latency_timer", "MS", "the USB bridge holds replies for its latency timer (1 to 255 ms)",
      false, kInteger, 1, 255},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) {
         o.bridge.latencyTimerMs = static_cast<int>(n);
         o.wireSpeed = true;
       });
     }},
    {{"--low-latency", "low_latency", "", "the driver took the low-latency request: the bridge's timer runs at 1 ms"},
     [](const SimOption&, std::string_view, SimulateOptions& o) { return o.bridge.lowLatency = true; }},
    {{"--usb-frame-us", "usb_frame_us", "US", "written bytes leave the bridge on USB frames of US microseconds",
      false, kInteger, 0, kMaxMicroseconds},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) {
         o.bridge.usbFrameUs = static_cast<int>(n);
         o.wireSpeed = true;
       });
     }},
    {{"--turnaround-us", "turnaround_us", "US", "the board starts a reply US microseconds after the request", false,
      kInteger, 0, kMaxMicroseconds},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) {
         o.bridge.turnaroundUs = static_cast<int>(n);
         o.wireSpeed = true;
       });
     }},
    {{"--bridge", "bridge", "", "the typical bridge: 16 ms timer, 1000 us frames, 50 us turnaround"},
     [](const SimOption&, std::string_view, SimulateOptions& o) {
       const bool lowLatency = o.bridge.lowLatency;
       o.bridge = kTypicalBridge;
       o.bridge.lowLatency = lowLatency;
       return o.wireSpeed = true;
     }},
    // The readbacks.
    {{"--deterministic", "noise", "", "readbacks without noise", false, kFlag, 0, 0, "", true},
     [](const SimOption&, std::string_view, SimulateOptions& o) { return o.board.deterministic = true; }},
    {{"--noise-seed", "noise_seed", "N", "seeds the readback noise (default 1)", false, kInteger, 0, kMaxCount},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) { o.board.seed = static_cast<std::uint32_t>(n); });
     }},
    // The board's faults.
    {{"--drop-rate", "drop_rate", "F", "leave out a fraction F (0 to 1) of the replies", true, kFraction},
     SetRate<&FaultSettings::dropRate>},
    {{"--short-rate", "short_rate", "F", "cut a fraction F of the replies short", true, kFraction},
     SetRate<&FaultSettings::shortRate>},
    {{"--corrupt-rate", "corrupt_rate", "F", "alter one value nibble in a fraction F of the replies", true, kFraction},
     SetRate<&FaultSettings::corruptRate>},
    {{"--drop-write-rate", "drop_write_rate", "F",
      "never take a fraction F of the register writes (the chip keeps its word)", true, kFraction},
     SetRate<&FaultSettings::dropWriteRate>},
    {{"--silent", "silent", "", "answer nothing at all", true},
     [](const SimOption&, std::string_view, SimulateOptions& o) { return o.faults.silent = true; }},
    {{"--silent-after", "silent_after", "N", "answer the first N frames received, then nothing", true, kInteger, 0,
      kMaxCount},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) { o.faults.silentAfterFrames = static_cast<long>(n); });
     }},
    {{"--once-at-frame", "once_at_frame", "N",
      "damage the reply to frame N (counted from 1 since the faults were set) as --once-fault says", true, kInteger,
      1, kMaxCount},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) { o.faults.onceAtFrame = static_cast<std::size_t>(n); });
     }},
    {{"--once-fault", "once_fault", "KIND", "what --once-at-frame does to its reply: drop, short or corrupt", true,
      kChoice, 0, 0, "drop|short|corrupt"},
     SetOnceFault},
    {{"--once-count", "once_count", "N",
      "--once-at-frame strikes N replies in a row (default 1: a reply read again is whole)", true, kInteger, 1,
      kMaxCount},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) { o.faults.onceCount = static_cast<std::size_t>(n); });
     }},
    {{"--nvm-bad-register", "nvm_bad_register", "N",
      "the non-volatile memory stores register N (0 to 29) with one bit flipped", true, kInteger, 0, 29},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) { o.faults.nvmBadRegister = static_cast<int>(n); });
     }},
    {{"--unchecked-replies", "unchecked_replies", "",
      "give register replies another kind of checksum, as a board the link cannot check would (the link refuses "
      "its replies)",
      true},
     [](const SimOption&, std::string_view, SimulateOptions& o) { return o.faults.uncheckedReplies = true; }},
    {{"--seed", "seed", "N", "seed of the fault generator (default 1)", true, kInteger, 0, kMaxCount},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) { o.faults.seed = static_cast<std::uint32_t>(n); });
     }},
    {{"--late-rate", "late_rate", "F", "send a fraction F (0 to 1) of the replies late, after the reader gave up",
      true, kFraction},
     SetRate<&FaultSettings::lateRate>},
    {{"--late-ms", "late_ms", "MS", "how late a late reply goes out (1 to 5000 ms, default 80)", true, kInteger, 1,
      5000},
     [](const SimOption& e, std::string_view v, SimulateOptions& o) {
       return Integer(e, v, [&](long long n) { o.faults.lateMs = static_cast<int>(n); });
     }},
    {{"--stale-rate", "stale_rate", "F",
      "answer a fraction F of the register reads with the reply before (a stale buffer)", true, kFraction},
     SetRate<&FaultSettings::staleRate>},
    {{"--id-run-rate", "id_run_rate", "F",
      "damage a fraction F of the identification replies twice in a row, alike", true, kFraction},
     SetRate<&FaultSettings::idRunRate>},
    {{"--block-last-byte", "block_last_byte", "B",
      "end block replies with the checksum (default), a random byte, or byte B", true, kChoice, 0, 0xFF,
      "checksum|random"},
     SetBlockLastByte},
};

constexpr auto MakeOptions() {
  std::array<SimOption, std::size(kEntries)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kEntries[i].option;
  return out;
}
// Static storage keeps the span returned by SimOptions valid for the whole run.
constexpr auto kOptions = MakeOptions();

}  // namespace

std::span<const SimOption> SimOptions() { return kOptions; }

std::string SimValueRule(const SimOption& o) {
  switch (o.value) {
    case SimValue::kFlag: return "no value";
    case SimValue::kInteger: return "an integer from " + std::to_string(o.min) + " to " + std::to_string(o.max);
    case SimValue::kFraction: return "a fraction from 0 to 1";
    case SimValue::kChoice: {
      std::string words(o.choices);
      for (std::size_t at = words.find('|'); at != std::string::npos; at = words.find('|')) words.replace(at, 1, ", ");
      return "one of " + words + (o.max > 0 ? ", or a byte up to " + std::to_string(o.max) : "");
    }
  }
  return {};
}

const SimOption* FindSimKeyword(std::string_view keyword) {
  for (const SimOption& o : kOptions)
    if (o.keyword == keyword) return &o;
  return nullptr;
}

bool ApplySimOption(std::string_view name, std::string_view value, SimulateOptions& options,
                    std::string* error) {
  for (const Entry& e : kEntries) {
    if (e.option.name != name) continue;
    SimulateOptions changed = options;
    if (!e.set(e.option, value, changed)) {
      if (error) *error = "bad value '" + std::string(value) + "' for " + std::string(name) + ": it takes " + SimValueRule(e.option);
      return false;
    }
    options = changed;
    return true;
  }
  if (error) *error = "unknown option '" + std::string(name) + "'";
  return false;
}

}  // namespace motavik::sim
