#include "board/nvm_write.h"

#include "model/field_catalogue.h"
#include "model/register_model.h"

namespace motavik {
namespace {

constexpr int kProgramDirection = 1;
constexpr int kReadBackDirection = 0;
/// SAV of the three program steps, in order.
constexpr int kProgramSav[kNvmProgramSteps] = {0, 1, 2};
/// Wait between the last program step and the read-back, in milliseconds.
constexpr int kBeforeReadBackMs = 600;
constexpr int kLastReadBackRegister = 29;  // Reg30 is write-only

}  // namespace

NvmWriteResult WriteNvmAndVerify(BoardLink& link, BoardState& s, int dsr, const std::function<bool()>& stopHere) {
  NvmWriteResult result;
  if (!AllSendable(s)) {
    result.refused = true;
    return result;
  }
  const auto stop = [&] { return stopHere && stopHere(); };
  for (int sav : kProgramSav) {
    if (stop()) break;
    NvmStep(link, s, kProgramDirection, dsr, sav);
    ++result.programSteps;
  }
  result.programmed = s.config;
  if (result.programSteps < kNvmProgramSteps || stop()) {
    result.stopped = true;
    return result;
  }
  link.Pause(kBeforeReadBackMs);
  // The wait is part of the last safe point: a stop asked for meanwhile
  // ends the write before the read-back too.
  if (stop()) {
    result.stopped = true;
    return result;
  }
  NvmStep(link, s, kReadBackDirection, dsr, result.savReadBack);
  result.readBack = true;

  // The chip marks its stored copy with SAV itself: that field is not compared.
  const Field& sav = FieldByName("SAV");
  for (int n = 0; n <= kLastReadBackRegister; ++n) {
    std::uint32_t compared = static_cast<std::uint32_t>(DataMask(n));
    if (n == sav.reg) compared &= ~sav.mask;
    const auto read = static_cast<std::uint32_t>(s.config[n]);
    const auto sent = static_cast<std::uint32_t>(result.programmed[n]);
    if (!s.ChipKnown(n)) result.unread |= 1u << n;
    if (!s.ChipKnown(n) || ((read ^ sent) & compared) != 0) result.differing |= 1u << n;
  }
  return result;
}

std::string RegisterList(std::uint32_t registers) {
  std::string list;
  for (int n = 0; n < kConfigSlots; ++n) {
    if (((registers >> n) & 1u) == 0) continue;
    if (!list.empty()) list += ", ";
    list += "Reg" + std::to_string(n);
  }
  return list;
}

}  // namespace motavik
