// The Python module q7215: the demonstration board from a script, over the
// same board services as q7215ctl (src/services), with the simulated board
// behind the same calls. This file only turns the services' results into
// Python objects and their notices into exceptions; every rule lives in the
// services.
//
// Board I/O runs with the GIL released. Ctrl-C during a call is watched by a
// SIGINT handler of our own, chained to the interpreter's, while the call
// runs on the main thread: the job stops at the safe points the command line
// stops at, and the KeyboardInterrupt is raised once it returned.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <pybind11/chrono.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/device_list.h"
#include "board/system_byte_port.h"
#include "model/config_diff.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "services/board_jobs.h"
#include "services/board_session.h"
#include "services/chip_steps.h"
#include "services/config_export.h"
#include "services/field_values.h"
#include "services/step_capture.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_options.h"
#include "tuning/motor_facts.h"
#include "readbacks/readbacks.h"
#include "files/settings_file.h"
#include "tuning/tuning.h"

namespace py = pybind11;
using namespace motavik;
using namespace motavik::services;

namespace {

// ---- Python-side types: exceptions and result records ---------------------------

// Defined in Python: exception classes with two bases, and named tuples
// whose repr shows every field.
constexpr const char* kPythonTypes = R"PY(
import typing as _typing
import datetime as _datetime

class Error(Exception):
    """Every error of the q7215 module."""

class NoBoardError(Error):
    """No board was accepted: no USB bridge found, no such port, or the
    device on the port did not answer as the board."""

class LinkError(Error):
    """A transfer with the board failed: the message says which sequence
    and how its transfers ended (missing, damaged, skipped)."""

class ReadBackError(LinkError):
    """A register written did not read back as written. `registers` lists
    their numbers."""
    registers = []

class BoardBusyError(Error):
    """Another program holds the board's port (the device lock); the
    message names it when the system tells."""

class NvmVerifyError(Error):
    """The non-volatile memory does not hold what was programmed.
    `registers` lists the numbers of the registers that differ or did not
    come back."""
    registers = []

class UnknownFieldError(Error, KeyError):
    """A name no register field has (nothing was sent); the message names
    the close ones."""
    def __str__(self):
        return str(self.args[0]) if self.args else ""

class BadValueError(Error, ValueError):
    """A value its field cannot hold, or a text that names no entry or
    several (nothing was sent)."""

class Value(_typing.NamedTuple):
    """A field's value: its name, register, code and entry text (None for a
    field without a list)."""
    name: str
    register: int
    code: int
    text: _typing.Optional[str]

class Change(_typing.NamedTuple):
    """A field that differs: its codes and entry texts before and after.
    Bits no field names are listed by register, as name "RegN", with the
    whole data words as codes and no texts."""
    name: str
    old: int
    new: int
    old_text: _typing.Optional[str]
    new_text: _typing.Optional[str]

class Flag(_typing.NamedTuple):
    """A status (address 40) or diagnostic (address 32) flag: whether it is
    set, its full name and meaning; `masked` for a maskable status flag
    whose Reg28 bit is set."""
    name: str
    full_name: str
    meaning: str
    set: bool
    address: int
    bit: int
    masked: bool

class Readback(_typing.NamedTuple):
    """A readback: its count (the word as the panel shows it in hex), its
    value in `unit` at its resolution (None when it cannot be computed)."""
    name: str
    word: int
    value: _typing.Optional[float]
    unit: str
    label: str

class Status(_typing.NamedTuple):
    """One look at the chip: every flag (status flags, current limiting,
    diagnostic flags), the seven readbacks, and the raw words."""
    flags: _typing.List[Flag]
    readbacks: _typing.List[Readback]
    status_word: int
    diagnostic_word: int
    latched: _typing.Tuple[int, int]

class Sample(_typing.NamedTuple):
    """One monitor sample: when it was taken (UTC), the eleven board words
    (addresses 32..41 and 43), and the readbacks by name in their units
    (None where a value cannot be computed)."""
    time: _datetime.datetime
    words: _typing.List[int]
    values: _typing.Dict[str, _typing.Optional[float]]

class StepMetrics(_typing.NamedTuple):
    """What a step response says of the speed loop (None where the samples
    cannot tell): the speed before and after the step in rpm, the rise time
    (10 % to 90 % of the change) and the settling time (into a band of 2 % of
    the change, for good) in seconds from the step, the overshoot in % of the
    change, the current's peak and settled value in A, the samples taken, the
    rate reached (samples per second) and the samples lost."""
    speed_before_rpm: _typing.Optional[float]
    speed_after_rpm: _typing.Optional[float]
    rise_time_s: _typing.Optional[float]
    overshoot_pct: _typing.Optional[float]
    settling_time_s: _typing.Optional[float]
    current_peak_a: _typing.Optional[float]
    current_settled_a: _typing.Optional[float]
    samples: int
    sample_rate_hz: float
    lost: int

class StepResponse(_typing.NamedTuple):
    """A step response: each sample with its time in seconds since the
    first (`times`), when the step was sent (`step_time`, on the same
    clock), its metrics, and whether the capture started the motor (and
    stopped it after)."""
    samples: _typing.List[Sample]
    times: _typing.List[float]
    step_time: float
    metrics: StepMetrics
    motor_started: bool

    def dataframe(self):
        """The samples as a pandas DataFrame indexed by `times` (needs pandas)."""
        import pandas
        rows = [dict(s.values) for s in self.samples]
        return pandas.DataFrame(rows, index=pandas.Index(self.times, name="t_s"))
)PY";

// The class is looked up in the imported module on each call, so no C++ static holds a Python
// reference past interpreter shutdown. The GIL must be held, and the name must be one that
// kPythonTypes defines; otherwise the attribute lookup raises instead of returning null.
py::object Type(const char* name) { return py::module_::import("q7215").attr(name); }

// ---- Ctrl-C ------------------------------------------------------------------------

std::atomic<bool> interrupted{false};
// Filled by the sigaction call in InterruptWatch's constructor and put back by its destructor;
// OnInterrupt reads it to pass the signal on. There is one slot for the whole process, so two
// watches must not be active at the same time.
struct sigaction interpreterHandler {};
// Both ends of the self-pipe made once at module import. They stay -1 if pipe2 failed; each user
// checks for that, and Ctrl-C is then noticed through the flag alone.
int wakeRead = -1, wakeWrite = -1;

