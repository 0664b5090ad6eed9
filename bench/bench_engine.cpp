// CPU cost of the panel engine's passes, against the in-process simulated
// board (loopback port) with pauses that do not pause: what a tick costs the
// processor, apart from the wire.
//
//   BM_IdlePollingCycle        one tick with nothing changed. Counters:
//                              display_writes/tick  texts set outside the link
//                                                   fields and frame echoes
//                                                   (must be 0: nothing redrawn)
//                              link_writes/tick     link fields and echoes, set
//                                                   by every transfer
//   BM_EditPagesToRegisters... one page edit taken into the image and the
//                              displays refreshed (PagesToRegisters +
//                              RefreshDisplays)
//   BM_PagesToRegistersNoChange the same pass when nothing changed
#include <benchmark/benchmark.h>

#include <set>

#include "kit/sim_rig.h"
#include "kit/tally_port.h"
#include "model/field_catalogue.h"
#include "panel/controls.h"

namespace motavik {
namespace {

// Texts every transfer sets: the link-state text, the Com Indicator and the
// Tx and Rx echoes of the register display.
const std::set<ControlId> kLinkTexts = {
    control::kLinkState, control::kComIndicator, control::kTxEcho, control::kRxEcho};

/// The loopback board with its traffic not logged and a pauser that does not
/// pause: what is measured is the engine alone.
struct QuietLoopbackBoard : testing::LoopbackBoard {
  QuietLoopbackBoard() : LoopbackBoard(testing::Traffic::kUnlogged) {}
  measure::NoPauser noPauser;
};

/// The engine on it, started and settled: the power-on reset taken, every
/// register sent once, the status cleared, one more tick.
struct LoopbackRig : QuietLoopbackBoard, testing::EngineRig {
  LoopbackRig() : EngineRig(port, devices, noPauser) {
    Settle();
    engine.PollingCycle();
    surface.ResetTextWrites();
  }
};

void BM_IdlePollingCycle(benchmark::State& state) {
  LoopbackRig rig;
  for (auto _ : state) rig.engine.PollingCycle();

  long display = 0;
  long linkTexts = 0;
  for (const auto& [id, count] : rig.surface.TextWriteCounts()) (kLinkTexts.count(id) ? linkTexts : display) += count;
  const double ticks = static_cast<double>(state.iterations());
  state.counters["display_writes/tick"] = static_cast<double>(display) / ticks;
  state.counters["link_writes/tick"] = static_cast<double>(linkTexts) / ticks;
}
BENCHMARK(BM_IdlePollingCycle);

void BM_EditPagesToRegistersAndRefresh(benchmark::State& state) {
  LoopbackRig rig;
  constexpr const Field& gain = CatalogueField("SG");
  int code = static_cast<int>(gain.Get(rig.config()));
  for (auto _ : state) {
    code ^= 1;  // a different entry each time: a real edit
    rig.surface.SelectIndex(control::OfField(gain.name), code);
    rig.engine.PagesToRegisters();
    rig.engine.RefreshDisplays();
  }
  if (static_cast<int>(gain.Get(rig.config())) != code) state.SkipWithError("edit not taken");
}
BENCHMARK(BM_EditPagesToRegistersAndRefresh);

void BM_PagesToRegistersNoChange(benchmark::State& state) {
  LoopbackRig rig;
  for (auto _ : state) {
    rig.engine.PagesToRegisters();
    rig.engine.RefreshDisplays();
  }
}
BENCHMARK(BM_PagesToRegistersNoChange);

}  // namespace
}  // namespace motavik
