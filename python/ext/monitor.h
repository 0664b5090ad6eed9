// q7215.Monitor: the readback samples of Board.monitor(), one a tick, and a
// readback record as a q7215.Sample.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "board.h"
#include "readbacks/readback_record.h"
#include "services/board_jobs.h"

namespace motavik::python {

namespace py = pybind11;

/// A readback record as a q7215.Sample.
py::object SampleOf(const ReadbackRecord& record);

class Monitor {
 public:
  Monitor(PyBoard& board, std::optional<std::uint64_t> count, double interval, const MotorFacts& facts,
          bool stopOnLoss);

  py::object Next();

  std::uint64_t Dropped() const { return sampler_.losses().total(); }
  std::uint64_t Missing() const { return sampler_.losses().missing; }
  std::uint64_t Damaged() const { return sampler_.losses().damaged; }

 private:
  /// At the end of a stream of `count` samples: a warning naming the
  /// samples lost, if any.
  void WarnOfLosses();

  PyBoard& board_;
  std::optional<std::uint64_t> count_;
  services::ReadbackSampler sampler_;
  bool begun_ = false;
  bool warned_ = false;
};

void BindMonitor(py::module_& m);

}  // namespace motavik::python