// Runs in signal context, possibly in the middle of an allocation or with the GIL held by another
// thread. It therefore keeps to an atomic store, a write and the saved C handler; adding Python
// calls, locks or allocation here could deadlock or corrupt state.
extern "C" void OnInterrupt(int signo) {
  // The flag is set before the byte is written. WaitUntil drains the pipe and then looks at the
  // flag again, so with the order reversed it could swallow the byte, still see false and go back
  // to sleep.
  interrupted.store(true);
  if (wakeWrite >= 0) {
    // The byte's value carries no meaning; its arrival is what ends the poll. The result of the
    // write is ignored because a full pipe already holds bytes that will wake the reader.
    const char byte = 1;
    (void)!::write(wakeWrite, &byte, 1);
  }
  // The interpreter's own handler notes the signal too: it raises the
  // KeyboardInterrupt once the call returns.
  if ((interpreterHandler.sa_flags & SA_SIGINFO) == 0 && interpreterHandler.sa_handler != SIG_DFL &&
      interpreterHandler.sa_handler != SIG_IGN)
    interpreterHandler.sa_handler(signo);
}

/// While it lives (made with the GIL held, on any thread), Ctrl-C asks the
/// job to stop: only on the main thread, and only while SIGINT raises
/// KeyboardInterrupt there (a script's own handler is left alone).
class InterruptWatch final : public StopSource {
 public:
  // Decides once, at construction, whether this call is watched. The Python lookups need the GIL,
  // so a watch has to be made before gil_scoped_release and outlive it.
  InterruptWatch() {
    const py::module_ threading = py::module_::import("threading");
    const py::module_ signal = py::module_::import("signal");
    // Python runs its signal handlers on the main thread only, so a KeyboardInterrupt could not be
    // raised from a call on any other thread.
    const bool mainThread = threading.attr("current_thread")().is(threading.attr("main_thread")());
    const bool defaultHandler = signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
    // watching_ stays false on this path. StopRequested then answers false, WaitUntil becomes a
    // plain timed wait, and the destructor leaves the signal handler alone.
    if (!mainThread || !defaultHandler) return;
    // Clears a Ctrl-C left over from an earlier call, which would otherwise stop this job before
    // it began. It has to come before our handler is installed, or a fresh signal could be erased.
    interrupted.store(false);
    char drain[64];
    // Empties bytes left by earlier signals so that the first poll does not wake for nothing. The
    // loop ends because the pipe is non-blocking: read returns -1 once nothing is left.
    while (wakeRead >= 0 && ::read(wakeRead, drain, sizeof drain) > 0) {
    }
    struct sigaction ours {};
    ours.sa_handler = OnInterrupt;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART | SA_ONSTACK;  // a transfer in progress goes on
    // The same call installs our handler and saves the previous one for chaining and restoring. If
    // it fails, nothing was changed and the watch counts as inactive.
    watching_ = ::sigaction(SIGINT, &ours, &interpreterHandler) == 0;
  }
  ~InterruptWatch() override {
    // Restores the interpreter's handler only if this watch replaced it. Without that test an
    // inactive watch would install whatever interpreterHandler last held.
    if (watching_) ::sigaction(SIGINT, &interpreterHandler, nullptr);
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Touches nothing but a member fixed at construction and an atomic, so services may ask it while
  // the GIL is released.
  bool StopRequested() const override { return watching_ && interrupted.load(); }

  /// Waits until `deadline`; true as soon as Ctrl-C came.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    // Each wake-up, whether from a byte, a timeout or a signal that ended poll early, leads back
    // to the same two questions: was a stop requested, and is the deadline past. The result of
    // poll itself is therefore not needed.
    for (;;) {
      if (StopRequested()) return true;
      // Rounding up matters: with 0.4 ms left, truncation would give 0 and report the deadline as
      // reached too early, while ceil gives 1 and waits once more.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // poll skips a negative descriptor, so an unwatched call simply sleeps for the timeout. One
      // sleep is capped at 60000 ms, which keeps the narrowing to int in range; a longer wait just
      // takes more rounds.
      pollfd fd{watching_ ? wakeRead : -1, POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000 * 60)));
      // Drained here so that the next poll sleeps again if the flag turns out not to be set; the
      // stop itself is decided from the flag at the top of the loop.
      if (fd.revents & POLLIN) {
        char drain[64];
        while (::read(wakeRead, drain, sizeof drain) > 0) {
        }
      }
    }
  }

  /// With the GIL held, after the job: raises the KeyboardInterrupt of a
  /// Ctrl-C that came meanwhile, with `note` added (what the job did).
  void RaiseIfInterrupted(const std::string& note = {}) const {
    // Returning quietly is the normal case, which lets callers invoke this after every job without
    // testing first. An unwatched call always takes this path.
    if (!StopRequested()) return;
    // The interpreter's C handler only marked the signal as pending. This call runs the
    // Python-level handler now, and a nonzero result means it left an exception set.
    if (PyErr_CheckSignals() != 0) {
      if (!note.empty()) {
        // Taking the error into e also clears Python's error indicator, which must be clear before
        // the attribute calls that follow.
        py::error_already_set e;
        // Exceptions have add_note only from Python 3.11 on. On older interpreters the note is
        // dropped and the KeyboardInterrupt is raised without it.
        if (py::hasattr(e.value(), "add_note")) e.value().attr("add_note")(note);
        throw e;
      }
      throw py::error_already_set();
    }
    // The interpreter's handler did not raise (it was replaced meanwhile):
    // the job stopped all the same, so the script hears of it.
    PyErr_SetString(PyExc_KeyboardInterrupt, note.c_str());
    throw py::error_already_set();
  }

 private:
  bool watching_ = false;
};

// ---- notices into exceptions ------------------------------------------------------------

/// Collects a job's notices (with the GIL released); raises them afterwards.
class CollectedNotices final : public Notices {
 public:
  // Called by the services while the GIL is released, so it only stores a copy. Creating Python
  // objects or warnings has to wait for Raise.
  void Tell(const Notice& notice) override { notices_.push_back(notice); }
  void Clear() { notices_.clear(); }
  bool Failed() const {
    for (const Notice& n : notices_)
      if (IsFailure(n.problem)) return true;
    return false;
  }

