#include "config.h"

#include <pybind11/stl.h>

#include <optional>

#include "errors.h"
#include "model/field_catalogue.h"
#include "services/config_export.h"
#include "values.h"

namespace motavik::python {

using namespace services;

std::uint32_t ConfigImage::Get(const std::string& name) const { return FieldNamed(name).Get(values.config); }

void ConfigImage::Set(const std::string& name, const py::handle& value) {
  const std::vector<FieldEdit> edits = EditsOf(py::dict(py::arg(name.c_str()) = value));
  edits.front().field->Set(values.config, edits.front().code);
  given |= 1u << edits.front().field->reg;
}

std::vector<std::uint32_t> ConfigImage::Words() const {
  std::vector<std::uint32_t> words;
  for (int n = 0; n < kRegisterCount; ++n) words.push_back(static_cast<std::uint32_t>(values.config[n]));
  return words;
}

void ConfigImage::SetWords(const std::vector<std::uint32_t>& words) {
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

py::list ConfigImage::Fields() const {
  py::list all;
  for (const Field& f : FieldCatalogue()) all.append(ValueOf(f, f.Get(values.config)));
  return all;
}

namespace {

void Save(const ConfigImage& c, const std::string& path) {
  const FileResult r = SaveSettingsFile(path, c.values);
  if (!r.ok) RaiseFileError(r.error, path);
}

ConfigImage Load(const std::string& path) {
  ConfigImage c;
  SettingsParseResult parse;
  const FileResult r = LoadSettingsFile(path, c.values, &parse);
  if (!r.ok) RaiseFileError(r.error, path);
  if (parse.valuesTaken == 0) RaiseBadValue(path + " holds no settings-file values");
  c.given = parse.registersTaken;
  c.source = path;
  const std::string partial = PartialLoadNote(path, c.given);
  if (!partial.empty() && PyErr_WarnEx(PyExc_UserWarning, partial.c_str(), 1) != 0) throw py::error_already_set();
  return c;
}

std::vector<std::string> FieldNames() {
  std::vector<std::string> names;
  for (const Field& f : FieldCatalogue()) names.emplace_back(f.name);
  return names;
}

std::string Repr(const ConfigImage& c) {
  std::string words;
  for (std::uint32_t w : c.Words()) words += (words.empty() ? "" : ", ") + std::to_string(w);
  return "q7215.Config(words=[" + words + "], rshunt_mohm=" + std::to_string(c.values.rShunt) +
         ", pole_pairs=" + std::to_string(c.values.npp) + ")";
}

}  // namespace

void BindConfig(py::module_& m) {
  py::class_<ConfigImage>(m, "Config", R"(A register image: the 31 register words, and the two motor facts no
register holds (the sense resistor in milliohm, the pole pairs).

A mapping of every field's name to its code: cfg["SG"] is a code,
cfg["CM"] = "current" sets one (a code or an entry text, checked), and
dict(cfg) is {"PW": 0, ...} in the catalogue's order. Config() holds the
register defaults.)")
      .def(py::init([](std::optional<std::vector<std::uint32_t>> words, std::optional<long long> mohm,
                       std::optional<long long> pairs, const py::kwargs& old) {
             ConfigImage c;
             if (words) c.SetWords(*words);
             const MotorFacts facts = FactsOf(mohm, pairs, old, "Config()");
             c.values.rShunt = facts.rShunt;
             c.values.npp = facts.npp;
             return c;
           }),
           py::arg("words") = py::none(), py::kw_only(), py::arg("rshunt_mohm") = py::none(),
           py::arg("pole_pairs") = py::none(),
           "The register defaults, or the 31 `words` given; the sense resistor in milliohm, the pole pairs.")
      .def("__getitem__", &ConfigImage::Get, py::arg("name"), "The code of field `name` (letter case ignored).")
      .def("__setitem__", &ConfigImage::Set, py::arg("name"), py::arg("value"),
           "Sets field `name` to a code, or to an entry text of its list.")
      .def("keys", [](const ConfigImage&) { return FieldNames(); }, "Every field's name, in the catalogue's order: dict(cfg) is {name: code}.")
      .def("__iter__", [](const ConfigImage&) { return py::iter(py::cast(FieldNames())); })
      .def("__len__", [](const ConfigImage&) { return FieldCatalogue().size(); })
      .def("__contains__",
           [](const ConfigImage&, const py::object& name) {
             return py::isinstance<py::str>(name) && FindField(name.cast<std::string>()) != nullptr;
           })
      .def_property("words", &ConfigImage::Words, &ConfigImage::SetWords, "The 31 register words, Reg0 first.")
      .def_property(
          "rshunt_mohm", [](const ConfigImage& c) { return c.values.rShunt; },
          [](ConfigImage& c, long long mohm) { c.values.rShunt = RShuntOf(mohm); },
          "The current-sense resistor in milliohm.")
      .def_property(
          "pole_pairs", [](const ConfigImage& c) { return c.values.npp; },
          [](ConfigImage& c, long long pairs) { c.values.npp = PolePairsOf(pairs); }, "The motor's pole pairs.")
      .def_property(
          "rshunt",
          [](const ConfigImage& c) {
            WarnDeprecated("Config.rshunt (ohm) is now rshunt_mohm (integer milliohm)");
            return c.values.rShunt / 1000.0;
          },
          [](ConfigImage& c, double ohm) {
            WarnDeprecated("Config.rshunt (ohm) is now rshunt_mohm (integer milliohm)");
            c.values.rShunt = MilliohmOf(ohm);
          },
          "Deprecated: the sense resistor in ohm (rshunt_mohm / 1000).")
      .def_property(
          "npp",
          [](const ConfigImage& c) {
            WarnDeprecated("Config.npp is now pole_pairs");
            return c.values.npp;
          },
          [](ConfigImage& c, long long pairs) {
            WarnDeprecated("Config.npp is now pole_pairs");
            c.values.npp = PolePairsOf(pairs);
          },
          "Deprecated: the pole pairs (pole_pairs).")
      .def_property_readonly("fields", &ConfigImage::Fields, "Every field as a Value, in the catalogue's order.")
      .def("save", &Save, py::arg("path"), "Saves the settings file the panel's Save writes (34 lines, CR LF).")
      .def_static("load", &Load, py::arg("path"),
                  R"(Reads a settings file over the register defaults, as the panel's Load matches it line by line
(a last line without its line end is not taken). A file that gives only some registers
warns, naming them: write_config writes only those, as q7215ctl load does, until a field
or the words are set.)")
      .def(
          "to_c_header",
          [](const ConfigImage& c) { return ConfigCHeader(c.values.config, c.values.rShunt, c.values.npp); },
          "The C header `q7215ctl export --format c` writes.")
      .def(
          "to_json", [](const ConfigImage& c) { return ConfigJsonText(c.values.config, c.values.rShunt, c.values.npp); },
          "The JSON `q7215ctl export --format json` writes.")
      .def("__eq__",
           [](const ConfigImage& a, const ConfigImage& b) {
             return a.Words() == b.Words() && a.values.rShunt == b.values.rShunt && a.values.npp == b.values.npp;
           })
      .def("__repr__", &Repr);
}

}  // namespace motavik::python
