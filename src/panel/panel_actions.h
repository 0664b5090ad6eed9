// What the panel's buttons do: the parts that each own one job (the chip's
// reads and commands, the user's edits and RUN, the settings file, the NVM
// write, automatic tuning) over one ActionContext, and the table that turns
// a button's action into the part's call. The window buttons toggle their
// window. An action that ends with the main window's data exchange says so,
// and the engine runs it.
#pragma once

#include <optional>

#include "panel/action_context.h"
#include "panel/board_actions.h"
#include "panel/compare.h"
#include "panel/controls.h"
#include "panel/edit_actions.h"
#include "panel/file_actions.h"
#include "panel/nvm_actions.h"
#include "panel/step_actions.h"
#include "panel/tuning_actions.h"

namespace motavik {

class PanelActions {
 public:
  PanelActions(ControlSurface& surface, BoardLink& link, BoardState& state, PanelValues& values,
               PageBinding& binding, StatusDisplay& display, const PanelClock& clock,
               EditHistory& history, ReadbackAges& ages);
  PanelActions(const PanelActions&) = delete;
  PanelActions& operator=(const PanelActions&) = delete;

  /// Where the actions' notices go (none by default).
  void setNoticeSink(ActionContext::NoticeSink sink) { context_.notify = std::move(sink); }

  /// Runs the action of a button; nothing for an action no part runs
  /// (kNone, kToggleWindow: see ToggleWindow).
  std::optional<AfterAction> Dispatch(Action action);
  /// Shows the window when it is hidden, hides it when it is shown.
  void ToggleWindow(int dialog);
  /// Sends what changed, reads it back and tells what the chip does not
  /// hold (ActionContext::SendChanged): every pass of the engine sends so.
  WriteCheck SendChanged() { return context_.SendChanged(); }

 private:
  ActionContext context_;

 public:
  BoardActions board{context_};
  EditActions edits{context_};
  FileActions files{context_};
  NvmActions nvm{context_};
  TuningActions tuning{context_};
  CompareActions compare{context_};
  StepActions steps{context_};
};

}  // namespace motavik