  /// With the GIL held: warns of each note, then raises the failures told,
  /// if any, as one exception of the kind of the most telling of them.
  void Raise() {
    // The list is emptied before anything can throw, so a notice told in this call is not raised a
    // second time by the next call on the same board.
    std::vector<Notice> notices;
    notices.swap(notices_);
    std::vector<const Notice*> failures;
    for (const Notice& n : notices) {
      // Failures are held back while the notes go out as warnings, so a script sees the notes even
      // when the call ends in an exception. The pointers refer to the local vector, which is no
      // longer changed.
      if (IsFailure(n.problem))
        failures.push_back(&n);
      else if (PyErr_WarnEx(PyExc_UserWarning, n.text.c_str(), 1) != 0)
        throw py::error_already_set();  // warnings turned into errors
    }
    if (failures.empty()) return;
    // The verdict on the memory or the read-back says more than the link
    // failures that may come with it.
    const Notice* main = failures.front();
    for (const Notice* n : failures)
      if (n->problem == Problem::kNvmVerify) main = n;
    // All failure texts are joined with "; " in the order told, whichever one decides the
    // exception's class; only the main failure contributes its hint.
    std::string message;
    std::vector<int> registers;
    for (const Notice* n : failures) {
      message += (message.empty() ? "" : "; ") + n->text;
      // Bit r of the mask stands for register r. A mask of 0x02200000 has bits 21 and 25 set and
      // adds 21 and 25 to the list.
      for (int r = 0; r < kRegisterCount; ++r)
        if ((n->registers >> r) & 1u) registers.push_back(r);
    }
    if (!main->hint.empty()) message += "\nhint: " + main->hint;
    // The base class is the fallback for a problem that has no class of its own. Each name must
    // match a class in kPythonTypes, since Type looks it up by this string.
    const char* type = "Error";
    switch (main->problem) {
      case Problem::kUnknownField: type = "UnknownFieldError"; break;
      case Problem::kBadValue: type = "BadValueError"; break;
      case Problem::kNoBoard: type = "NoBoardError"; break;
      case Problem::kBusy: type = "BoardBusyError"; break;
      case Problem::kLink: type = "LinkError"; break;
      case Problem::kReadBack: type = "ReadBackError"; break;
      case Problem::kNvmVerify: type = "NvmVerifyError"; break;
      case Problem::kNote: break;
    }
    const py::object cls = Type(type);
    py::object error = cls(message);
    // Sets the list on the instance, covering the empty class-level list. Other exception classes
    // declare no registers attribute, so they get none here.
    if (main->problem == Problem::kNvmVerify || main->problem == Problem::kReadBack)
      error.attr("registers") = registers;
    PyErr_SetObject(cls.ptr(), error.ptr());
    throw py::error_already_set();
  }

 private:
  std::vector<Notice> notices_;
};

/// Raises a BadValueError at once.
[[noreturn]] void RaiseBadValue(const std::string& message) {
  // Going through CollectedNotices keeps the choice of exception class in one place. The throw
  // after Raise satisfies [[noreturn]], because Raise itself can return when it holds no failure.
  CollectedNotices n;
  n.Tell({Problem::kBadValue, message, {}, 0});
  n.Raise();
  throw std::logic_error("unreachable");
}

// ---- motor facts in SI units ---------------------------------------------------------------

/// A sense resistor in ohm as the conversions take it: whole milliohm in range.
std::int32_t MilliohmOf(double ohm) {
  // Multiplying by 1000 in binary floating point can miss the whole number by a tiny amount, hence
  // the 1e-6 tolerance. For 0.0105 ohm the product is about 10.5, which lies half a milliohm from
  // the nearest whole number and is refused.
  const double mohm = ohm * 1000.0;
  const double whole = std::round(mohm);
  const motor::FactRange& range = motor::kSenseResistorMilliohm;
  // NaN must be caught by isfinite, because every later comparison with NaN is false and would let
  // it through to the integer cast.
  if (!std::isfinite(ohm) || std::fabs(mohm - whole) > 1e-6 || whole < range.min || whole > range.max)
    RaiseBadValue("rshunt " + py::repr(py::float_(ohm)).cast<std::string>() +
                  " ohm is not a whole number of milliohm from " + std::to_string(range.min) + " to " +
                  std::to_string(range.max) + " mohm");
  // The range check above has already bounded the value, so the cast cannot overflow, and after
  // rounding it loses nothing.
  return static_cast<std::int32_t>(whole);
}

std::int32_t PolePairsOf(int npp) {
  // Both limits are accepted values. The range comes from the shared motor facts, so the error
  // text follows if the limits change there.
  const motor::FactRange& range = motor::kPolePairs;
  if (npp < range.min || npp > range.max)
    RaiseBadValue("npp " + std::to_string(npp) + " is outside " + std::to_string(range.min) + ".." +
                  std::to_string(range.max));
  return npp;
}

// ---- field values -------------------------------------------------------------------

py::object ValueOf(const Field& f, std::uint32_t code) {
  // An empty result becomes None in the record, which lets a script tell a code without entry text
  // from one that has it.
  const auto text = EntryText(f, code);
  return Type("Value")(std::string(f.name), f.reg, code, text ? py::object(py::str(*text)) : py::none());
}

/// A value as a script gives it: an int is a code, a str a code or an
/// entry text (as q7215ctl takes it).
std::string ValueText(const py::handle& value) {
  // Python's bool is a subclass of int, so it must be tested first: str(True) would give "True",
  // which is not a code. True becomes "1" and False "0".
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "1" : "0";
  if (py::isinstance<py::int_>(value)) {
    // Passed on as decimal text rather than converted to a C++ integer, so a Python int of any
    // size reaches CheckFieldEdits without a cast that could overflow here.
    const std::string digits = py::str(value).cast<std::string>();
    // Refused before the field is known, since no code is negative; the message can then name the
    // actual cause.
    if (digits.starts_with('-')) RaiseBadValue("code " + digits + " is negative");
    return digits;
  }
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  throw py::type_error("a field's value is an int (its code) or a str (a code or an entry text), not " +
                       py::str(value.get_type().attr("__name__")).cast<std::string>());
}

