#include "errors.h"

#include <stdexcept>

#include <pybind11/stl.h>

#include "values.h"

namespace motavik::python {

using services::Notice;
using services::Problem;

py::object Type(const char* name) { return py::module_::import("q7215._types").attr(name); }

bool CollectedNotices::Failed() const {
  for (const Notice& n : notices_)
    if (IsFailure(n.problem)) return true;
  return false;
}

namespace {

/// The exception class of each kind of failure.
constexpr std::pair<Problem, const char*> kErrorTypes[] = {
    {Problem::kUnknownField, "UnknownFieldError"}, {Problem::kBadValue, "BadValueError"},
    {Problem::kNoBoard, "NoBoardError"},           {Problem::kBusy, "BoardBusyError"},
    {Problem::kLink, "LinkError"},                 {Problem::kReadBack, "ReadBackError"},
    {Problem::kNvmVerify, "NvmVerifyError"},
};

const char* ErrorTypeOf(Problem p) {
  for (const auto& [problem, type] : kErrorTypes)
    if (problem == p) return type;
  return "Error";
}

}  // namespace

bool CollectedNotices::Failed(Problem p) const {
  for (const Notice& n : notices_)
    if (n.problem == p) return true;
  return false;
}

bool CollectedNotices::LinkFailed() const { return Failed(Problem::kLink); }

void CollectedNotices::Raise(const std::string& port, bool vanished) {
  std::vector<Notice> notices;
  notices.swap(notices_);
  std::vector<const Notice*> failures;
  for (const Notice& n : notices) {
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
  std::string message;
  std::uint32_t registers = 0;
  for (const Notice* n : failures) {
    message += (message.empty() ? "" : "; ") + n->text;
    registers |= n->registers;
  }
  if (!main->hint.empty()) message += "\nhint: " + main->hint;
  const bool disconnected = vanished && main->problem == Problem::kLink;
  const py::object cls = Type(disconnected ? "DisconnectedError" : ErrorTypeOf(main->problem));
  py::object error = cls(message);
  if (main->problem == Problem::kNvmVerify || main->problem == Problem::kReadBack)
    error.attr("registers") = RegisterNumbers(registers);
  if (main->problem == Problem::kLink || main->problem == Problem::kReadBack) {
    if (!port.empty()) error.attr("port") = port;
    if (!main->sequence.empty()) error.attr("sequence") = main->sequence;
    error.attr("missing") = main->transfers.missing;
    error.attr("damaged") = main->transfers.damaged;
    error.attr("failed") = main->transfers.failed;
    error.attr("skipped") = main->transfers.skipped;
  }
  PyErr_SetObject(cls.ptr(), error.ptr());
  throw py::error_already_set();
}

void RaiseFileError(const std::string& message, const std::string& path) {
  const py::object cls = Type("FileError");
  py::object error = cls(message);
  error.attr("filename") = path;
  PyErr_SetObject(cls.ptr(), error.ptr());
  throw py::error_already_set();
}

void RaiseBadValue(const std::string& message) {
  CollectedNotices n;
  n.Tell({Problem::kBadValue, message, {}, 0});
  n.Raise();
  throw std::logic_error("unreachable");
}

}  // namespace motavik::python
