#include "panel/run_hold_port.h"

#include <span>

#include "board/frame_codec.h"
#include "model/field_catalogue.h"

namespace motavik {
namespace {

bool WritesRegister(std::uint8_t command) {
  return command == static_cast<std::uint8_t>(FrameCommand::kWrite) ||
         command == static_cast<std::uint8_t>(FrameCommand::kWriteLive);
}

}  // namespace

void RunHoldPort::Hold(bool on) {
  held_ = on;
  sentHeld_ = false;
}

bool RunHoldPort::Write(const std::uint8_t* data, std::size_t n) {
  const Field& run = kRunField;
  if (!held_ || n != kFrameSize || !WritesRegister(data[1])) return inner_.Write(data, n);
  const std::span<const std::uint8_t, kFrameSize> frame(data, kFrameSize);
  if (DecodeAddress(frame) != static_cast<unsigned>(run.reg)) return inner_.Write(data, n);
  const std::uint32_t value = DecodeValue(frame) & ~run.mask;
  const BoardFrame held = EncodeFrame(static_cast<FrameCommand>(data[1]), static_cast<unsigned>(run.reg), value);
  const bool written = inner_.Write(held.data(), held.size());
  sentHeld_ = sentHeld_ || written;
  return written;
}

}  // namespace motavik