/// Every name and value checked before anything is sent.
std::vector<FieldEdit> EditsOf(const py::dict& fields) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Conversion errors surface while the pairs are being built, so a value of the wrong type raises
  // TypeError before any name is looked up. Pairs keep the dict's insertion order.
  for (const auto& [name, value] : fields) pairs.emplace_back(py::str(name).cast<std::string>(), ValueText(value));
  CollectedNotices notices;
  const std::optional<std::vector<FieldEdit>> edits = CheckFieldEdits(notices, pairs, false);
  // Relies on CheckFieldEdits telling at least one failure whenever it returns nothing. Raise then
  // throws, and the dereference below is reached only with a value.
  if (!edits) notices.Raise();
  return *edits;
}

const Field& FieldNamed(const std::string& name) {
  CollectedNotices notices;
  // The same contract as in EditsOf: a null result must come with a failure told, or the return
  // below would dereference null.
  const Field* f = FindFieldOrExplain(notices, name);
  if (!f) notices.Raise();
  return *f;
}

std::vector<int> RegisterNumbers(std::uint32_t registers) {
  std::vector<int> numbers;
  // The reverse of a register mask, in ascending order and without repeats: a mask with bits 21
  // and 25 set gives [21, 25], and a mask of 0 gives an empty list.
  for (int n = 0; n < kRegisterCount; ++n)
    if ((registers >> n) & 1u) numbers.push_back(n);
  return numbers;
}

// ---- Config ---------------------------------------------------------------------------

/// A register image with the two motor facts no register holds.
struct ConfigImage {
  SettingsValues values;
  /// The registers given (bit n: Reg n): every one, but for a settings file
  /// that gave only some, until a word is set; write_config writes only
  /// these, as q7215ctl load does.
  std::uint32_t given = kEveryRegister;
  /// Where the words came from, for what a load says.
  std::string source = "the configuration";

  ConfigImage() {
    // Starts from the register defaults, so a file or word list laid over the image leaves a
    // defined value in every register it does not mention. The two motor facts keep the defaults
    // of SettingsValues.
    for (int n = 0; n < kRegisterCount; ++n) values.config[n] = RegisterDefaults[n];
  }

  std::uint32_t Get(const std::string& name) const { return FieldNamed(name).Get(values.config); }
  void Set(const std::string& name, const py::handle& value) {
    const std::vector<FieldEdit> edits = EditsOf(py::dict(py::arg(name.c_str()) = value));
    edits.front().field->Set(values.config, edits.front().code);
    given |= 1u << edits.front().field->reg;
  }
  std::vector<std::uint32_t> Words() const {
    std::vector<std::uint32_t> words;
    for (int n = 0; n < kRegisterCount; ++n) words.push_back(static_cast<std::uint32_t>(values.config[n]));
    return words;
  }
  void SetWords(const std::vector<std::uint32_t>& words) {
    if (words.size() != static_cast<std::size_t>(kRegisterCount))
      RaiseBadValue("a configuration has " + std::to_string(kRegisterCount) + " words, not " +
                    std::to_string(words.size()));
    for (int n = 0; n < kRegisterCount; ++n) {
      if (words[n] & ~static_cast<std::uint32_t>(DataMask(n)))
        RaiseBadValue("Reg" + std::to_string(n) + " word " + std::to_string(words[n]) +
                      " has bits outside its data bits");
    }
    for (int n = 0; n < kRegisterCount; ++n) values.config[n] = static_cast<std::int32_t>(words[n]);
    given = kEveryRegister;
  }
  py::list Fields() const {
    py::list all;
    for (const Field& f : FieldCatalogue()) all.append(ValueOf(f, f.Get(values.config)));
    return all;
  }
};

// ---- the board ------------------------------------------------------------------------

/// Measures the time a call spends in board I/O with the GIL released, for
/// the benchmark of the module's own cost (Board._last_io_seconds).
class IoTimer {
 public:
  // Holds a reference to the caller's variable, which must outlive the timer. The steady clock
  // keeps the measurement free of system time changes.
  explicit IoTimer(double& seconds) : seconds_(seconds), start_(std::chrono::steady_clock::now()) {}
  // The timer is declared after gil_scoped_release in its callers, so it is destroyed first. The
  // time spent waiting to get the GIL back is therefore not counted.
  ~IoTimer() { seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  IoTimer(const IoTimer&) = delete;
  IoTimer& operator=(const IoTimer&) = delete;

 private:
  double& seconds_;
  std::chrono::steady_clock::time_point start_;
};

/// What a script may give as DSR: a bool, or the int 0 or 1.
int DsrOf(const py::handle& dsr) {
  if (py::isinstance<py::bool_>(dsr)) return dsr.cast<bool>() ? 1 : 0;
  if (py::isinstance<py::int_>(dsr)) {
    if (dsr.equal(py::int_(0))) return 0;
    if (dsr.equal(py::int_(1))) return 1;
    RaiseBadValue("dsr is 0 or 1 (or a bool), not " + py::repr(dsr).cast<std::string>());
  }
  throw py::type_error("dsr is a bool or the int 0 or 1, not " +
                       py::str(dsr.get_type().attr("__name__")).cast<std::string>());
}

class PyBoard {
 public:
  // The session keeps using notices_ and stops_ for its whole life, so both are handed over
  // already constructed; see the order of the members at the end of the class.
  PyBoard() : session_(std::make_unique<BoardSession>(notices_, &stops_)) {}

  /// A call's turn at the board: calls from several threads take turns, one
  /// whole call at a time (its notices, its stop source, its transfers). The
  /// turn is waited for with the GIL released, so the thread whose call holds
  /// it can take the GIL back to end its call.
  class Turn {
   public:
    explicit Turn(PyBoard& board) {
      py::gil_scoped_release release;
      lock_ = std::unique_lock<std::mutex>(board.calls_);
    }

   private:
    std::unique_lock<std::mutex> lock_;
  };

  void Open(const std::optional<std::string>& port) {
    if (port && port->empty()) RaiseBadValue("port " + std::string(kEmptyPortName));
    const Turn turn(*this);
    InterruptWatch watch;
    bool opened = false;
    {
      StopScope scope(stops_, watch);
      py::gil_scoped_release release;
      opened = session_->Open(std::make_unique<SystemBytePort>(), MakeDeviceList(port));
    }
    watch.RaiseIfInterrupted();
    notices_.Raise();
    if (!opened) throw std::logic_error("the link did not open and told nothing");
    open_ = true;
  }

