#include "board.h"

#include <pybind11/stl.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "board/system_byte_port.h"
#include "model/config_diff.h"
#include "monitor.h"
#include "services/chip_steps.h"
#include "services/step_capture.h"
#include "values.h"

namespace motavik::python {

using namespace services;

namespace {

/// How long open() waits between tries while its timeout lasts.
constexpr std::chrono::milliseconds kOpenRetry{200};

}  // namespace

void PyBoard::Open(std::optional<std::string> port, std::optional<double> timeout) {
  if (!port) {
    if (const char* named = std::getenv(std::string(kPortVariable).c_str())) {
      if (*named == '\0') RaiseBadValue(EmptyPortVariableText());
      port = named;
    }
  }
  if (port && port->empty()) RaiseBadValue("port " + std::string(kEmptyPortName));
  if (timeout && !(*timeout >= 0.0 && *timeout <= 3600.0)) RaiseBadValue("timeout is from 0 to 3600 s");
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(std::llround(timeout.value_or(0.0) * 1000.0)));
  const Turn turn(*this);
  InterruptWatch watch;
  for (;;) {
    bool opened = false;
    {
      StopScope scope(stops_, watch);
      py::gil_scoped_release release;
      opened = session_->Open(std::make_unique<SystemBytePort>(), MakeDeviceList(port));
    }
    watch.RaiseIfInterrupted();
    if (opened) break;
    const bool worthAnotherTry = notices_.Failed() && !notices_.Failed(Problem::kBadValue);
    const auto again = std::chrono::steady_clock::now() + kOpenRetry;
    if (!worthAnotherTry || again > deadline) {
      notices_.Raise();
      throw std::logic_error("the link did not open and told nothing");
    }
    notices_.Clear();
    session_ = std::make_unique<BoardSession>(notices_, &stops_);
    bool stopped = false;
    {
      py::gil_scoped_release release;
      stopped = watch.WaitUntil(again);
    }
    if (stopped) watch.RaiseIfInterrupted();
  }
  notices_.Raise();  // a note (a board whose replies cannot be checked)
  open_ = true;
}

void PyBoard::Close() {
  const Turn turn(*this);
  if (open_) session_->port().Close();
  open_ = false;
}

std::uint32_t PyBoard::Id() {
  const Turn turn(*this);
  Session();
  return session_->link().lastIdRead();
}

std::string PyBoard::Port() {
  const Turn turn(*this);
  Session();
  return session_->portPath();
}

BoardSession* PyBoard::Session() {
  if (!open_ || !session_) throw py::value_error("the board is closed");
  return session_.get();
}

BoardSession* PyBoard::SessionInTurn() {
  const Turn turn(*this);
  return Session();
}

void PyBoard::RaiseTold() {
  const bool vanished = open_ && notices_.LinkFailed() && !session_->port().IsUsable();
  notices_.Raise(open_ ? session_->portPath() : std::string(), vanished);
}

std::string PyBoard::Repr() {
  const Turn turn(*this);
  if (!open_) return "q7215.Board(closed)";
  return "q7215.Board(port=" + py::repr(py::str(session_->portPath())).cast<std::string>() + ", open)";
}

template <typename Job>
void PyBoard::Run(Job job) {
  Session();
  InterruptWatch watch;
  {
    StopScope scope(stops_, watch);
    py::gil_scoped_release release;
    IoTimer timer(lastIo_);
    job();
  }
  watch.RaiseIfInterrupted();
  RaiseTold();
}

BoardState PyBoard::ReadChipOrRaise() {
  BoardState s;
  Run([&] { ReadChip(*session_, s); });
  if (notices_.Failed()) RaiseTold();
  return s;
}

template <typename Job>
WriteOutcome PyBoard::Write(Job job) {
  Session();
  InterruptWatch watch;
  WriteOutcome out;
  {
    StopScope scope(stops_, watch);
    py::gil_scoped_release release;
    IoTimer timer(lastIo_);
    out = job();
  }
  if (out.end == WriteEnd::kNotWritten) {
    watch.RaiseIfInterrupted("nothing was written");
    RaiseTold();
    throw std::logic_error("the job ended before writing and told nothing");
  }
  RaiseTold();
  watch.RaiseIfInterrupted(std::string(kWriteRanToItsEnd) + ": " + RegistersWritten(out.written) +
                           " written and read back as written");
  return out;
}

py::object PyBoard::Get(const std::string& name) {
  const Field& f = FieldNamed(name);
  const Turn turn(*this);
  BoardState s;
  Run([&] { ReadChipPart(*session_, s, RegistersOf({&f}), kFieldsRead); });
  if (notices_.Failed()) RaiseTold();
  return ValueOf(f, f.Get(s.config));
}

std::vector<int> PyBoard::Set(const py::dict& fields) {
  const std::vector<FieldEdit> edits = EditsOf(fields);
  const Turn turn(*this);
  const WriteOutcome out = Write([&] { return SetFields(*session_, edits); });
  return RegisterNumbers(out.written);
}

