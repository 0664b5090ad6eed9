#include "qt/window_layouts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "model/field_catalogue.h"
#include "model/flag_names.h"
#include "model/register_model.h"

namespace motavik::qt::layout {

namespace {

// ---- Cell helpers: each returns one cell of a table. ----------------------

Item Make(Cell cell, int id = 0, std::string text = {}, unsigned options = kNoOption,
          int span = 1) {
  Item item;
  item.cell = cell;
  item.id = id;
  item.text = std::move(text);
  item.options = options;
  item.span = span;
  return item;
}

Item Band() { return Make(Cell::kBand); }
Item Column() { return Make(Cell::kColumn); }
Item Group(std::string title = {}) { return Make(Cell::kGroup, 0, std::move(title)); }
Item Grid() { return Make(Cell::kGrid); }
Item Block() { return Make(Cell::kBlock); }
Item Row() { return Make(Cell::kNewRow); }
Item Stretch() { return Make(Cell::kStretch); }
Item Spring() { return Make(Cell::kSpring); }
Item Gap() { return Make(Cell::kGap); }
Item Caption(std::string text, unsigned options = kNoOption, int span = 1) {
  return Make(Cell::kCaption, 0, std::move(text), options, span);
}
Item Text(int id, std::string start, unsigned options = kNoOption, int span = 1) {
  return Make(Cell::kText, id, std::move(start), options, span);
}
Item Flag(int id, std::string text) {
  return Make(Cell::kColouredText, id, std::move(text), kCentred | kFramed);
}
Item ColouredText(int id, std::string start, unsigned options = kNoOption) {
  return Make(Cell::kColouredText, id, std::move(start), options);
}
Item List(int id, unsigned options = kNoOption) { return Make(Cell::kList, id, {}, options); }
Item Edit(int id, unsigned options = kNoOption) { return Make(Cell::kEdit, id, {}, options); }
Item Button(int id, std::string caption, unsigned options = kNoOption, int span = 1) {
  return Make(Cell::kButton, id, std::move(caption), options, span);
}
Item DefaultButton(int id, std::string caption) {
  return Make(Cell::kDefaultButton, id, std::move(caption));
}
Item CheckBox(int id) { return Make(Cell::kCheckBox, id); }

// A value with a sunken frame, as the readback and acquisition values show.
constexpr unsigned kValue = kFramed | kRightAligned;

// One page row: "Label (ABBR)" and the field's list. The control id comes
// from the field catalogue, the one place that names it.
void AddFieldRow(std::vector<Item>& items, std::string_view field) {
  const Field& f = FieldByName(field);
  items.push_back(Caption(FieldCaption(field)));
  items.push_back(List(f.control.control));
}

void AddFieldRows(std::vector<Item>& items, std::initializer_list<std::string_view> fields) {
  for (const std::string_view field : fields) {
    AddFieldRow(items, field);
    items.push_back(Row());
  }
}

// ---- The main window -----------------------------------------------------

// A value and the caption it stands beside.
struct FlagCell {
  int id;
  const char* text;
};
constexpr std::array<FlagCell, 7> kReadbacks{{{1110, "Motor Speed"},
                                              {1146, "Avg Supply Current"},
                                              {1147, "Supply Voltage"},
                                              {1148, "Chip Temperature"},
                                              {1149, "Demand Input"},
                                              {1150, "Bridge Peak D Cycle"},
                                              {1151, "Phase Advance"}}};
constexpr int kReadbacksPerBlock = 4;

WindowLayout BuildMainWindow() {
  WindowLayout w{kMainWindow, "Q7215 Demo Board Serial Interface V3.2", {}};
  auto& v = w.items;
  // Top band: picture, the hidden controls, Automatic Tuning, link fields.
  v.insert(v.end(), {Band(), Column(), Group(), Make(Cell::kPicture), Column(), Group(),
                     Button(1067, "Read ID", kHidden), Text(1068, "", kHidden),
                     Button(1152, "TEST", kHidden), Caption("Select Data Out (RBS)", kHidden),
                     Make(Cell::kColouredList, FieldByName("RBS").control.control, {}, kHidden | kDisabled),
                     Edit(1040, kHidden | kDisabled | kMaxLength7),
                     Button(1166, "Automatic Tuning"), Spring(), Column(), Group(),
                     Caption("SPI Status:", kRightAligned), ColouredText(1072, "False!"), Row(),
                     Caption("Com Indicator:", kRightAligned), ColouredText(1077, "False!")});

  // Left column: page buttons, status, readback.
  v.insert(v.end(), {Band(), Column(), Group("Register Settings :"),
                     Button(1069, "Bridge PWM"), Button(1070, "Speed Control"),
                     Button(1071, "Commutation"), Button(1074, "Motor Control"),
                     Button(1075, "System"), Button(1076, "Diagnostics"),
                     Button(1073, "Reg Display"), Group("Status :"), Button(1155, "Clear")});
  for (const StatusFlagName& f : kStatusFlagNames) v.push_back(Flag(f.control, std::string(f.text)));
  v.push_back(Row());
  // "Mask: " stands under Clear and the flags that cannot be masked; a check
  // box under each flag that can.
  const auto firstMaskable = std::find_if(kStatusFlagNames.begin(), kStatusFlagNames.end(),
                                          [](const StatusFlagName& f) { return f.maskable; });
  v.push_back(Caption("Mask: ", kRightAligned,
                      1 + static_cast<int>(firstMaskable - kStatusFlagNames.begin())));
  for (auto f = firstMaskable; f != kStatusFlagNames.end(); ++f) {
    v.push_back(CheckBox(FieldByName("MASK_" + std::string(f->text)).control.control));
  }
  v.push_back(Group("Readback Register :"));
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames) {
    v.push_back(Flag(f.control, std::string(f.text)));
  }
  v.push_back(Grid());
  for (int i = 0; i < static_cast<int>(kReadbacks.size()); ++i) {
    if (i == kReadbacksPerBlock) v.push_back(Block());
    v.push_back(Caption(kReadbacks[i].text));
    v.push_back(Text(kReadbacks[i].id, "0x XXX", kValue));
    if (i + 1 == static_cast<int>(kReadbacks.size())) v.push_back(Stretch());  // spare width
    v.push_back(Row());
  }
  v.insert(v.end(), {Grid(), Button(1162, "Capture"), Button(1163, "Single Capture"), Stretch()});