  /// Closes the port; the session stays for a monitor that still refers
  /// to it (its next sample then raises).
  void Close() {
    const Turn turn(*this);
    if (open_) session_->port().Close();
    open_ = false;
  }

  std::uint32_t Id() {
    const Turn turn(*this);
    Session();
    return session_->link().lastIdRead();
  }
  std::string Port() {
    const Turn turn(*this);
    Session();
    return session_->portPath();
  }

  py::object Get(const std::string& name) {
    const Field& f = FieldNamed(name);
    const Turn turn(*this);
    BoardState s;
    Run([&] { ReadChipPart(*session_, s, RegistersOf({&f}), kFieldsRead); });
    if (notices_.Failed()) notices_.Raise();
    return ValueOf(f, f.Get(s.config));
  }

  std::vector<int> Set(const py::dict& fields) {
    const std::vector<FieldEdit> edits = EditsOf(fields);
    const Turn turn(*this);
    const WriteOutcome out = Write([&] { return SetFields(*session_, edits); });
    return RegisterNumbers(out.written);
  }

  ConfigImage ReadConfig(int npp, double rshunt) {
    ConfigImage c;
    c.values.npp = PolePairsOf(npp);
    c.values.rShunt = MilliohmOf(rshunt);
    const Turn turn(*this);
    c.values.config = ReadChipOrRaise().config;
    return c;
  }

  void WriteConfig(const ConfigImage& config) {
    const Config image = config.values.config;
    const Turn turn(*this);
    Write([&] { return LoadImage(*session_, image, config.given, config.source); });
  }

  py::list Diff(const ConfigImage& config) {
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

  py::object Status(int npp, double rshunt) {
    const std::int32_t pairs = PolePairsOf(npp);
    const std::int32_t mohm = MilliohmOf(rshunt);
    const Turn turn(*this);
    BoardState s;
    bool ok = false;
    Run([&] { ok = ReadStatus(*session_, s); });
    (void)ok;
    const StatusReport r = MakeStatusReport(s, pairs, mohm);
    const py::object flag = Type("Flag");
    const py::object readback = Type("Readback");
    py::list flags;
    const auto add = [&](const FlagReport& f, int address) {
      flags.append(flag(std::string(f.name), std::string(f.fullName), std::string(f.meaning), f.set, address,
                        f.bit, f.masked));
    };
    for (const FlagReport& f : r.statusFlags) add(f, 40);
    add(r.currentLimiting, 40);
    for (const FlagReport& f : r.diagnosticFlags) add(f, 32);
    py::list readbacks;
    for (const ReadbackReport& b : r.readbacks)
      readbacks.append(readback(std::string(b.quantity->monitorName), b.count,
                                b.value ? py::object(py::float_(*b.value)) : py::none(),
                                std::string(b.quantity->unit), std::string(b.quantity->mainLabel)));
    return Type("Status")(flags, readbacks, r.statusWord, r.diagnosticWord, py::make_tuple(r.latched41, r.latched43));
  }

  void NvmWrite(const py::object& dsrGiven) {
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
      notices_.Raise();
      return;
    }
    notices_.Raise();
    watch.RaiseIfInterrupted("the memory was programmed and read back: Success!");
  }

  py::object StepResponse(const std::string& name, const py::object& start, const py::object& end, double before,
                          double after, bool run, int npp, double rshunt) {
    const Field& field = FieldNamed(name);
    StepRequest r;
    r.field = &field;
    r.startCode = EditsOf(py::dict(py::arg(std::string(field.name).c_str()) = start)).front().code;
    r.endCode = EditsOf(py::dict(py::arg(std::string(field.name).c_str()) = end)).front().code;
    const auto seconds = [](double s, double most, const char* what) {
      if (!std::isfinite(s) || s < 0 || s > most)
        RaiseBadValue(std::string(what) + " takes 0 to " + std::to_string(static_cast<int>(most)) + " seconds");
      return std::chrono::milliseconds(static_cast<long long>(std::llround(s * 1000)));
    };
    r.before = seconds(before, 60, "before");
    r.after = seconds(after, 600, "after");
    if (r.after.count() == 0) RaiseBadValue("after takes more than 0 seconds");
    r.run = run;
    r.npp = PolePairsOf(npp);
    r.rShunt = MilliohmOf(rshunt);
    const Turn turn(*this);
    StepCapture c;
    Run([&] { c = CaptureStep(*session_, r); });
    py::list samples;
    py::list times;
    for (const StepSample& s : c.samples) {
      samples.append(Monitor::SampleOf(s.record));
      times.append(s.time);
    }
    const auto opt = [](const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::none(); };
    const StepMetrics& m = c.metrics;
    const py::object metrics = Type("StepMetrics")(opt(m.before), opt(m.after), opt(m.riseTime),
                                                   opt(m.overshootPercent), opt(m.settlingTime), opt(m.currentPeak),
                                                   opt(m.currentSettled), m.samples, m.sampleRate, m.lost);
    return Type("StepResponse")(samples, times, c.stepTime, metrics, c.motorStarted);
  }

  /// One monitor: its sampler and the interrupt watch of each sample.
  class Monitor {
   public:
    Monitor(PyBoard& board, std::optional<std::uint64_t> count, double interval, int npp, double rshunt,
            bool stopOnLoss)
        : board_(board),
          count_(count),
          sampler_(*board.SessionInTurn(), PolePairsOf(npp), MilliohmOf(rshunt),
                   std::chrono::milliseconds(static_cast<long long>(std::llround(interval * 1000.0))),
                   stopOnLoss ? ReadbackSampler::OnLoss::kStop : ReadbackSampler::OnLoss::kGoOn) {
      if (!(interval >= 0.0) || interval > 3600.0) RaiseBadValue("interval is from 0 to 3600 s");
    }

