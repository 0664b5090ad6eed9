// The module's errors: the services' notices raised as the exception classes
// of q7215._types, and the record types made from there.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "services/notices.h"

namespace motavik::python {

namespace py = pybind11;

/// A record type or exception class of q7215._types ("Value", "LinkError").
py::object Type(const char* name);

/// Collects a job's notices (with the GIL released); raises them afterwards.
class CollectedNotices final : public services::Notices {
 public:
  void Tell(const services::Notice& notice) override { notices_.push_back(notice); }
  void Clear() { notices_.clear(); }
  bool Failed() const;
  /// Whether a failure of kind `p` was told.
  bool Failed(services::Problem p) const;

  /// Whether a board sequence failed on the link (kLink).
  bool LinkFailed() const;

  /// With the GIL held: warns of each note, then raises the failures told,
  /// if any, as one exception of the kind of the most telling of them. A
  /// link failure is raised with the board's `port` (may be empty) and, when
  /// the port `vanished`, as a DisconnectedError.
  void Raise(const std::string& port = {}, bool vanished = false);

 private:
  std::vector<services::Notice> notices_;
};

/// Raises a FileError (an OSError too) for `path` at once.
[[noreturn]] void RaiseFileError(const std::string& message, const std::string& path);

/// Raises a BadValueError at once.
[[noreturn]] void RaiseBadValue(const std::string& message);

}  // namespace motavik::python
