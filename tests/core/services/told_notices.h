// What a board job told, kept for a test to read: every notice in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/notices.h"

namespace motavik::services_test {

using services::IsFailure;
using services::Notice;
using services::Notices;
using services::Problem;

struct ToldNotices final : Notices {
  std::vector<Notice> notices;
  void Tell(const Notice& n) override { notices.push_back(n); }

  /// The notices of one kind, in the order told.
  std::vector<Notice> Of(Problem p) const {
    std::vector<Notice> of;
    for (const Notice& n : notices)
      if (n.problem == p) of.push_back(n);
    return of;
  }
  /// Every notice's text, for a failure message.
  std::string All() const {
    std::string all;
    for (const Notice& n : notices) all += n.text + " / ";
    return all;
  }
  /// Whether any notice fails the job.
  bool Failed() const {
    for (const Notice& n : notices)
      if (IsFailure(n.problem)) return true;
    return false;
  }
  /// Whether a notice's text holds `part`.
  bool Says(std::string_view part) const {
    for (const Notice& n : notices)
      if (n.text.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace motavik::services_test
