// Write NVM on the Register Setting Display: programs the image into the
// chip's non-volatile memory, reads it back and shows "Success!" or
// "Failed!"; why it failed is said once the data exchange that follows has
// sent what the sequence changed.
#pragma once

#include <string>

#include "panel/action_context.h"

namespace motavik {

class NvmActions {
 public:
  explicit NvmActions(ActionContext& context) : c_(context) {}

  /// Asks for DSR, programs and verifies; the data exchange that follows
  /// sends what the sequence changed, then ReportAfterExchange says why it
  /// failed, if it did. Cancel in the question programs and sends nothing.
  AfterAction WriteNvm();
  /// What the write left to say once its data exchange ran.
  void ReportAfterExchange();

 private:
  ActionContext& c_;
  std::string reportAfterExchange_;
};

}  // namespace motavik
