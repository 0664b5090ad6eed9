#include "values.h"

#include <cmath>
#include <optional>

#include "errors.h"
#include "model/register_model.h"
#include "tuning/motor_facts.h"

namespace motavik::python {

using services::FieldEdit;

std::int32_t RShuntOf(long long mohm) {
  const motor::FactRange& range = motor::kSenseResistorMilliohm;
  if (mohm < range.min || mohm > range.max)
    RaiseBadValue("rshunt_mohm " + std::to_string(mohm) + " is outside " + std::to_string(range.min) + ".." +
                  std::to_string(range.max) + " milliohm");
  return static_cast<std::int32_t>(mohm);
}

std::int32_t MilliohmOf(double ohm) {
  const double mohm = ohm * 1000.0;
  const double whole = std::round(mohm);
  const motor::FactRange& range = motor::kSenseResistorMilliohm;
  if (!std::isfinite(ohm) || std::fabs(mohm - whole) > 1e-6 || whole < range.min || whole > range.max)
    RaiseBadValue("rshunt " + py::repr(py::float_(ohm)).cast<std::string>() +
                  " ohm is not a whole number of milliohm from " + std::to_string(range.min) + " to " +
                  std::to_string(range.max) + " mohm");
  return static_cast<std::int32_t>(whole);
}

std::int32_t PolePairsOf(long long pairs) {
  const motor::FactRange& range = motor::kPolePairs;
  if (pairs < range.min || pairs > range.max)
    RaiseBadValue("pole_pairs " + std::to_string(pairs) + " is outside " + std::to_string(range.min) + ".." +
                  std::to_string(range.max));
  return static_cast<std::int32_t>(pairs);
}

void WarnDeprecated(const std::string& text) {
  if (PyErr_WarnEx(PyExc_DeprecationWarning, text.c_str(), 2) != 0) throw py::error_already_set();
}

MotorFacts FactsOf(std::optional<long long> rshuntMohm, std::optional<long long> polePairs, const py::kwargs& old,
                   const char* call) {
  MotorFacts facts;
  for (const auto& [key, value] : old) {
    const std::string name = py::str(key).cast<std::string>();
    if (name == "rshunt" && !rshuntMohm) {
      WarnDeprecated("rshunt (ohm) is now rshunt_mohm (integer milliohm)");
      facts.rShunt = MilliohmOf(value.cast<double>());
    } else if (name == "npp" && !polePairs) {
      WarnDeprecated("npp is now pole_pairs");
      facts.npp = PolePairsOf(value.cast<long long>());
    } else {
      throw py::type_error(std::string(call) + " got an unexpected keyword argument '" + name + "'");
    }
  }
  if (rshuntMohm) facts.rShunt = RShuntOf(*rshuntMohm);
  if (polePairs) facts.npp = PolePairsOf(*polePairs);
  return facts;
}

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

py::object ValueOf(const Field& f, std::uint32_t code) {
  const auto text = services::EntryText(f, code);
  return Type("Value")(std::string(f.name), f.reg, code, text ? py::object(py::str(*text)) : py::none());
}

namespace {

/// A value as a script gives it: an int is a code, a str a code or an
/// entry text (as q7215ctl takes it).
std::string ValueText(const py::handle& value) {
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "1" : "0";
  if (py::isinstance<py::int_>(value)) {
    const std::string digits = py::str(value).cast<std::string>();
    if (digits.starts_with('-')) RaiseBadValue("code " + digits + " is negative");
    return digits;
  }
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  throw py::type_error("a field's value is an int (its code) or a str (a code or an entry text), not " +
                       py::str(value.get_type().attr("__name__")).cast<std::string>());
}

}  // namespace

std::vector<FieldEdit> EditsOf(const py::dict& fields) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, value] : fields) pairs.emplace_back(py::str(name).cast<std::string>(), ValueText(value));
  CollectedNotices notices;
  const std::optional<std::vector<FieldEdit>> edits = services::CheckFieldEdits(notices, pairs, false);
  if (!edits) notices.Raise();
  return *edits;
}

std::uint32_t CodeOf(const Field& f, const py::handle& value) {
  return EditsOf(py::dict(py::arg(std::string(f.name).c_str()) = value)).front().code;
}

const Field& FieldNamed(const std::string& name) {
  CollectedNotices notices;
  const Field* f = services::FindFieldOrExplain(notices, name);
  if (!f) notices.Raise();
  return *f;
}

std::vector<int> RegisterNumbers(std::uint32_t registers) {
  std::vector<int> numbers;
  for (int n = 0; n < kRegisterCount; ++n)
    if ((registers >> n) & 1u) numbers.push_back(n);
  return numbers;
}

}  // namespace motavik::python