    py::object Next() {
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
        const Turn turn(board_);
        board_.Session();
        ReadbackSampler::Next next = ReadbackSampler::Next::kFailed;
        ReadbackRecord record;
        bool begun = begun_;
        {
          StopScope scope(board_.stops_, watch);
          py::gil_scoped_release release;
          IoTimer timer(board_.lastIo_);
          if (!begun) begun = sampler_.Begin();
          if (begun) next = sampler_.Take(record);
        }
        begun_ = begun;
        if (next == ReadbackSampler::Next::kFailed && sampler_.losses().total() != 0)
          board_.notices_.Tell({Problem::kNote, LostSamplesText(sampler_.losses(), sampler_.taken()), {}, 0});
        watch.RaiseIfInterrupted();
        board_.notices_.Raise();
        if (next == ReadbackSampler::Next::kLost) continue;
        if (next != ReadbackSampler::Next::kSample) throw std::logic_error("the sample failed and told nothing");
        return SampleOf(record);
      }
    }

    std::uint64_t Dropped() const { return sampler_.losses().total(); }
    std::uint64_t Missing() const { return sampler_.losses().missing; }
    std::uint64_t Damaged() const { return sampler_.losses().damaged; }

    static py::object SampleOf(const ReadbackRecord& record) {
      py::dict values;
      for (const ReadbackQuantity& q : ReadbackQuantities()) {
        // A quantity that cannot be computed keeps its key with None, so a script can rely on the
        // same set of names in every sample. Other values are rounded to the resolution of their
        // quantity.
        const std::optional<double>& v = record.values[q.id];
        values[py::str(std::string(q.monitorName))] = v ? py::object(py::float_(AtResolution(q, *v))) : py::none();
      }
      std::vector<std::uint32_t> words;
      for (std::int32_t w : record.words) words.push_back(static_cast<std::uint32_t>(w));
      const py::module_ datetime = py::module_::import("datetime");
      // The count is in microseconds. For 1700000000250000 the division gives 1700000000 whole
      // seconds and the remainder 250000 gives 0.25, so fromtimestamp receives 1700000000.25.
      const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(record.time.time_since_epoch()).count();
      const py::object time = datetime.attr("datetime").attr("fromtimestamp")(
          static_cast<double>(ms / 1000000) + static_cast<double>(ms % 1000000) / 1e6,
          datetime.attr("timezone").attr("utc"));
      return Type("Sample")(time, words, values);
    }

   private:
    /// At the end of a stream of `count` samples: a warning naming the
    /// samples lost, if any.
    void WarnOfLosses() {
      if (warned_ || sampler_.losses().total() == 0) return;
      warned_ = true;
      const std::string text = LostSamplesText(sampler_.losses(), sampler_.taken());
      if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
    }

    PyBoard& board_;
    std::optional<std::uint64_t> count_;
    ReadbackSampler sampler_;
    bool begun_ = false;
    bool warned_ = false;
  };

 private:
  /// The StopSource the session asks: the interrupt watch of the call in
  /// progress, if any.
  struct Stops final : StopSource {
    // Null between calls. It points to a watch on the stack of the call in progress, so it must
    // never outlast that call; StopScope sees to this, also when an exception is thrown.
    const InterruptWatch* watch = nullptr;
    bool StopRequested() const override { return watch && watch->StopRequested(); }
  };
  struct StopScope {
    StopScope(Stops& stops, const InterruptWatch& watch) : stops_(stops) { stops_.watch = &watch; }
    ~StopScope() { stops_.watch = nullptr; }
    Stops& stops_;
  };

  /// The session of an open board; the caller holds the turn.
  BoardSession* Session() {
    if (!open_ || !session_) throw py::value_error("the board is closed");
    return session_.get();
  }
  /// The session of an open board, checked in a turn of its own.
  BoardSession* SessionInTurn() {
    const Turn turn(*this);
    return Session();
  }

  /// Runs a reading job with the GIL released; raises what it told, or the
  /// KeyboardInterrupt of a Ctrl-C.
  template <typename Job>
  void Run(Job job) {
    // Checked before the watch is installed, so a closed board raises ValueError without the
    // signal handler being touched.
    Session();
    InterruptWatch watch;
    {
      StopScope scope(stops_, watch);
      py::gil_scoped_release release;
      IoTimer timer(lastIo_);
      // The job runs without the GIL and must not create, copy or read Python objects; results go
      // out through variables captured by reference.
      job();
    }
    // For a read the interrupt outranks the notices, since nothing on the chip was changed that
    // the script would need to hear about. Write orders these two the other way round.
    watch.RaiseIfInterrupted();
    notices_.Raise();
  }

  BoardState ReadChipOrRaise() {
    BoardState s;
    Run([&] { ReadChip(*session_, s); });
    if (notices_.Failed()) notices_.Raise();
    return s;
  }

  /// Runs a writing job: before the write, Ctrl-C stops it with nothing
  /// written; once the write has begun it runs to its end and the
  /// KeyboardInterrupt follows, noting what was written. A failure outranks
  /// the interrupt, as in q7215ctl's exit status.
  template <typename Job>
  WriteOutcome Write(Job job) {
    Session();
    InterruptWatch watch;
    WriteOutcome out;
    {
      StopScope scope(stops_, watch);
      py::gil_scoped_release release;
      IoTimer timer(lastIo_);
      out = job();
    }
    // Nothing reached the chip on this path, so an interrupt may be reported first. The
    // logic_error keeps a job that gave no reason from looking like a successful write.
    if (out.end == WriteEnd::kNotWritten) {
      watch.RaiseIfInterrupted("nothing was written");
      notices_.Raise();
      throw std::logic_error("the job ended before writing and told nothing");
    }
    notices_.Raise();
    watch.RaiseIfInterrupted(std::string(kWriteRanToItsEnd) + ": " + RegistersWritten(out.written) +
                             " written and read back as written");
    // Reached only when no failure was told and no interrupt came, so a caller that gets the
    // outcome can take out.written as the registers written and confirmed.
    return out;
  }

  std::mutex calls_;  // the turn of the call in progress (Turn)
  CollectedNotices notices_;
  Stops stops_;
  std::unique_ptr<BoardSession> session_;
  bool open_ = false;

 public:
  /// Seconds the last call spent in board I/O (the services' job).
  double lastIo_ = 0.0;
};

// ---- the simulator ------------------------------------------------------------------------

