// q7215.Simulator: the simulated board on a pseudo-terminal. Its keywords,
// their checks and its docstring come from the simulator's table of options
// (sim/sim_options.h), the table q7215ctl simulate's options come from.
#include "simulator.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "board/frame_codec.h"
#include "errors.h"
#include "model/register_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_options.h"

namespace motavik::python {

namespace {

/// The keywords the table has (only the faults' for `faultsOnly`), for a
/// message.
std::string SimKeywords(bool faultsOnly) {
  std::string names;
  for (const sim::SimOption& o : sim::SimOptions())
    if (o.fault || !faultsOnly) names += (names.empty() ? "" : ", ") + std::string(o.keyword);
  return names;
}

std::vector<std::string> SplitChoices(std::string_view choices) {
  std::vector<std::string> words;
  for (std::size_t from = 0; from <= choices.size();) {
    const std::size_t bar = std::min(choices.find('|', from), choices.size());
    words.emplace_back(choices.substr(from, bar - from));
    from = bar + 1;
  }
  return words;
}

std::string TypeName(const py::handle& value) { return py::str(value.get_type().attr("__name__")).cast<std::string>(); }

/// What a keyword's value must be, for its messages: the table's rule, but
/// a flag is a bool.
std::string ValueRule(const sim::SimOption& o) {
  return std::string(o.keyword) + " takes " + (o.value == sim::SimValue::kFlag ? "a bool" : sim::SimValueRule(o));
}

/// The option's text as the table takes it from a script's value, or
/// nothing for a flag left off. A value of the wrong type raises TypeError.
std::optional<std::string> OptionText(const sim::SimOption& o, const py::handle& value) {
  const bool isBool = py::isinstance<py::bool_>(value);
  const bool isInt = py::isinstance<py::int_>(value) && !isBool;
  const auto wrongType = [&] { return py::type_error(ValueRule(o) + ", not " + TypeName(value)); };
  switch (o.value) {
    case sim::SimValue::kFlag:
      if (!isBool) throw wrongType();
      if (value.cast<bool>() == o.keywordNegates) return std::nullopt;
      return std::string();
    case sim::SimValue::kInteger:
      if (!isInt) throw wrongType();
      return py::str(value).cast<std::string>();
    case sim::SimValue::kFraction:
      if (!isInt && !py::isinstance<py::float_>(value)) throw wrongType();
      return py::repr(py::float_(py::reinterpret_borrow<py::object>(value))).cast<std::string>();
    case sim::SimValue::kChoice:
      if (!py::isinstance<py::str>(value) && !(isInt && o.max > 0)) throw wrongType();
      return py::str(value).cast<std::string>();
  }
  throw wrongType();
}

/// Sets the simulator's options from keywords; `faultsOnly` takes only the
/// board's faults. None leaves an option at its default.
sim::SimulateOptions OptionsOf(const py::kwargs& keywords, bool faultsOnly, const char* call,
                               std::vector<std::string>& given) {
  sim::SimulateOptions model;
  given.clear();
  for (const auto& [key, value] : keywords) {
    const std::string name = py::str(key).cast<std::string>();
    const sim::SimOption* option = sim::FindSimKeyword(name);
    if (!option || (faultsOnly && !option->fault))
      throw py::type_error(std::string(call) + " got an unexpected keyword argument '" + name + "'; it takes " +
                           SimKeywords(faultsOnly));
    if (value.is_none()) continue;
    const std::optional<std::string> text = OptionText(*option, value);
    if (!text) continue;
    if (!sim::ApplySimOption(option->name, *text, model)) RaiseBadValue(ValueRule(*option));
    given.push_back(name + "=" + py::repr(value).cast<std::string>());
  }
  return model;
}

/// One line of the docstring per keyword.
std::string KeywordLines(bool faults) {
  std::string lines;
  for (const sim::SimOption& o : sim::SimOptions()) {
    if (o.fault != faults) continue;
    std::string what;
    switch (o.value) {
      case sim::SimValue::kFlag: what = o.keywordNegates ? "=False" : "=True"; break;
      case sim::SimValue::kInteger: what = "=int (" + std::to_string(o.min) + " to " + std::to_string(o.max) + ")"; break;
      case sim::SimValue::kFraction: what = "=float (0 to 1)"; break;
      case sim::SimValue::kChoice:
        what = "=\"" + std::string(o.choices) + "\"" + (o.max > 0 ? " or int (0 to " + std::to_string(o.max) + ")" : "");
        break;
    }
    lines += "  " + std::string(o.keyword) + what + ": " + std::string(o.help) + "\n";
  }
  return lines;
}

std::string SimulatorDoc() {
  return "The simulated board on a pseudo-terminal: sim.port is its path. A context\n"
         "manager that stops it. Its keywords are the options of `q7215ctl simulate`\n"
         "(None leaves one at its default):\n" +
         KeywordLines(false) + "and the board's faults (also for set_faults()):\n" + KeywordLines(true);
}

class PySimulator {
 public:
  explicit PySimulator(const py::kwargs& options) {
    const sim::SimulateOptions model = OptionsOf(options, false, "Simulator()", given_);
    board_ = std::make_unique<sim::SimBoard>(model.board);
    board_->SetFaults(model.faults);
    server_ = std::make_unique<sim::PtyServer>(*board_, model.server());
    std::string error;
    if (!server_->Start(&error)) throw py::value_error("cannot create a pseudo-terminal: " + error);
  }

