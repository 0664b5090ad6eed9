// What a script gives, checked before anything is sent: field names and
// values, the motor facts, DSR; and a field's value as a q7215.Value.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/field_catalogue.h"
#include "services/field_values.h"

namespace motavik::python {

namespace py = pybind11;

/// A sense resistor in ohm as the conversions take it: whole milliohm in range.
std::int32_t MilliohmOf(double ohm);
/// A pole-pair count in range.
std::int32_t PolePairsOf(int npp);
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
