#include "qt/window_layouts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "model/field_catalogue.h"
#include "model/flag_names.h"
#include "panel/panel_texts.h"
#include "model/register_model.h"
#include "panel/controls.h"

namespace motavik::qt::layout {

namespace {

// ---- Cell helpers: each returns one cell of a table. ----------------------

Item Make(Cell cell, ControlId control = {}, std::string text = {},
          unsigned options = kNoOption, int span = 1) {
  Item item;
  item.cell = cell;
  item.control = control;
  item.text = std::move(text);
  item.options = options;
  item.span = span;
  return item;
}

/// The text a control starts with (a button's caption), from the control table.
std::string StartText(ControlId id) { return std::string(ControlFacts(id).startText); }

Item Band() { return Make(Cell::kBand); }
Item Column() { return Make(Cell::kColumn); }
Item Group(std::string title = {}) { return Make(Cell::kGroup, {}, std::move(title)); }
Item Grid() { return Make(Cell::kGrid); }
Item Block() { return Make(Cell::kBlock); }
Item Row() { return Make(Cell::kNewRow); }
Item Stretch() { return Make(Cell::kStretch); }
Item Spring() { return Make(Cell::kSpring); }
Item Gap() { return Make(Cell::kGap); }
// A caption carries no id and is therefore not registered with the control surface. Text that has
// to change at run time needs Text() or ColouredText() instead.
Item Caption(std::string text, unsigned options = kNoOption, int span = 1) {
  return Make(Cell::kCaption, {}, std::move(text), options, span);
}
Item Text(ControlId id, unsigned options = kNoOption, int span = 1) {
  return Make(Cell::kText, id, StartText(id), options, span);
}
Item ColouredText(ControlId id, unsigned options = kNoOption) {
  return Make(Cell::kColouredText, id, StartText(id), options);
}
// The flag's name serves as a key: OfFlag() turns it into an id, and what the cell shows at first
// is the start text of that id, not `flag` itself.
Item Flag(std::string_view flag) {
  const ControlId id = control::OfFlag(flag);
  return Make(Cell::kColouredText, id, StartText(id), kCentred | kFramed);
}
// Lists and edit fields carry no text, since the builder ignores it for them; their contents are
// filled in through the id.
Item List(ControlId id, unsigned options = kNoOption) { return Make(Cell::kList, id, {}, options); }
Item ColouredList(ControlId id, unsigned options = kNoOption) {
  return Make(Cell::kColouredList, id, {}, options);
}
Item Edit(ControlId id, unsigned options = kNoOption) { return Make(Cell::kEdit, id, {}, options); }
Item Button(ControlId id, unsigned options = kNoOption) {
  return Make(Cell::kButton, id, StartText(id), options);
}
Item DefaultButton(ControlId id) { return Make(Cell::kDefaultButton, id, StartText(id)); }
Item CheckBox(ControlId id) { return Make(Cell::kCheckBox, id); }

// A value with a sunken frame, as the readback and acquisition values show.
constexpr unsigned kValue = kFramed | kRightAligned;

// One page row: "Label (ABBR)" and the list bound to the field.
void AddFieldRow(std::vector<Item>& items, std::string_view field) {
  // The same name looks up both the caption and the control. The caption has to come directly
  // before the list, because that is how the builder gives the list its accessible name. The row
  // is left open so that a caller can add a cell to it, as BuildSpeedControl() does.
  items.push_back(Caption(FieldCaption(field)));
  items.push_back(List(control::OfField(field)));
}

void AddFieldRows(std::vector<Item>& items, std::initializer_list<std::string_view> fields) {
  for (const std::string_view field : fields) {
    AddFieldRow(items, field);
    // Ends the row after the last field as well, so whatever the caller adds next starts on a line
    // of its own; at the end of a table it places nothing.
    items.push_back(Row());
  }
}

// ---- The main window -----------------------------------------------------

// The readbacks' counts stand in two blocks, the first of this many.
constexpr std::size_t kReadbacksPerBlock = 4;

WindowLayout BuildMainWindow() {
  WindowLayout w{kMainWindow, std::string(kPanelCaption), {}};
  auto& v = w.items;
  // Top band: picture, the hidden controls, Automatic Tuning, link fields.
  v.insert(v.end(), {Band(), Column(), Group(), Make(Cell::kPicture), Column(), Group(),
                     Button(control::kReadIdButton, kHidden),
                     Text(control::kBoardIdText, kHidden),
                     Button(control::kTestButton, kHidden),
                     Caption("Select Data Out (RBS)", kHidden),
                     ColouredList(control::kReadbackSelectList, kHidden | kDisabled),
                     Edit(control::kBaudEdit, kHidden | kDisabled | kMaxLength7),
                     Button(control::kTuningWindowButton), Spring(), Column(), Group(),
                     Caption("SPI Status:", kRightAligned), ColouredText(control::kLinkState), Row(),
                     Caption("Com Indicator:", kRightAligned),
                     ColouredText(control::kComIndicator)});

  // Left column: page buttons, status, readback.
  v.insert(v.end(), {Band(), Column(), Group("Register Settings :"),
                     Button(control::kBridgePwmButton), Button(control::kSpeedControlButton),
                     Button(control::kCommutationButton), Button(control::kMotorControlButton),
                     Button(control::kSystemButton), Button(control::kDiagnosticsButton),
                     Button(control::kRegisterDisplayButton), Group("Status :"),
                     Button(control::kClearButton)});
  for (const StatusFlagName& f : kStatusFlagNames) v.push_back(Flag(f.text));
  v.push_back(Row());
  // "Mask: " stands under Clear and the flags that cannot be masked; a check
  // box under each flag that can.
  const auto firstMaskable = std::find_if(kStatusFlagNames.begin(), kStatusFlagNames.end(),
                                          [](const StatusFlagName& f) { return f.maskable; });
  v.push_back(Caption("Mask: ", kRightAligned,
                      1 + static_cast<int>(firstMaskable - kStatusFlagNames.begin())));
  for (auto f = firstMaskable; f != kStatusFlagNames.end(); ++f) {
    v.push_back(CheckBox(control::OfField("MASK_" + std::string(f->text))));
  }
  v.push_back(Group("Readback Register :"));
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames) v.push_back(Flag(f.text));
  v.push_back(Grid());
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const auto i = static_cast<std::size_t>(q.id);
    if (i == kReadbacksPerBlock) v.push_back(Block());
    v.push_back(Caption(std::string(q.mainLabel)));
    v.push_back(Text(control::CountOf(q.id), kValue));
    v.push_back(Make(Cell::kReadbackValue, control::CountOf(q.id), {}, kValue));
    if (i + 1 == kReadbackCount) v.push_back(Stretch());  // spare width
    v.push_back(Row());
  }
  v.insert(v.end(), {Grid(), Button(control::kCaptureButton),
                     Button(control::kSingleCaptureButton), Stretch()});