/// "latency_timer" for "--latency-timer".
std::string KeywordOf(std::string_view option) {
  // Assumes the option begins with two dashes. For "--latency-timer" substr(2) leaves
  // "latency-timer", and the loop turns the remaining dash into an underscore.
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
    // Only the server goes. board_ is kept, so a script can still read registers and recorded
    // frames after the with block, while Port() returns an empty string.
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
    // Copied into bytes objects, so the list a script holds does not change when more frames
    // arrive or the record is cleared.
    std::vector<py::bytes> frames;
    for (const auto& f : Board().RecordedFrames())
      frames.emplace_back(reinterpret_cast<const char*>(f.data()), f.size());
    return frames;
  }
  std::size_t FramesReceived() const { return Board().FramesReceived(); }
  bool WaitForFrames(std::size_t frames, double timeout) {
    if (!server_) throw py::value_error("the simulator is closed");
    // Released because the wait can last the whole timeout: another Python thread may be the one
    // that sends the frames, and it could not run otherwise.
    py::gil_scoped_release release;
    // The server counts bytes, not frames, so the count is multiplied by the frame size: 3 frames
    // mean 39 bytes. The timeout is cut to whole milliseconds.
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

  static constexpr std::size_t kFrameSize = 13;
  // The server is given a reference to *board_, so it is declared after the board and destroyed
  // before it. Swapping the two would leave the server with a dangling reference during
  // destruction.
  std::unique_ptr<sim::SimBoard> board_;
  std::unique_ptr<sim::PtyServer> server_;
};

py::dict Tune(int maxSpeed, int polePairs, int accelPercent, int pwmCode) {
  // Pole pairs and acceleration are passed as codes counted from zero: pole_pairs=4 and
  // accel_percent=50 go in as 3 and 49. The speed and the PWM code are passed unchanged.
  const TuningInput input{maxSpeed, polePairs - 1, accelPercent - 1, pwmCode};
  const std::optional<TuningPlan> plan = maxSpeed > 0 ? PlanTuning(input) : std::nullopt;
  // Covers both a speed of zero or less, which never reaches PlanTuning, and an input the planner
  // refuses. value_or supplies a general text when no specific problem is found.
  if (!plan) RaiseBadValue(TuningInputProblem(input).value_or("the input cannot be tuned"));
  py::dict fields;
  // A Python dict keeps insertion order, so the fields reach board.set in the order FinalStores
  // lists them.
  for (const TunedField& f : FinalStores(*plan)) fields[py::str(std::string(f.name))] = f.code;
  return fields;
}

}  // namespace

