// How old each readback word is: when its board word was last read whole
// (the acquisition block of every tick while the Data Acquisition window is
// open, a full read, Single Capture). The main window shows a word as stale
// once it is older than a few ticks: it does not change on its own, so
// without this its text looks as current as a live one.
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "board/board_sequences.h"
#include "panel/panel_clock.h"
#include "readbacks/readbacks.h"

namespace motavik {

class ReadbackAges {
 public:
  /// Older than this, a readback counts as stale: three polling ticks.
  static constexpr std::chrono::milliseconds kStaleAfter{3 * 333};

  /// Notes the readbacks whose words the last sequence read whole (their
  /// bits in `state.boardWordsRead`, with the diagnostic word for the speed's
  /// top bit) as read at `now`. `accepted`: a board is accepted.
  void NoteRead(const BoardState& state, bool accepted, SteadyTime now);

  /// How long ago the readback was read; nothing before its first read.
  std::optional<std::chrono::milliseconds> Age(Readback id, SteadyTime now) const;
  /// Never read, or read longer ago than kStaleAfter.
  bool Stale(Readback id, SteadyTime now) const;

 private:
  std::array<std::optional<SteadyTime>, kReadbackCount> readAt_{};
};

}  // namespace motavik