  // Right-hand column.
  v.insert(v.end(), {Column(), Group(), Button(control::kLoadDefaultButton), Row(),
                     Button(control::kSaveButton), Row(),
                     Button(control::kUpdateGuiToIcButton), Row(),
                     Button(control::kLoadButton), Row(),
                     Button(control::kUpdateIcToGuiButton), Row(),
                     ColouredText(control::kCurrentLimiting, kCentred | kFramed), Row(),
                     Caption("Demand Input (DI):"), Row(),
                     Make(Cell::kDemandList, control::kDemandList), Row(),
                     Button(control::kRunButton), Row(),
                     ColouredText(control::kMotorState, kCentred | kFramed)});
  return w;
}

// ---- Parameter pages -----------------------------------------------------

WindowLayout BuildBridgePwm() {
  WindowLayout w{kBridgePwm, "Q7215 - Bridge PWM", {Group()}};
  auto& v = w.items;
  // Split in two calls because the fixed period, which has a text and no list, stands between "PW"
  // and "DP".
  AddFieldRows(v, {"MOD", "PMD", "PW"});
  v.insert(v.end(),
           {Caption("PWM Fixed Period", kRightAligned), Text(control::kPwmPeriodLabel), Row()});
  AddFieldRows(v, {"DP", "DD", "DS", "DT", "OVM", "DRM"});
  // The left block has ten rows, three fields, the fixed period and six more fields; the nine on
  // the right start beside the first of them.
  v.push_back(Block());
  AddFieldRows(v, {"IR1", "IR2", "IF1", "IF2", "TRS", "TFS", "OBT", "VIL", "MIT"});
  return w;
}

