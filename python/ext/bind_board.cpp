#include <pybind11/stl.h>

#include "board.h"
#include "model/register_model.h"
#include "monitor.h"
#include "values.h"

namespace motavik::python {

namespace {

/// A motor fact as a keyword gives it (None: the default).
using Opt = std::optional<long long>;

}  // namespace

void BindBoard(py::module_& m) {
  py::class_<PyBoard>(m, "Board", R"(An open board: made by q7215.open(); a context manager that closes it.
Calls from several threads take turns: one call at a time, each whole; while
a call waits on the board, the script's other threads run (a monitor holds
the board only while it reads a sample, not between samples).)")
      .def_property_readonly("id", &PyBoard::Id, "The identification the board answered (0x64C1).")
      .def_property_readonly("port", &PyBoard::Port, "The path of the board's port.")
      .def("get", &PyBoard::Get, py::arg("name"),
           "Reads the register of field `name` (command 1, its 100 ms, one read) and\nreturns the field as a Value.")
      .def(
          "set",
          [](PyBoard& b, std::optional<py::dict> fields, const py::kwargs& more) {
            py::dict all;
            if (fields)
              for (const auto& [k, v] : *fields) all[k] = v;
            for (const auto& [k, v] : more) {
              if (all.contains(k)) RaiseBadValue(py::str(k).cast<std::string>() + " is given twice");
              all[k] = v;
            }
            if (all.empty()) RaiseBadValue("set() names no field");
            return b.Set(all);
          },
          py::arg("fields") = py::none(), py::pos_only(),
          R"(Sets fields in one pass, as `q7215ctl set` does: every name and value
is checked before anything is sent, the chip is read once, each field goes
in with the field update, the registers whose words changed are written
once each and read back. Returns the numbers of the registers written.
set(SG=5, CM="current") or set({"SG": 5}); q7215.tune()'s dict as well.)")
      .def(
          "read_config",
          [](PyBoard& b, Opt mohm, Opt pairs, const py::kwargs& old) {
            return b.ReadConfig(FactsOf(mohm, pairs, old, "read_config()"));
          },
          py::kw_only(), py::arg("rshunt_mohm") = py::none(), py::arg("pole_pairs") = py::none(),
          "Reads the whole chip into a Config (with the motor facts given).")
      .def("write_config", &PyBoard::WriteConfig, py::arg("config"),
           R"(Writes a Config to the chip as `q7215ctl load` does: every register and
command 2, then every register read back (ReadBackError names those the chip
did not take); the chip's run bit is kept (a load never starts or stops the
motor). A Config loaded from a file that gave only some registers writes only
those, and warns.)")
      .def("diff", &PyBoard::Diff, py::arg("config"),
           "What write_config(config) would change, as a list of Change (the run bit kept).")
      .def(
          "status",
          [](PyBoard& b, Opt mohm, Opt pairs, const py::kwargs& old) {
            return b.Status(FactsOf(mohm, pairs, old, "status()"));
          },
          py::kw_only(), py::arg("rshunt_mohm") = py::none(), py::arg("pole_pairs") = py::none(),
          "Reads the chip and polls its status: a Status of every flag and the readbacks.")
      .def(
          "monitor",
          [](PyBoard& b, std::optional<std::uint64_t> count, double interval, Opt mohm, Opt pairs, bool stopOnLoss,
             const py::kwargs& old) {
            return Monitor(b, count, interval, FactsOf(mohm, pairs, old, "monitor()"), stopOnLoss);
          },
          py::kw_only(), py::arg("count") = py::none(), py::arg("interval") = 0.333,
          py::arg("rshunt_mohm") = py::none(), py::arg("pole_pairs") = py::none(), py::arg("stop_on_loss") = false,
          py::keep_alive<0, 1>(),
          R"(Samples the readbacks: one full read, then one block read every
`interval` seconds; yields a Sample each (`count` samples taken, lost ones
included; None: until stopped). A sample lost on the line is counted in the
Monitor's `dropped` and the stream goes on (a UserWarning names the losses
at the end of `count` samples); stop_on_loss=True raises LinkError at the
first one instead. A board that answers no more raises LinkError. Ctrl-C
between samples raises KeyboardInterrupt.)")
      .def(
          "step_response",
          [](PyBoard& b, const std::string& field, const py::object& start, const py::object& end, double before,
             double after, bool run, Opt mohm, Opt pairs, const py::kwargs& old) {
            return b.StepResponse(field, start, end, before, after, run, FactsOf(mohm, pairs, old, "step_response()"));
          },
          py::arg("field") = "DI", py::kw_only(), py::arg("start"), py::arg("end"), py::arg("before") = 0.5,
          py::arg("after") = 3.0, py::arg("run") = false, py::arg("rshunt_mohm") = py::none(),
          py::arg("pole_pairs") = py::none(),
           R"(Captures a step response: holds `field` (the demand input DI by
default) at `start` (a code or an entry text, as set takes it), reads every
readback in one block read after another as fast as the link allows for
`before` seconds, sends `end` between two samples, and samples `after`
seconds more. Returns a StepResponse (its samples, their times, the step's
moment, the StepMetrics). A stopped motor raises BadValueError with nothing
sent, unless run=True: the capture then starts the motor, lets it reach the
start value, and stops it after, also when it fails or Ctrl-C ends it.
Every value written is read back.)")
      .def("nvm_write", &PyBoard::NvmWrite, py::kw_only(), py::arg("dsr"),
           R"(Programs the chip's configuration into its non-volatile memory, reads it
back and compares, as `q7215ctl nvm-write` does; raises NvmVerifyError
(.registers) when the memory holds something else. `dsr` (required, as the
panel asks it): whether to set DSR (Disable Serial Reset), a bool or 0/1.)")
      .def_readonly("_last_io_seconds", &PyBoard::lastIo_,
                    "Seconds the last call spent in the board services' job with the GIL released (for benchmarks).")
      .def("close", &PyBoard::Close, "Closes the port.")
      .def("__repr__", &PyBoard::Repr)
      .def("__enter__", [](PyBoard& b) -> PyBoard& { return b; })
      .def("__exit__", [](PyBoard& b, const py::args&) { b.Close(); });

  m.def(
      "open",
      [](std::optional<std::string> port, std::optional<double> timeout) {
        auto board = std::make_unique<PyBoard>();
        board->Open(std::move(port), timeout);
        return board;
      },
      py::arg("port") = py::none(), py::kw_only(), py::arg("timeout") = py::none(),
      R"(Opens the board: on `port` (a path, or a bare name in /dev), else on
$Q7215_PORT as q7215ctl takes it, else (None, the variable unset) on the
USB bridge described "Q7215 Demo R0" as the panel finds it; checks its
identification. Raises NoBoardError or BoardBusyError (a second open in
the same process says "already open in this process"); an empty `port` or
$Q7215_PORT names no port and raises BadValueError (a ValueError), never
searching. `timeout` (seconds): while no board answers or another program
holds the port, tries again until it passed (a board being plugged in, a
simulator starting); None: once.)");
}

}  // namespace motavik::python
