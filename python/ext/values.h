// What a script gives, checked before anything is sent: field names and
// values, the motor facts, DSR; and a field's value as a q7215.Value.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "services/field_values.h"

namespace motavik::python {

namespace py = pybind11;

/// A sense resistor in milliohm, in range.
std::int32_t RShuntOf(long long mohm);
/// A sense resistor in ohm (the old keyword) as whole milliohm in range.
std::int32_t MilliohmOf(double ohm);
/// A pole-pair count in range.
std::int32_t PolePairsOf(long long pairs);

/// The two motor facts no register holds, as a call takes them.
struct MotorFacts {
  std::int32_t rShunt = kDefaultRShunt;  // milliohm
  std::int32_t npp = kDefaultPolePairs;
};

/// Warns that an old name was used (a DeprecationWarning).
void WarnDeprecated(const std::string& text);

/// The motor facts of a call: `rshunt_mohm` and `pole_pairs`, or the old
/// keywords in `old` (rshunt in ohm, npp) with a DeprecationWarning; any
/// other keyword in `old` is a TypeError of `call`.
MotorFacts FactsOf(std::optional<long long> rshuntMohm, std::optional<long long> polePairs, const py::kwargs& old,
                   const char* call);
/// What a script may give as DSR: a bool, or the int 0 or 1.
int DsrOf(const py::handle& dsr);

/// Field `f` holding `code`, as a q7215.Value.
py::object ValueOf(const Field& f, std::uint32_t code);
/// The field a name names, or UnknownFieldError naming the close ones.
const Field& FieldNamed(const std::string& name);
/// Every name and value checked before anything is sent.
std::vector<services::FieldEdit> EditsOf(const py::dict& fields);
/// The code `value` (a code or an entry text) gives field `f`.
std::uint32_t CodeOf(const Field& f, const py::handle& value);

/// The register numbers of a register set (bit n: Reg n).
std::vector<int> RegisterNumbers(std::uint32_t registers);

}  // namespace motavik::python