  // Right-hand column.
  v.insert(v.end(), {Column(), Group(), Button(1154, "Load Default"), Row(),
                     Button(1157, "Save"), Row(), Button(1159, "Update\nGUI >> IC"), Row(),
                     Button(1158, "Load"), Row(), Button(1156, "Update\nIC >> GUI"), Row(),
                     ColouredText(1079, "Current Limiting", kCentred | kFramed), Row(),
                     Caption("Demand Input (DI):"), Row(),
                     Make(Cell::kColouredList, FieldByName("DI").control.control), Row(),
                     Button(FieldByName("RUN").control.control, "RUN"), Row(),
                     ColouredText(1078, "False!", kCentred | kFramed)});
  return w;
}

// ---- Parameter pages -----------------------------------------------------

WindowLayout BuildBridgePwm() {
  WindowLayout w{kBridgePwm, "Q7215 - Bridge PWM", {Group()}};
  auto& v = w.items;
  AddFieldRows(v, {"MOD", "PMD", "PW"});
  v.insert(v.end(), {Caption("PWM Fixed Period", kRightAligned), Text(1084, "XXX [\u00b5s]"), Row()});
  AddFieldRows(v, {"DP", "DD", "DS", "DT", "OVM", "DRM"});
  v.push_back(Block());
  AddFieldRows(v, {"IR1", "IR2", "IF1", "IF2", "TRS", "TFS", "OBT", "VIL", "MIT"});
  return w;
}

WindowLayout BuildSpeedControl() {
  WindowLayout w{kSpeedControl, "Q7215 - Speed Control", {Group()}};
  auto& v = w.items;
  AddFieldRows(v, {"SGL", "SG", "DV", "DF", "SR"});
  AddFieldRow(v, "SL");
  v.insert(v.end(), {Text(1163, "XXX [Hz]"), Row()});
  AddFieldRow(v, "SH");
  v.insert(v.end(), {Text(1164, "XXX [Hz]"), Row()});
  v.insert(v.end(), {Caption("Udr Spd Th", kRightAligned), Text(1165, "XXX [rpm]"), Row(),
                     Caption("Ovr Spd Th", kRightAligned), Text(1166, "XXX [rpm]")});
  return w;
}

WindowLayout BuildMotorCommutation() {
  WindowLayout w{kMotorCommutation, "Q7215 - Motor Commutation", {}};
  auto& v = w.items;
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

constexpr int kFirstRegisterValue = 1080;  // value label of Reg n: 1080 + n
constexpr int kRegistersPerBlock = 16;

WindowLayout BuildRegisterDisplay() {
  WindowLayout w{kRegisterDisplay, "Register Setting Display", {Group("Register Settings")}};
  auto& v = w.items;
  for (int n = 0; n < kRegisterCount; ++n) {
    if (n == kRegistersPerBlock) v.push_back(Block());
    v.push_back(Caption(std::string(RegisterLabels[static_cast<std::size_t>(n)])));
    v.push_back(Text(kFirstRegisterValue + n, "0x XXX", kMonospace));
    v.push_back(Row());
  }
  v.insert(v.end(), {Group(), Caption("Tx:", kTopAligned),
                     Text(1111, "0x XXX", kMonospace | kWrapped, 3), Row(),
                     Caption("Rx:", kTopAligned), Text(1113, "0x XXX", kMonospace | kWrapped, 3),
                     Row(), Caption("Write NVM (SAV)"), Button(1162, "Write NVM"),
                     Text(1112, "Idle"), List(1157, kHidden)});
  return w;
}

// ---- Motor tools ---------------------------------------------------------

struct ValueRow {
  int id;
  const char* label;
  const char* unit;
};
constexpr std::array<ValueRow, 7> kAcquisitionValues{
    {{1110, "Motor Speed ", "rpm"},
     {1146, "Average Supply Current", "A"},
     {1147, "Supply Voltage", "V"},
     {1148, "Chip Temparature", "deg"},
     {1149, "Demand Input", "%"},
     {1160, "Applied Bridge Peak duty Cycle", "%"},
     {1161, "Applied Phase Advance", "deg"}}};

WindowLayout BuildDataAcquisition() {
  WindowLayout w{kDataAcquisition, "Q7215 - Data Acquisition", {}};
  auto& v = w.items;
  v.insert(v.end(), {Group("User inputs"), Caption(std::string(PolePairField::label)),
                     List(PolePairField::control.control, kNoOption), Row(),
                     Caption("Current Sense resistor\nRsense [mohm]: "), Edit(1159),
                     DefaultButton(1069, "SET"), Row(), Caption("Set Value"),
                     Text(1111, "0000", kValue), Row(), Caption("Current Limit"),
                     Text(1112, "0000", kValue), Row(),
                     Caption("Sense Amp Gain Factor             (SA)"),
                     List(bound::kSenseAmpGain.control), Group("Readback Contents")});
  for (const ValueRow& r : kAcquisitionValues) {
    v.insert(v.end(), {Caption(r.label), Text(r.id, "0000", kValue), Caption(r.unit), Row()});
  }
  return w;
}

WindowLayout BuildAutomaticTuning() {
  WindowLayout w{kAutomaticTuning, "Q7215 - Automatic Tuning", {Group()}};
  w.items.insert(
      w.items.end(),
      {Caption("Maximum Motor Speed"), Edit(1170), Caption("(RPM)"), Button(1171, "SET"), Row(),
       Caption("Set Maximum Speed (RPM)"), Text(1172, "0", kValue), Row(),
       Caption("Number of Pole Pairs "), List(1166, kNoOption), Row(),
       Caption("Desired Acceleration (RPM/s)"), List(1167), Row(),
       Caption("PWM Switching Period (us)"), List(bound::kTuningPwmPeriod.control), Row(), Gap(),
       Button(1173, "Start Tuning"), Group(),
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
  static const WindowLayout layout = BuildMainWindow();
  return layout;
}

const std::vector<WindowLayout>& ChildWindowLayouts() {
  static const std::vector<WindowLayout> layouts = {
      BuildBridgePwm(),      BuildSpeedControl(), BuildMotorCommutation(),
      BuildRegisterDisplay(), BuildMotorControl(), BuildSystem(),
      BuildDiagnostic(),     BuildDataAcquisition(), BuildAutomaticTuning()};
  return layouts;
}

const WindowLayout* FindWindowLayout(int dialog) {
  if (dialog == kMainWindow) return &MainWindowLayout();
  const auto& children = ChildWindowLayouts();
  const auto it = std::find_if(children.begin(), children.end(),
                               [dialog](const WindowLayout& w) { return w.dialog == dialog; });
  return it == children.end() ? nullptr : &*it;
}

}  // namespace motavik::qt::layout
