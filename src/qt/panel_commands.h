// The main window's menu commands and their keyboard shortcuts, in one table:
// the menus are built from it and the Help menu lists it. Shortcuts are
// given only to what does not act on the motor or the chip's configuration
// (Save, Load, reading the chip, opening windows), and to stopping the
// motor; nothing that starts the motor has one (RUN is a click, or Enter on
// the focused button).
#pragma once

#include <span>
#include <string_view>

#include "panel/controls.h"

namespace motavik::qt {

enum class CommandKind {
  kClick,        // as a click on `control`
  kRecentFiles,  // the submenu of recent settings files
  kOpenRecording,  // a recording of the readbacks, shown in a chart of its own
  kCompareWithFile,      // the configuration compared with a settings file
  kCompareWithDefaults,  // ... with the chip's defaults
  kExportForFirmware,    // the configuration as a C header or JSON
  kPresets,      // the submenu of presets, with "Save as Preset..."
  kFind,         // the search field of the main window
  kUndo,         // one step back in the history of edits
  kRedo,         // the step last undone, again
  kStopMotor,    // clears the run bit and sends it at once
  kLinkLog,
  kResetLayout,  // every child window docked again as on a first run
  kFlagLegend,
  kShortcuts,
  kAbout,
  kQuit,         // closes the panel as its window's close button does
  kSeparator,
};

struct PanelCommand {
  std::string_view menu;  // "&File"
  std::string_view text;  // "&Save..."; empty for a separator
  std::string_view keys;  // a QKeySequence in portable text; empty for none
  CommandKind kind;
  ControlId control{};    // for kClick
};

// clang-format off
inline constexpr PanelCommand kPanelCommands[] = {
    {"&File",    "&Save...",                  "Ctrl+S", CommandKind::kClick, control::kSaveButton},
    {"&File",    "&Load...",                  "Ctrl+O", CommandKind::kClick, control::kLoadButton},
    {"&File",    "&Recent",                   "",       CommandKind::kRecentFiles},
    {"&File",    "Open Recor&ding...",        "",       CommandKind::kOpenRecording},
    {"&File",    "",                          "",       CommandKind::kSeparator},
    {"&File",    "&Presets",                  "",       CommandKind::kPresets},
    {"&File",    "Co&mpare with File…",  "",       CommandKind::kCompareWithFile},
    {"&File",    "Compare with Defa&ults",   "",       CommandKind::kCompareWithDefaults},
    {"&File",    "&Export for Firmware…", "",      CommandKind::kExportForFirmware},
    {"&Edit",    "&Undo",                     "Ctrl+Z", CommandKind::kUndo},
    {"&Edit",    "&Redo",                     "Ctrl+Shift+Z", CommandKind::kRedo},
    {"&Edit",    "&Find a Setting",           "Ctrl+F", CommandKind::kFind},
    {"&Chip",    "&Update IC >> GUI",         "F5",     CommandKind::kClick, control::kUpdateIcToGuiButton},
    {"&Chip",    "Single &Capture",           "F6",     CommandKind::kClick, control::kSingleCaptureButton},
    {"&Chip",    "",                          "",       CommandKind::kSeparator},
    {"&Chip",    "&Stop the motor",           "Ctrl+.", CommandKind::kStopMotor},
    {"&Windows", "&Bridge PWM",               "Ctrl+1", CommandKind::kClick, control::kBridgePwmButton},
    {"&Windows", "&Speed Control",            "Ctrl+2", CommandKind::kClick, control::kSpeedControlButton},
    {"&Windows", "&Commutation",              "Ctrl+3", CommandKind::kClick, control::kCommutationButton},
    {"&Windows", "&Motor Control",            "Ctrl+4", CommandKind::kClick, control::kMotorControlButton},
    {"&Windows", "S&ystem",                   "Ctrl+5", CommandKind::kClick, control::kSystemButton},
    {"&Windows", "&Diagnostics",              "Ctrl+6", CommandKind::kClick, control::kDiagnosticsButton},
    {"&Windows", "&Reg Display",              "Ctrl+7", CommandKind::kClick, control::kRegisterDisplayButton},
    {"&Windows", "Capture (&Data Acquisition)", "Ctrl+8", CommandKind::kClick, control::kCaptureButton},
    {"&Windows", "&Automatic Tuning",         "Ctrl+9", CommandKind::kClick, control::kTuningWindowButton},
    {"&Windows", "Step &Response\u2026",     "",       CommandKind::kClick, control::kStepResponseButton},
    {"&Windows", "",                          "",       CommandKind::kSeparator},
    {"&Windows", "&Link Log",                 "Ctrl+L", CommandKind::kLinkLog},
    {"&Windows", "Reset &layout",             "",       CommandKind::kResetLayout},
    {"&Help",    "&Flag Legend",              "F1",     CommandKind::kFlagLegend},
    {"&Help",    "&Keyboard Shortcuts",       "",       CommandKind::kShortcuts},
    {"&Help",    "&About motavik2",           "",       CommandKind::kAbout},
    // Last in the File menu (a menu keeps the order its rows come in).
    {"&File",    "",                          "",       CommandKind::kSeparator},
    {"&File",    "&Quit",                     "Ctrl+Q", CommandKind::kQuit},
};
// clang-format on

constexpr std::span<const PanelCommand> PanelCommands() { return kPanelCommands; }

/// Whether `id` is a control of the table whose click is not RUN. Looks the
/// row up by value rather than through FindControl's pointer, which the
/// sanitizer build cannot compare at compile time.
constexpr bool ClicksAControlOtherThanRun(ControlId id) {
  for (const Control& row : control_rows::kControls)
    if (row.Covers(id)) return row.action != Action::kRun;
  return false;
}

/// No command clicks a button that acts on the motor's run state.
constexpr bool NoCommandStartsTheMotor() {
  for (const PanelCommand& c : kPanelCommands)
    if (c.kind == CommandKind::kClick && !ClicksAControlOtherThanRun(c.control)) return false;
  return true;
}
static_assert(NoCommandStartsTheMotor(), "a menu command would click RUN");

}  // namespace motavik::qt
