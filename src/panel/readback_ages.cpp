/*
 * Keeps one time stamp per readback, set after a board sequence and compared with the caller's
 * `now` to tell age and staleness.
 */
#include "panel/readback_ages.h"

namespace motavik {

void ReadbackAges::NoteRead(const BoardState& state, bool accepted, SteadyTime now) {
  // Earlier stamps stay, so ages keep growing while no board is accepted.
  if (!accepted) return;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const bool wordRead = state.BoardWordRead(q.slot);
    // A readback with diagnostic bits is whole only if both words were read.
    const bool diagnosticRead = q.diagnosticBits == 0 || state.BoardWordRead(slot::kDiagnostic);
    if (wordRead && diagnosticRead) readAt_[static_cast<std::size_t>(q.id)] = now;
  }
}

std::optional<std::chrono::milliseconds> ReadbackAges::Age(Readback id, SteadyTime now) const {
  const std::optional<SteadyTime>& at = readAt_[static_cast<std::size_t>(id)];
  if (!at) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - *at);
}

bool ReadbackAges::Stale(Readback id, SteadyTime now) const {
  const auto age = Age(id, now);
  // The limit itself still counts as fresh: 999 ms is not stale, 1000 ms is.
  return !age || *age > kStaleAfter;
}

}  // namespace motavik