  std::string Port() const { return server_ ? server_->slavePath() : std::string(); }
  void Close() {
    if (server_) server_->Stop();
    server_.reset();
  }

  void SetFaults(const py::kwargs& options) {
    std::vector<std::string> faults;
    const sim::SimulateOptions model = OptionsOf(options, true, "set_faults()", faults);
    Board().SetFaults(model.faults);
    // The faults set before give way to these; the other options stay.
    std::erase_if(given_, [](const std::string& g) {
      const sim::SimOption* o = sim::FindSimKeyword(g.substr(0, g.find('=')));
      return o && o->fault;
    });
    given_.insert(given_.end(), faults.begin(), faults.end());
  }

  std::vector<std::uint32_t> Registers() const {
    std::vector<std::uint32_t> words;
    for (int n = 0; n < kRegisterCount; ++n) words.push_back(Board().Register(n));
    return words;
  }
  std::vector<std::uint32_t> NvmRegisters() const {
    std::vector<std::uint32_t> words;
    for (int n = 0; n < kRegisterCount; ++n) words.push_back(Board().NvmRegister(n));
    return words;
  }
  void SetRegister(int n, std::uint32_t word) { Board().SetRegister(n, word); }
  void RecordFrames(bool on) { Board().RecordFrames(on); }
  std::vector<py::bytes> Frames() const {
    std::vector<py::bytes> frames;
    for (const auto& f : Board().RecordedFrames()) frames.emplace_back(reinterpret_cast<const char*>(f.data()), f.size());
    return frames;
  }
  std::size_t FramesReceived() const { return Board().FramesReceived(); }
  bool WaitForFrames(std::size_t frames, double timeout) {
    if (!server_) throw py::value_error("the simulator is closed");
    py::gil_scoped_release release;
    return server_->WaitUntilBytesIn(frames * kFrameSize,
                                     std::chrono::milliseconds(static_cast<long long>(timeout * 1000.0)));
  }

  /// "q7215.Simulator(port='/dev/pts/3', drop_rate=0.05)": its port (or
  /// closed) and the options given, faults last set included.
  std::string Repr() const {
    std::string text = "q7215.Simulator(" + (server_ ? "port=" + py::repr(py::str(Port())).cast<std::string>()
                                                     : std::string("closed"));
    for (const std::string& g : given_) text += ", " + g;
    return text + ")";
  }

 private:
  sim::SimBoard& Board() const {
    if (!board_) throw py::value_error("the simulator is closed");
    return *board_;
  }

  std::vector<std::string> given_;  // keyword=repr, as given
  std::unique_ptr<sim::SimBoard> board_;
  std::unique_ptr<sim::PtyServer> server_;
};

/// The simulator's table as Python sees it: one dict per keyword.
py::list OptionTable() {
  py::list table;
  for (const sim::SimOption& o : sim::SimOptions()) {
    static constexpr const char* kKinds[] = {"flag", "integer", "fraction", "choice"};
    py::dict row;
    row["keyword"] = std::string(o.keyword);
    row["option"] = std::string(o.name);
    row["kind"] = kKinds[static_cast<int>(o.value)];
    row["fault"] = o.fault;
    row["min"] = o.min;
    row["max"] = o.max;
    row["choices"] = o.choices.empty() ? py::list() : py::cast(SplitChoices(o.choices));
    row["negates"] = o.keywordNegates;
    row["help"] = std::string(o.help);
    table.append(row);
  }
  return table;
}

}  // namespace

void BindSimulator(py::module_& m) {
  py::class_<PySimulator>(m, "Simulator", SimulatorDoc().c_str())
      .def(py::init<const py::kwargs&>())
      .def_property_readonly("port", &PySimulator::Port, "The pseudo-terminal's path, for q7215.open().")
      .def("set_faults", &PySimulator::SetFaults, "Sets the board's faults anew (the fault keywords above).")
      .def_property_readonly("registers", &PySimulator::Registers, "The chip's 31 register words.")
      .def_property_readonly("nvm_registers", &PySimulator::NvmRegisters,
                             "The 31 words of the chip's non-volatile memory.")
      .def("set_register", &PySimulator::SetRegister, py::arg("register"), py::arg("word"),
           "Stores a register's data bits, as a write would.")
      .def("record_frames", &PySimulator::RecordFrames, py::arg("on") = true,
           "Starts keeping every frame the board receives (the record cleared), or stops.")
      .def("frames", &PySimulator::Frames, "The frames kept, each 13 bytes, in order.")
      .def_property_readonly("frames_received", &PySimulator::FramesReceived, "Frames received since the start.")
      .def("wait_for_frames", &PySimulator::WaitForFrames, py::arg("frames"), py::arg("timeout") = 10.0,
           "Waits until the board has taken `frames` frames since it started; False on the time-out.")
      .def("close", &PySimulator::Close, "Stops the simulator; its port disappears.")
      .def("__enter__", [](PySimulator& s) -> PySimulator& { return s; })
      .def("__exit__", [](PySimulator& s, const py::args&) { s.Close(); })
      .def("__repr__", &PySimulator::Repr)
      .def_property_readonly_static(
          "options", [](const py::object&) { return OptionTable(); },
          "The simulator's options, one dict each: keyword, option (of q7215ctl simulate), kind, fault, range, "
          "help.");
}

}  // namespace motavik::python
