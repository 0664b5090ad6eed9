// q7215.Simulator: the simulated board on a pseudo-terminal.
#pragma once

#include <pybind11/pybind11.h>

namespace motavik::python {

void BindSimulator(pybind11::module_& m);

}  // namespace motavik::python
