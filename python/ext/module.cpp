// The extension of the Python package q7215: the demonstration board from a
// script, over the same board services as q7215ctl (src/services), with the
// simulated board behind the same calls. These files only turn the
// services' results into Python objects and their notices into exceptions;
// every rule lives in the services. The record types and the exceptions are
// plain Python (q7215/_types.py).
//
// Board I/O runs with the GIL released; Ctrl-C is watched while a call runs
// (interrupt_watch.h).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>

#include "board.h"
#include "config.h"
#include "errors.h"
#include "interrupt_watch.h"
#include "monitor.h"
#include "simulator.h"
#include "tuning/tuning.h"

namespace py = pybind11;
using namespace motavik;
using namespace motavik::python;

namespace {

py::dict Tune(int maxSpeed, int polePairs, int accelPercent, int pwmCode) {
  const TuningInput input{maxSpeed, polePairs - 1, accelPercent - 1, pwmCode};
  const std::optional<TuningPlan> plan = maxSpeed > 0 ? PlanTuning(input) : std::nullopt;
  if (!plan) RaiseBadValue(TuningInputProblem(input).value_or("the input cannot be tuned"));
  py::dict fields;
  for (const TunedField& f : FinalStores(*plan)) fields[py::str(std::string(f.name))] = f.code;
  return fields;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The board, the simulator and the register image of q7215 (import q7215).";
  PrepareInterruptWake();
  BindConfig(m);
  BindMonitor(m);
  BindBoard(m);
  BindSimulator(m);
  m.def("tune", &Tune, py::kw_only(), py::arg("max_speed"), py::arg("pole_pairs"), py::arg("accel_percent"),
        py::arg("pwm_code"),
        R"(The automatic tuning, as `q7215ctl tune` computes it: {field name: code}
in the order the fields are stored; board.set(**q7215.tune(...)) writes them.
max_speed in rpm, accel_percent of the maximum speed per second, pwm_code
the PWM period code (PW).)");
}