WindowLayout BuildSpeedControl() {
  WindowLayout w{kSpeedControl, "Q7215 - Speed Control", {Group()}};
  auto& v = w.items;
  AddFieldRows(v, {"SGL", "SG", "DV", "DF", "SR"});
  // Added without AddFieldRows() so that the value in Hz can stand in a third column of the same
  // row. The caption has by then named the list, so this text gets no accessible name from it.
  // "SH" below works the same way.
  AddFieldRow(v, "SL");
  v.insert(v.end(), {Text(control::kUnderspeedHz), Row()});
  AddFieldRow(v, "SH");
  v.insert(v.end(), {Text(control::kOverspeedHz), Row()});
  v.insert(v.end(), {Caption("Udr Spd Th", kRightAligned), Text(control::kUnderspeedRpm), Row(),
                     Caption("Ovr Spd Th", kRightAligned), Text(control::kOverspeedRpm)});
  return w;
}

WindowLayout BuildMotorCommutation() {
  WindowLayout w{kMotorCommutation, "Q7215 - Motor Commutation", {}};
  auto& v = w.items;
  // A group starts its own grid, so the lists of these three groups line up within a group but not
  // from one to the next.
  v.push_back(Group("Steady-State Commutation Configuration"));
  AddFieldRows(v, {"CP", "CI"});
  v.push_back(Group("Transient Commutation Configuration"));
  AddFieldRows(v, {"CPT", "CIT"});
  v.push_back(Group());
  AddFieldRows(v, {"BW", "BS", "BF", "PAM", "KIP", "PA"});
  return w;
}

WindowLayout BuildMotorControl() {
  WindowLayout w{kMotorControl, "Q7215 - Motor Control", {Group()}};
  auto& v = w.items;
  AddFieldRows(v, {"HT", "HD", "HR", "SF1", "SD1", "SF2", "SD2", "STS", "SFS"});
  // Nine fields stand on the left and eight on the right, which leaves the last row of the right
  // block empty.
  v.push_back(Block());
  AddFieldRows(v, {"STM", "RSC", "KM", "WIN", "WMF", "WBD", "DIR", "BRK"});
  return w;
}

WindowLayout BuildSystem() {
  WindowLayout w{kSystem, "Q7215 - System", {Group()}};
  AddFieldRows(w.items, {"WM", "WC", "WW", "LEN", "GTS", "LBR", "VLR", "VRG", "OPM", "LWK",
                         "IPI", "DIL", "CM"});
  return w;
}

WindowLayout BuildDiagnostic() {
  WindowLayout w{kDiagnostic, "Q7215 - Diagnostic", {Group()}};
  AddFieldRows(w.items, {"VT", "VDQ", "VQT", "ESF", "DGS", "CKS"});
  return w;
}

// ---- Register display ----------------------------------------------------

constexpr int kRegistersPerBlock = 16;

WindowLayout BuildRegisterDisplay() {
  WindowLayout w{kRegisterDisplay, "Register Setting Display", {Group("Register Settings")}};
  auto& v = w.items;
  for (int n = 0; n < kRegisterCount; ++n) {
    // Registers 0 to 15 stand in the first block and the rest in the second. The test is for
    // equality, so there is no third block: more registers would only make the second one longer.
    if (n == kRegistersPerBlock) v.push_back(Block());
    // n is used both as the index into RegisterLabels and as the register number of the control,
    // so the labels have to stand in register order.
    v.push_back(Caption(std::string(RegisterLabels[static_cast<std::size_t>(n)])));
    v.push_back(Text(control::RegisterLabel(n), kMonospace));
    v.push_back(Row());
  }
  // The echoes span three columns because the row beneath them has three cells after its caption:
  // the button, the status and the hidden list. The captions are aligned to the top to stand level
  // with the first line of the wrapped text.
  v.insert(v.end(), {Group(), Caption("Tx:", kTopAligned),
                     Text(control::kTxEcho, kMonospace | kWrapped, 3), Row(),
                     Caption("Rx:", kTopAligned), Text(control::kRxEcho, kMonospace | kWrapped, 3),
                     Row(), Caption("Write NVM (SAV)"), Button(control::kWriteNvmButton),
                     Text(control::kNvmStatus), List(control::kSavList, kHidden)});
  return w;
}