// The Python classes are created before any binding can be called, because Type() fetches them
// from this module by name. The module name here must stay the one Type() imports.
PYBIND11_MODULE(q7215, m) {
  m.doc() = R"(The Q7215 demonstration board from Python.

Everything q7215ctl does, on the same board services, with a simulated
board behind the same calls:

    import q7215
    with q7215.Simulator(noise=False) as sim:
        with q7215.open(sim.port) as board:
            board.get("SG")                # Value(name='SG', register=21, code=5, text='11')
            board.set(SG=5, CM="current")  # one pass, read back: [21, 25]
            cfg = board.read_config()      # cfg["SG"], cfg.words, cfg.save(path)
            for s in board.monitor(count=10):
                print(s.time, s.values["speed"])

Errors are exceptions under q7215.Error: NoBoardError, BoardBusyError,
LinkError (ReadBackError), NvmVerifyError, and UnknownFieldError (a
KeyError) and BadValueError (a ValueError) before anything is sent.
Ctrl-C stops a call where q7215ctl would stop; a write that has begun runs
to its end first. Board I/O releases the GIL.)";

  // The record types and exceptions, defined in Python in the module's own
  // namespace.
  py::exec(kPythonTypes, m.attr("__dict__"));
  // Fixes the module name shown in tracebacks and used by pickle for these classes. A class added
  // to kPythonTypes needs its name in this list as well.
  for (const char* name : {"Error", "NoBoardError", "LinkError", "ReadBackError", "BoardBusyError", "NvmVerifyError",
                           "UnknownFieldError", "BadValueError", "Value", "Change", "Flag", "Readback", "Status",
                           "Sample"})
    m.attr(name).attr("__module__") = "q7215";

  int wake[2];
  // Non-blocking for two reasons: the signal handler must never hang on a full pipe, and the drain
  // loops need read to fail once the pipe is empty. O_CLOEXEC keeps the descriptors out of
  // programs the script starts.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = wake[0];
    wakeWrite = wake[1];
  }

  py::class_<ConfigImage>(m, "Config", R"(A register image: the 31 register words, and the two motor facts no
register holds (the sense resistor in ohm, the pole pairs).

cfg["SG"] is a field's code; cfg["CM"] = "current" sets one (a code or an
entry text, checked). Config() holds the register defaults.)")
      .def(py::init([](std::optional<std::vector<std::uint32_t>> words, double rshunt, int npp) {
             ConfigImage c;
             if (words) c.SetWords(*words);
             c.values.rShunt = MilliohmOf(rshunt);
             c.values.npp = PolePairsOf(npp);
             return c;
           }),
           py::arg("words") = py::none(), py::arg("rshunt") = kDefaultRShunt / 1000.0,
           py::arg("npp") = kDefaultPolePairs, "The register defaults, or the 31 `words` given.")
      .def("__getitem__", &ConfigImage::Get, py::arg("name"), "The code of field `name` (letter case ignored).")
      .def("__setitem__", &ConfigImage::Set, py::arg("name"), py::arg("value"),
           "Sets field `name` to a code, or to an entry text of its list.")
      .def_property("words", &ConfigImage::Words, &ConfigImage::SetWords, "The 31 register words, Reg0 first.")
      .def_property(
          "rshunt", [](const ConfigImage& c) { return c.values.rShunt / 1000.0; },
          [](ConfigImage& c, double ohm) { c.values.rShunt = MilliohmOf(ohm); }, "The current-sense resistor in ohm.")
      .def_property(
          "npp", [](const ConfigImage& c) { return c.values.npp; },
          [](ConfigImage& c, int npp) { c.values.npp = PolePairsOf(npp); }, "The motor's pole pairs.")
      .def_property_readonly("fields", &ConfigImage::Fields, "Every field as a Value, in the catalogue's order.")
      .def(
          "save",
          [](const ConfigImage& c, const std::string& path) {
            const FileResult r = SaveSettingsFile(path, c.values);
            if (!r.ok) throw py::value_error("cannot save " + path + ": " + r.error);
          },
          py::arg("path"), "Saves the settings file the panel's Save writes (34 lines, CR LF).")
      .def_static(
          "load",
          [](const std::string& path) {
            ConfigImage c;
            SettingsParseResult parse;
            const FileResult r = LoadSettingsFile(path, c.values, &parse);
            if (!r.ok) throw py::value_error(r.error);
            if (parse.valuesTaken == 0) RaiseBadValue(path + " holds no settings-file values");
            c.given = parse.registersTaken;
            c.source = path;
            const std::string partial = PartialLoadNote(path, c.given);
            if (!partial.empty() && PyErr_WarnEx(PyExc_UserWarning, partial.c_str(), 1) != 0)
              throw py::error_already_set();
            return c;
          },
          py::arg("path"),
          R"(Reads a settings file over the register defaults, as the panel's Load matches it line by line
(a last line without its line end is not taken). A file that gives only some registers
warns, naming them: write_config writes only those, as q7215ctl load does, until a field
or the words are set.)")
      .def(
          "to_c_header", [](const ConfigImage& c) { return ConfigCHeader(c.values.config, c.values.rShunt, c.values.npp); },
          "The C header `q7215ctl export --format c` writes.")
      .def(
          "to_json", [](const ConfigImage& c) { return ConfigJsonText(c.values.config, c.values.rShunt, c.values.npp); },
          "The JSON `q7215ctl export --format json` writes.")
      .def("__eq__", [](const ConfigImage& a, const ConfigImage& b) {
        return a.Words() == b.Words() && a.values.rShunt == b.values.rShunt && a.values.npp == b.values.npp;
      })
      .def("__repr__", [](const ConfigImage& c) {
        std::string words;
        for (std::uint32_t w : c.Words()) words += (words.empty() ? "" : ", ") + std::to_string(w);
        return "q7215.Config(words=[" + words + "], rshunt=" +
               py::repr(py::float_(c.values.rShunt / 1000.0)).cast<std::string>() +
               ", npp=" + std::to_string(c.values.npp) + ")";
      });

  py::class_<PyBoard::Monitor>(m, "Monitor", R"(The samples of Board.monitor(), one a tick. A sample lost on the line
(its block reply missing, cut short or failing its check) is not yielded:
it is counted in `dropped` (`missing` + `damaged`), and the stream goes on.)")
      .def("__iter__", [](PyBoard::Monitor& self) -> PyBoard::Monitor& { return self; })
      .def("__next__", &PyBoard::Monitor::Next, "The next Sample, once its tick came.")
      .def_property_readonly("dropped", &PyBoard::Monitor::Dropped, "Samples lost so far.")
      .def_property_readonly("missing", &PyBoard::Monitor::Missing,
                             "Samples lost so far whose block reply did not come, or came cut short.")
      .def_property_readonly("damaged", &PyBoard::Monitor::Damaged,
                             "Samples lost so far whose block reply came whole but failed its check.");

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
      .def("read_config", &PyBoard::ReadConfig, py::kw_only(), py::arg("npp") = kDefaultPolePairs,
           py::arg("rshunt") = kDefaultRShunt / 1000.0,
           "Reads the whole chip into a Config (with the motor facts given).")
      .def("write_config", &PyBoard::WriteConfig, py::arg("config"),
           R"(Writes a Config to the chip as `q7215ctl load` does: every register and
command 2, then every register read back (ReadBackError names those the chip
did not take); the chip's run bit is kept (a load never starts or stops the
motor). A Config loaded from a file that gave only some registers writes only
those, and warns.)")
      .def("diff", &PyBoard::Diff, py::arg("config"),
           "What write_config(config) would change, as a list of Change (the run bit kept).")
      .def("status", &PyBoard::Status, py::kw_only(), py::arg("npp") = kDefaultPolePairs,
           py::arg("rshunt") = kDefaultRShunt / 1000.0,
           "Reads the chip and polls its status: a Status of every flag and the readbacks.")
      .def(
          "monitor",
          [](PyBoard& b, std::optional<std::uint64_t> count, double interval, int npp, double rshunt,
             bool stopOnLoss) { return PyBoard::Monitor(b, count, interval, npp, rshunt, stopOnLoss); },
          py::kw_only(), py::arg("count") = py::none(), py::arg("interval") = 0.333,
          py::arg("npp") = kDefaultPolePairs, py::arg("rshunt") = kDefaultRShunt / 1000.0,
          py::arg("stop_on_loss") = false, py::keep_alive<0, 1>(),
          R"(Samples the readbacks: one full read, then one block read every
`interval` seconds; yields a Sample each (`count` samples taken, lost ones
included; None: until stopped). A sample lost on the line is counted in the
Monitor's `dropped` and the stream goes on (a UserWarning names the losses
at the end of `count` samples); stop_on_loss=True raises LinkError at the
first one instead. A board that answers no more raises LinkError. Ctrl-C
between samples raises KeyboardInterrupt.)")
      .def("step_response", &PyBoard::StepResponse, py::arg("field") = "DI", py::kw_only(), py::arg("start"),
           py::arg("end"), py::arg("before") = 0.5, py::arg("after") = 3.0, py::arg("run") = false,
           py::arg("npp") = kDefaultPolePairs, py::arg("rshunt") = kDefaultRShunt / 1000.0,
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
      .def("__enter__", [](PyBoard& b) -> PyBoard& { return b; })
      .def("__exit__", [](PyBoard& b, const py::args&) { b.Close(); });

  m.def(
      "open",
      [](std::optional<std::string> port) {
        auto board = std::make_unique<PyBoard>();
        board->Open(port);
        return board;
      },
      py::arg("port") = py::none(),
      R"(Opens the board: on `port` (a path, or a bare name in /dev), else (None)
on the USB bridge described "Q7215 Demo R0" as the panel finds it; checks
its identification. Raises NoBoardError or BoardBusyError; an empty `port`
names no port and raises BadValueError (a ValueError), never searching.)");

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

  m.def("tune", &Tune, py::kw_only(), py::arg("max_speed"), py::arg("pole_pairs"), py::arg("accel_percent"),
        py::arg("pwm_code"),
        R"(The automatic tuning, as `q7215ctl tune` computes it: {field name: code}
in the order the fields are stored; board.set(**q7215.tune(...)) writes them.
max_speed in rpm, accel_percent of the maximum speed per second, pwm_code
the PWM period code (PW).)");
}
