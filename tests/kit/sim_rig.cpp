/*
 * Decodes the simulated board's event log into request frames, reads its registers and brings up
 * the panel engine. Command codes are picked from the decoded frames, so both views share one
 * decoding. Settling builds on starting, and the loopback rig then drops the records this leaves.
 */
#include "kit/sim_rig.h"

#include "panel/controls.h"

#include <span>

namespace motavik::testing {

std::vector<SentFrame> FramesOf(const sim::PortEventLog& log) {
  std::vector<SentFrame> out;
  for (const sim::PortEvent& e : log) {
    // The size check must come first: the fixed-size span below needs exactly kFrameSize bytes.
    if (e.kind != sim::PortEvent::Kind::kFrame || e.bytes.size() != kFrameSize) continue;
    const std::span<const std::uint8_t, kFrameSize> f(e.bytes.data(), kFrameSize);
    // The address sits in two high nibbles: 0xA0 in byte 2 and 0x20 in byte 3 give 0x0A | 0x20 =
    // 42.
    out.push_back({static_cast<FrameCommand>(f[1]), static_cast<unsigned>((f[2] >> 4) | (f[3] & 0xF0)),
                   DecodeValue(f)});
  }
  return out;
}

std::vector<std::uint32_t> CommandsOf(const sim::PortEventLog& log) {
  std::vector<std::uint32_t> out;
  for (const SentFrame& f : FramesOf(log))
    if (f.command == FrameCommand::kWrite && f.address == 42) out.push_back(f.value);
  return out;
}

std::uint32_t ChipField(const sim::SimBoard& board, const Field& field) {
  return field.Read(static_cast<std::int32_t>(board.Register(field.reg)));
}

std::uint32_t ChipField(const sim::SimBoard& board, std::string_view fieldName) {
  return ChipField(board, FieldByName(fieldName));
}

std::vector<std::uint32_t> ChipRegisters(const sim::SimBoard& board) {
  std::vector<std::uint32_t> r;
  for (int n = 0; n <= 30; ++n) r.push_back(board.Register(n));
  return r;
}

LoopbackBoard::LoopbackBoard(Traffic traffic)
    : recorder(traffic == Traffic::kLogged ? &events : nullptr, &board) {
  // Port and recorder share one log, which keeps frames and pauses in relative order.
  if (traffic == Traffic::kLogged) port.SetEventLog(&events);
  port.BindDeviceList(&devices);
}

// The link takes the member pauser, not pauses, so hooks run mid-sequence.
EngineRig::EngineRig(BytePort& port, DeviceList& devices, Pauser& pauses)
    : pauser(pauses), link(port, devices, pauser), engine(surface, link) {}

void EngineRig::Start() {
  engine.Initialise();
  engine.DataExchange();
}

void EngineRig::Settle() {
  Start();
  engine.PollingCycle();
  engine.OnClick(control::kClearButton);
}

void SimRig::Settle() {
  EngineRig::Settle();
  Forget();
}

// Board registers and engine state stay as they are.
void SimRig::Forget() {
  events.clear();
  recorder.Clear();
  surface.ResetTextWrites();
  surface.ClearMessages();
}

}  // namespace motavik::testing