// ---- Motor tools ---------------------------------------------------------

WindowLayout BuildDataAcquisition() {
  WindowLayout w{kDataAcquisition, "Q7215 - Data Acquisition", {}, /*chartBeside=*/true};
  auto& v = w.items;
  v.insert(v.end(), {Group("User inputs"), Caption(std::string(PolePairField::label)),
                     List(control::kPolePairsList), Row(),
                     Caption("Current Sense resistor\nRsense [mohm]: "), Edit(control::kShuntEdit),
                     DefaultButton(control::kSetShuntButton), Row(), Caption("Set Value"),
                     Text(control::kShuntShown, kValue), Row(), Caption("Current Limit"),
                     Text(control::kCurrentLimit, kValue), Row(),
                     Caption("Sense Amp Gain Factor             (SA)"),
                     List(control::kSenseAmpGainList), Row(), Button(control::kStepResponseButton),
                     Group("Readback Contents")});
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    v.insert(v.end(), {Caption(std::string(q.acquisitionLabel)), Text(control::ValueOf(q.id), kValue),
                       Caption(std::string(q.unit)), Row()});
  }
  return w;
}

WindowLayout BuildAutomaticTuning() {
  WindowLayout w{kAutomaticTuning, "Q7215 - Automatic Tuning", {Group()}};
  // Gap() leaves the caption column empty in the last row of the first group, so the start button
  // stands under the lists. The parameter names in the second group are plain text, not looked up
  // in the field catalogue, and have to be kept in step by hand.
  w.items.insert(
      w.items.end(),
      {Caption("Maximum Motor Speed"), Edit(control::kMaxSpeedEdit), Caption("(RPM)"),
       Button(control::kSetMaxSpeedButton), Row(),
       Caption("Set Maximum Speed (RPM)"), Text(control::kMaxSpeedShown, kValue), Row(),
       Caption("Number of Pole Pairs "), List(control::kTuningPolePairsList), Row(),
       Caption("Desired Acceleration (RPM/s)"), List(control::kTuningAccelerationList), Row(),
       Caption("PWM Switching Period (us)"), List(control::kTuningPwmPeriodList), Row(), Gap(),
       Button(control::kStartTuningButton), Group(),
       Caption("Automatic tuning will determine the following parameters:"), Row(),
       Caption("Speed Control: SG SGL DV SR SL SH "), Row(),
       Caption("Motor Control: HT HD HR SF1 SD1 SF2 SD2 STS SFS STM"), Row(),
       Caption("Bridge PWM: PW VIL"), Row(), Caption("System: DIL")});
  return w;
}

}  // namespace

std::string FieldCaption(std::string_view fieldName) {
  const Field& f = FieldByName(fieldName);
  std::string caption(f.label);
  caption += " (";
  caption += f.name;
  caption += ')';
  return caption;
}

const WindowLayout& MainWindowLayout() {
  // Built at the first call and kept until the program ends, so the reference stays valid. Waiting
  // for that call also avoids depending on the order in which tables in other source files are
  // initialised.
  static const WindowLayout layout = BuildMainWindow();
  return layout;
}

const std::vector<WindowLayout>& ChildWindowLayouts() {
  // Callers that walk the list meet the windows in this order; FindWindowLayout() goes by number
  // and does not depend on it.
  static const std::vector<WindowLayout> layouts = {
      BuildBridgePwm(),      BuildSpeedControl(), BuildMotorCommutation(),
      BuildRegisterDisplay(), BuildMotorControl(), BuildSystem(),
      BuildDiagnostic(),     BuildDataAcquisition(), BuildAutomaticTuning()};
  return layouts;
}

// Returns null for a number without a table. Otherwise the pointer leads into the static tables
// above: the caller must not delete it, and it stays valid for the whole run.
const WindowLayout* FindWindowLayout(int dialog) {
  // The main window is not in the list of child windows, so it needs a test of its own.
  if (dialog == kMainWindow) return &MainWindowLayout();
  const auto& children = ChildWindowLayouts();
  const auto it = std::find_if(children.begin(), children.end(),
                               [dialog](const WindowLayout& w) { return w.dialog == dialog; });
  return it == children.end() ? nullptr : &*it;
}

}  // namespace motavik::qt::layout
