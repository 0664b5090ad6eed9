// q7215.Config: a register image with the two motor facts no register holds.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/settings_file.h"
#include "model/register_model.h"
#include "services/board_jobs.h"

namespace motavik::python {

namespace py = pybind11;

struct ConfigImage {
  SettingsValues values;
  /// The registers given (bit n: Reg n): every one, but for a settings file
  /// that gave only some, until a word is set; write_config writes only
  /// these, as q7215ctl load does.
  std::uint32_t given = services::kEveryRegister;
  /// Where the words came from, for what a load says.
  std::string source = "the configuration";

  ConfigImage() { LoadDefaults(values.config, values.npp); }

  std::uint32_t Get(const std::string& name) const;
  void Set(const std::string& name, const py::handle& value);
  std::vector<std::uint32_t> Words() const;
  void SetWords(const std::vector<std::uint32_t>& words);
  py::list Fields() const;
};

void BindConfig(py::module_& m);

}  // namespace motavik::python