ConfigImage PyBoard::ReadConfig(const MotorFacts& facts) {
  ConfigImage c;
  c.values.npp = facts.npp;
  c.values.rShunt = facts.rShunt;
  const Turn turn(*this);
  c.values.config = ReadChipOrRaise().config;
  return c;
}

void PyBoard::WriteConfig(const ConfigImage& config) {
  const Config image = config.values.config;
  const Turn turn(*this);
  Write([&] { return LoadImage(*session_, image, config.given, config.source); });
}

py::list PyBoard::Diff(const ConfigImage& config) {
  const Turn turn(*this);
  const BoardState s = ReadChipOrRaise();
  const ConfigDifferences d = DiffForLoad(s.config, config.values.config, nullptr, config.given);
  py::list changes;
  const py::object change = Type("Change");
  const auto text = [](const Field& f, std::uint32_t code) {
    const auto t = EntryText(f, code);
    return t ? py::object(py::str(*t)) : py::none();
  };
  for (const FieldDifference& f : d.fields)
    changes.append(change(std::string(f.field->name), f.from, f.to, text(*f.field, f.from), text(*f.field, f.to)));
  for (const UnnamedBitsDifference& u : d.unnamedBits)
    changes.append(change("Reg" + std::to_string(u.reg), u.from, u.to, py::none(), py::none()));
  return changes;
}

py::object PyBoard::Status(const MotorFacts& facts) {
  const Turn turn(*this);
  BoardState s;
  Run([&] { (void)ReadStatus(*session_, s); });
  const StatusReport r = MakeStatusReport(s, facts.npp, facts.rShunt);
  const py::object flag = Type("Flag");
  const py::object readback = Type("Readback");
  py::list flags;
  const auto add = [&](const FlagReport& f, int address) {
    flags.append(
        flag(std::string(f.name), std::string(f.fullName), std::string(f.meaning), f.set, address, f.bit, f.masked));
  };
  for (const FlagReport& f : r.statusFlags) add(f, 40);
  add(r.currentLimiting, 40);
  for (const FlagReport& f : r.diagnosticFlags) add(f, 32);
  py::list readbacks;
  for (const ReadbackReport& b : r.readbacks)
    readbacks.append(readback(std::string(b.quantity->csvColumn), b.count,
                              b.value ? py::object(py::float_(*b.value)) : py::none(), std::string(b.quantity->unit),
                              std::string(b.quantity->mainLabel)));
  return Type("Status")(flags, readbacks, r.statusWord, r.diagnosticWord, py::make_tuple(r.latched41, r.latched43));
}

void PyBoard::NvmWrite(const py::object& dsrGiven) {
  const int dsr = DsrOf(dsrGiven);
  const Turn turn(*this);
  Session();
  InterruptWatch watch;
  NvmOutcome out;
  {
    StopScope scope(stops_, watch);
    py::gil_scoped_release release;
    IoTimer timer(lastIo_);
    out = ProgramNvm(*session_, dsr);
  }
  if (out.end == NvmOutcome::End::kDone && !out.succeeded) TellNvmVerdict(notices_, out.result);
  if (out.end != NvmOutcome::End::kDone) {
    watch.RaiseIfInterrupted(out.end == NvmOutcome::End::kStopped ? StoppedNvmWriteState(out.result, dsr)
                                                                    : std::string("nothing was written"));
    RaiseTold();
    return;
  }
  RaiseTold();
  watch.RaiseIfInterrupted("the memory was programmed and read back: Success!");
}

py::object PyBoard::StepResponse(const std::string& name, const py::object& start, const py::object& end,
                                 double before, double after, bool run, const MotorFacts& facts) {
  const Field& field = FieldNamed(name);
  StepRequest r;
  r.field = &field;
  r.startCode = CodeOf(field, start);
  r.endCode = CodeOf(field, end);
  const auto seconds = [](double s, double most, const char* what) {
    if (!std::isfinite(s) || s < 0 || s > most)
      RaiseBadValue(std::string(what) + " takes 0 to " + std::to_string(static_cast<int>(most)) + " seconds");
    return std::chrono::milliseconds(static_cast<long long>(std::llround(s * 1000)));
  };
  r.before = seconds(before, 60, "before");
  r.after = seconds(after, 600, "after");
  if (r.after.count() == 0) RaiseBadValue("after takes more than 0 seconds");
  r.run = run;
  r.npp = facts.npp;
  r.rShunt = facts.rShunt;
  const Turn turn(*this);
  StepCapture c;
  Run([&] { c = CaptureStep(*session_, r); });
  py::list samples;
  py::list times;
  for (const StepSample& s : c.samples) {
    samples.append(SampleOf(s.record));
    times.append(s.time);
  }
  const auto opt = [](const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::none(); };
  const StepMetrics& m = c.metrics;
  const py::object metrics =
      Type("StepMetrics")(opt(m.before), opt(m.after), opt(m.riseTime), opt(m.overshootPercent), opt(m.settlingTime),
                          opt(m.currentPeak), opt(m.currentSettled), m.samples, m.sampleRate, m.lost);
  return Type("StepResponse")(samples, times, c.stepTime, metrics, c.motorStarted);
}

}  // namespace motavik::python
