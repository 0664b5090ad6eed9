#include "monitor.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "errors.h"
#include "interrupt_watch.h"
#include "readbacks/readbacks.h"
#include "values.h"

namespace motavik::python {

using namespace services;

py::object SampleOf(const ReadbackRecord& record) {
  py::dict values;
  py::dict units;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const std::optional<double>& v = record.values[q.id];
    const py::str name(std::string(q.csvColumn));
    values[name] = v ? py::object(py::float_(AtResolution(q, *v))) : py::none();
    units[name] = std::string(q.unit);
  }
  std::vector<std::uint32_t> words;
  for (std::int32_t w : record.words) words.push_back(static_cast<std::uint32_t>(w));
  const py::module_ datetime = py::module_::import("datetime");
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(record.time.time_since_epoch()).count();
  const py::object time = datetime.attr("datetime").attr("fromtimestamp")(
      static_cast<double>(us / 1000000) + static_cast<double>(us % 1000000) / 1e6,
      datetime.attr("timezone").attr("utc"));
  return Type("Sample")(time, words, values, units);
}

Monitor::Monitor(PyBoard& board, std::optional<std::uint64_t> count, double interval, const MotorFacts& facts,
                 bool stopOnLoss)
    : board_(board),
      count_(count),
      sampler_(*board.SessionInTurn(), facts.npp, facts.rShunt,
               std::chrono::milliseconds(static_cast<long long>(std::llround(interval * 1000.0))),
               stopOnLoss ? ReadbackSampler::OnLoss::kStop : ReadbackSampler::OnLoss::kGoOn) {
  if (!(interval >= 0.0) || interval > 3600.0) RaiseBadValue("interval is from 0 to 3600 s");
}

py::object Monitor::Next() {
  // A sample lost on the line is not yielded; it counts towards `count`
  // as q7215ctl's monitor counts it, and in `dropped`.
  for (;;) {
    if (count_ && sampler_.taken() >= *count_) {
      WarnOfLosses();
      throw py::stop_iteration();
    }
    InterruptWatch watch;
    // The wait for the sample's moment holds no turn: the script's other
    // threads use the board meanwhile.
    if (begun_) {
      bool stopped = false;
      {
        py::gil_scoped_release release;
        stopped = watch.WaitUntil(sampler_.NextAt());
      }
      if (stopped) watch.RaiseIfInterrupted();
    }
    const PyBoard::Turn turn(board_);
    board_.Session();
    ReadbackSampler::Next next = ReadbackSampler::Next::kFailed;
    ReadbackRecord record;
    bool begun = begun_;
    {
      PyBoard::StopScope scope(board_.stops(), watch);
      py::gil_scoped_release release;
      IoTimer timer(board_.lastIo_);
      if (!begun) begun = sampler_.Begin();
      if (begun) next = sampler_.Take(record);
    }
    begun_ = begun;
    if (next == ReadbackSampler::Next::kFailed && sampler_.losses().total() != 0)
      board_.notices().Tell({Problem::kNote, LostSamplesText(sampler_.losses(), sampler_.taken()), {}, 0});
    watch.RaiseIfInterrupted();
    board_.RaiseTold();
    if (next == ReadbackSampler::Next::kLost) continue;
    if (next != ReadbackSampler::Next::kSample) throw std::logic_error("the sample failed and told nothing");
    return SampleOf(record);
  }
}

void Monitor::WarnOfLosses() {
  if (warned_ || sampler_.losses().total() == 0) return;
  warned_ = true;
  const std::string text = LostSamplesText(sampler_.losses(), sampler_.taken());
  if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
}

void BindMonitor(py::module_& m) {
  py::class_<Monitor>(m, "Monitor", R"(The samples of Board.monitor(), one a tick. A sample lost on the line
(its block reply missing, cut short or failing its check) is not yielded:
it is counted in `dropped` (`missing` + `damaged`), and the stream goes on.)")
      .def("__iter__", [](Monitor& self) -> Monitor& { return self; })
      .def("__next__", &Monitor::Next, "The next Sample, once its tick came.")
      .def_property_readonly("dropped", &Monitor::Dropped, "Samples lost so far.")
      .def_property_readonly("missing", &Monitor::Missing,
                             "Samples lost so far whose block reply did not come, or came cut short.")
      .def_property_readonly("damaged", &Monitor::Damaged,
                             "Samples lost so far whose block reply came whole but failed its check.");
}

}  // namespace motavik::python
