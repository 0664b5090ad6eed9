// q7215.Simulator: the simulated board on a pseudo-terminal, with the
// simulator's options as keywords.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "board/frame_codec.h"
#include "errors.h"
#include "model/register_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_options.h"
#include "simulator.h"

namespace motavik::python {

namespace {

/// "latency_timer" for "--latency-timer".
std::string KeywordOf(std::string_view option) {
  std::string name(option.substr(2));
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

class PySimulator {
 public:
  explicit PySimulator(const py::kwargs& options) {
    sim::SimulateOptions model;
    sim::FaultSettings& faults = model.faults;
    for (const auto& [key, value] : options) {
      const std::string name = py::str(key).cast<std::string>();
      if (name == "noise") {
        model.board.deterministic = !value.cast<bool>();
        continue;
      }
      if (ApplyFault(name, value, faults)) continue;
      bool known = false;
      for (const sim::SimOption& o : sim::SimOptions()) {
        if (KeywordOf(o.name) != name) continue;
        known = true;
        if (o.valueName.empty() && !value.cast<bool>()) break;  // a flag given False: left off
        std::string error;
        const std::string text = o.valueName.empty() ? "" : py::str(value).cast<std::string>();
        if (!sim::ApplySimOption(o.name, text, model, &error)) RaiseBadValue(error);
      }
      if (!known) throw py::type_error("Simulator() got an unexpected keyword argument '" + name + "'; it takes " + KnownOptions());
    }
    board_ = std::make_unique<sim::SimBoard>(model.board);
    board_->SetFaults(faults);
    server_ = std::make_unique<sim::PtyServer>(*board_, model.server());
    std::string error;
    if (!server_->Start(&error)) throw py::value_error("cannot create a pseudo-terminal: " + error);
  }

  static std::string KnownOptions() {
    std::string names = "noise";
    for (const sim::SimOption& o : sim::SimOptions()) names += ", " + KeywordOf(o.name);
    for (const char* f : kFaultNames) names += std::string(", ") + f;
    return names;
  }

  std::string Port() const { return server_ ? server_->slavePath() : std::string(); }
  void Close() {
    if (server_) server_->Stop();
    server_.reset();
  }

  void SetFaults(const py::kwargs& options) {
    sim::SimulateOptions model;
    for (const auto& [key, value] : options) {
      const std::string name = py::str(key).cast<std::string>();
      if (ApplyFault(name, value, model.faults)) continue;
      bool known = false;
      for (const sim::SimOption& o : sim::SimOptions()) {
        if (!o.fault || KeywordOf(o.name) != name) continue;
        known = true;
        std::string error;
        if (!sim::ApplySimOption(o.name, py::str(value).cast<std::string>(), model, &error)) RaiseBadValue(error);
      }
      if (!known) throw py::type_error("set_faults() got an unexpected keyword argument '" + name + "'");
    }
    Board().SetFaults(model.faults);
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
    for (const auto& f : Board().RecordedFrames())
      frames.emplace_back(reinterpret_cast<const char*>(f.data()), f.size());
    return frames;
  }
  std::size_t FramesReceived() const { return Board().FramesReceived(); }
  bool WaitForFrames(std::size_t frames, double timeout) {
    if (!server_) throw py::value_error("the simulator is closed");
    py::gil_scoped_release release;
    return server_->WaitUntilBytesIn(frames * kFrameSize,
                                     std::chrono::milliseconds(static_cast<long long>(timeout * 1000.0)));
  }

 private:
  static constexpr const char* kFaultNames[] = {"drop_rate",        "short_rate",        "corrupt_rate",
                                                "drop_write_rate",  "silent",            "silent_after",
                                                "once_at_frame",    "once_fault",        "once_count",
                                                "nvm_bad_register", "unchecked_replies", "seed"};
  /// once_fault's values.
  static constexpr std::pair<const char*, sim::ReplyFault> kOnceFaults[] = {
      {"drop", sim::ReplyFault::kDrop}, {"short", sim::ReplyFault::kShort}, {"corrupt", sim::ReplyFault::kCorrupt}};

  sim::SimBoard& Board() const {
    if (!board_) throw py::value_error("the simulator is closed");
    return *board_;
  }

  static bool ApplyFault(const std::string& name, const py::handle& value, sim::FaultSettings& f) {
    const auto rate = [&](double& r) {
      const double v = value.cast<double>();
      if (!(v >= 0.0 && v <= 1.0)) RaiseBadValue(name + " is a fraction from 0 to 1");
      r = v;
    };
    if (name == "drop_rate") rate(f.dropRate);
    else if (name == "short_rate") rate(f.shortRate);
    else if (name == "corrupt_rate") rate(f.corruptRate);
    else if (name == "drop_write_rate") rate(f.dropWriteRate);
    else if (name == "silent") f.silent = value.cast<bool>();
    else if (name == "silent_after") f.silentAfterFrames = value.is_none() ? -1 : value.cast<long>();
    else if (name == "once_at_frame") f.onceAtFrame = value.is_none() ? 0 : value.cast<std::size_t>();
    else if (name == "once_fault" && value.is_none()) f.onceFault = sim::ReplyFault::kNone;
    else if (name == "once_fault") {
      const std::string kind = value.cast<std::string>();
      const auto* known = std::find_if(std::begin(kOnceFaults), std::end(kOnceFaults),
                                       [&](const auto& k) { return kind == k.first; });
      if (known == std::end(kOnceFaults)) RaiseBadValue("once_fault is \"drop\", \"short\" or \"corrupt\"");
      f.onceFault = known->second;
    }
    else if (name == "once_count") {
      const long n = value.cast<long>();
      if (n < 1) RaiseBadValue("once_count is a count of replies, 1 or more");
      f.onceCount = static_cast<std::size_t>(n);
    }
    else if (name == "nvm_bad_register") {
      const int r = value.is_none() ? -1 : value.cast<int>();
      if (r < -1 || r > 29) RaiseBadValue("nvm_bad_register is a register 0..29 (or None)");
      f.nvmBadRegister = r;
    } else if (name == "unchecked_replies") f.uncheckedReplies = value.cast<bool>();
    else if (name == "seed") f.seed = value.cast<std::uint32_t>();
    else return false;
    return true;
  }

  std::unique_ptr<sim::SimBoard> board_;
  std::unique_ptr<sim::PtyServer> server_;
};

}  // namespace

void BindSimulator(py::module_& m) {
  py::class_<PySimulator>(m, "Simulator", R"(The simulated board on a pseudo-terminal: sim.port is its path.
Keyword options are the simulator's (those of `q7215ctl simulate`):
noise=False (readbacks without noise), bridge, low_latency, wire_speed,
latency_timer, usb_frame_us, turnaround_us, noise_seed; and its faults:
drop_rate, short_rate, corrupt_rate, drop_write_rate, silent, silent_after, once_at_frame
with once_fault ("drop", "short" or "corrupt": the reply to that frame,
counted from 1 since the faults were set) and once_count (that many replies
in a row, 1 by default: a damaged reply is read again), nvm_bad_register,
unchecked_replies, seed, late_rate, late_ms, stale_rate, id_run_rate,
block_last_byte ("checksum", "random" or a byte). A context manager that
stops it.)")
      .def(py::init<const py::kwargs&>())
      .def_property_readonly("port", &PySimulator::Port, "The pseudo-terminal's path, for q7215.open().")
      .def("set_faults", &PySimulator::SetFaults, "Sets the board's faults anew (keyword options as above).")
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
      .def("__exit__", [](PySimulator& s, const py::args&) { s.Close(); });
}

}  // namespace motavik::python
