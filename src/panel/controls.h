// Every control of the panel, each declared once, in one table: the window
// that holds it and its id there, its role, the field or flag it shows, the
// text it starts with, what a click on it does, and whether the user's change
// of it runs a data exchange at once. The engine and its parts, the option
// lists, the window layouts and the tests all name controls through it; no
// control id is written anywhere else.
//
// Code names a control by `control::kRunButton` and the like (a ControlId),
// by the field it is bound to (`control::OfField("SG")`), by the flag it shows
// (`control::OfFlag("WD")`), by the readback it shows (`control::CountOf` on
// the main window, `control::ValueOf` on Data Acquisition), or as one of the
// register labels (`control::RegisterLabel(n)`). Its facts are
// `ControlFacts(id)`.
//
// The readbacks' texts are not listed here: their rows are made from the
// readback table (readbacks/readbacks.h), one text of its count and one of its
// value per readback, so a new readback needs no edit here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/field_catalogue.h"
#include "model/flag_names.h"
#include "model/register_model.h"
#include "panel/control_id.h"
#include "readbacks/readbacks.h"

namespace motavik {

/// What kind of control it is.
enum class Role : std::uint8_t {
  kText,      // static text the engine writes
  kEdit,      // one-line edit box
  kButton,    // push button
  kList,      // drop-down list, entry index = code
  kCheckBox,  // ticked = 1
};

/// What of a readback a text shows.
enum class ReadbackPart : std::uint8_t {
  kNone,
  kCount,  // its count in hex, on the main window
  kValue,  // its value in its unit, on Data Acquisition
};

/// What a click on a button does; the engine dispatches on it.
enum class Action : std::uint8_t {
  kNone,
  kToggleWindow,  // shows or hides the window in Control::toggles
  kLoadDefault,
  kClear,
  kUpdateIcToGui,
  kUpdateGuiToIc,
  kSaveSettings,
  kLoadSettings,
  kRun,
  kSingleCapture,
  kReadId,
  kTest,
  kWriteNvm,
  kSetShunt,
  kSetMaxSpeed,
  kStartTuning,
  // Opens a window of the panel's own, which the window layer shows: no
  // board job, so no route of PanelActions.
  kOpenStepResponse,
};

struct Control {
  std::string_view name;       // the name code uses ("RunButton"); "" for a control
                               // known by the field or flag it shows
  ControlId id;
  Role role;
  std::string_view field;      // the field it shows (catalogue name or "Npp"); "" for none
  std::string_view flag;       // the status or diagnostic flag it shows; "" for none
  std::string_view startText;  // a button's caption; the text a text starts with
  Action action = Action::kNone;
  int toggles = 0;             // the window a kToggleWindow button shows or hides
  bool exchanges = false;      // the user's change of it runs a data exchange at once
  bool view = false;           // shows its field without being bound to it: the binding
                               // passes leave it to a rule of its own, or alone
  int count = 1;               // consecutive ids sharing these facts (the register labels)
  ReadbackPart shows = ReadbackPart::kNone;  // the readback text it is, if any
  Readback readback{};         // the readback it shows

  /// Whether `other` is one of the ids of this row.
  constexpr bool Covers(ControlId other) const {
    return other.dialog == id.dialog && other.control >= id.control &&
           other.control < id.control + count;
  }
  /// Whether this control is the one bound to `fieldName`.
  constexpr bool BoundTo(std::string_view fieldName) const {
    return !field.empty() && field == fieldName && !view;
  }
};

namespace control_rows {

constexpr Control Text(std::string_view name, ControlId id, std::string_view start) {
  return {name, id, Role::kText, {}, {}, start};
}
constexpr Control Edit(std::string_view name, ControlId id) {
  return {name, id, Role::kEdit, {}, {}, {}};
}
constexpr Control Button(std::string_view name, ControlId id, std::string_view caption,
                         Action action) {
  return {name, id, Role::kButton, {}, {}, caption, action};
}
constexpr Control WindowButton(std::string_view name, ControlId id, std::string_view caption,
                               int window) {
  return {name, id, Role::kButton, {}, {}, caption, Action::kToggleWindow, window};
}
/// A list of a parameter page: bound to its field, a choice there is sent at once.
constexpr Control PageList(ControlId id, std::string_view field) {
  return {{}, id, Role::kList, field, {}, {}, Action::kNone, 0, true};
}
constexpr Control List(std::string_view name, ControlId id, std::string_view field,
                       bool exchanges) {
  return {name, id, Role::kList, field, {}, {}, Action::kNone, 0, exchanges};
}
/// A list that shows a field without being bound to it.
constexpr Control ViewList(std::string_view name, ControlId id, std::string_view field,
                           bool exchanges) {
  return {name, id, Role::kList, field, {}, {}, Action::kNone, 0, exchanges, true};
}
/// A mask check box of Reg28: a click runs the normal pass at once.
constexpr Control MaskBox(ControlId id, std::string_view field) {
  return {{}, id, Role::kCheckBox, field, {}, {}, Action::kNone, 0, true};
}
/// A status or diagnostic flag of the main window, which shows its own name.
constexpr Control FlagText(ControlId id, std::string_view flag) {
  return {{}, id, Role::kText, {}, flag, flag};
}
constexpr Control Texts(std::string_view name, ControlId first, int count,
                        std::string_view start) {
  return {name, first, Role::kText, {}, {}, start, Action::kNone, 0, false, false, count};
}

constexpr ControlId Main(int id) { return {kMainWindow, id}; }
constexpr ControlId BridgePwm(int id) { return {kBridgePwm, id}; }
constexpr ControlId SpeedControl(int id) { return {kSpeedControl, id}; }
constexpr ControlId Commutation(int id) { return {kMotorCommutation, id}; }
constexpr ControlId RegDisplay(int id) { return {kRegisterDisplay, id}; }
constexpr ControlId MotorControl(int id) { return {kMotorControl, id}; }
constexpr ControlId System(int id) { return {kSystem, id}; }
constexpr ControlId Diagnostic(int id) { return {kDiagnostic, id}; }
constexpr ControlId Acquisition(int id) { return {kDataAcquisition, id}; }
constexpr ControlId Tuning(int id) { return {kAutomaticTuning, id}; }

// clang-format off
inline constexpr std::array kListedControls = std::to_array<Control>({
    // ---- Main window: hidden controls, link fields, window buttons ----
    Edit("BaudEdit",                     Main(1040)),
    Button("ReadIdButton",               Main(1067), "Read ID", Action::kReadId),
    Text("BoardIdText",                  Main(1068), ""),
    Button("TestButton",                 Main(1152), "TEST", Action::kTest),
    List("ReadbackSelectList",           Main(1133), "RBS", false),
    Text("LinkState",                    Main(1072), "False!"),
    Text("ComIndicator",                 Main(1077), "False!"),
    WindowButton("TuningWindowButton",   Main(1166), "Automatic Tuning", kAutomaticTuning),
    WindowButton("BridgePwmButton",      Main(1069), "Bridge PWM", kBridgePwm),
    WindowButton("SpeedControlButton",   Main(1070), "Speed Control", kSpeedControl),
    WindowButton("CommutationButton",    Main(1071), "Commutation", kMotorCommutation),
    WindowButton("MotorControlButton",   Main(1074), "Motor Control", kMotorControl),
    WindowButton("SystemButton",         Main(1075), "System", kSystem),
    WindowButton("DiagnosticsButton",    Main(1076), "Diagnostics", kDiagnostic),
    WindowButton("RegisterDisplayButton", Main(1073), "Reg Display", kRegisterDisplay),
    WindowButton("CaptureButton",        Main(1162), "Capture", kDataAcquisition),
    // ---- Main window: status ----
    Button("ClearButton",                Main(1155), "Clear", Action::kClear),
    FlagText(Main(1111), "FF"),  FlagText(Main(1112), "POR"), FlagText(Main(1113), "SE"),
    FlagText(Main(1114), "VPU"), FlagText(Main(1115), "WD"),  FlagText(Main(1116), "LOS"),
    FlagText(Main(1117), "OT"),  FlagText(Main(1118), "TW"),  FlagText(Main(1119), "VSU"),
    FlagText(Main(1120), "VRU"), FlagText(Main(1121), "VLU"), FlagText(Main(1122), "BU"),
    FlagText(Main(1123), "VO"),
    MaskBox(Main(1124), "MASK_WD"),  MaskBox(Main(1125), "MASK_LOS"), MaskBox(Main(1126), "MASK_OT"),
    MaskBox(Main(1127), "MASK_TW"),  MaskBox(Main(1128), "MASK_VSU"), MaskBox(Main(1129), "MASK_VRU"),
    MaskBox(Main(1130), "MASK_VLU"), MaskBox(Main(1131), "MASK_BU"),  MaskBox(Main(1132), "MASK_VO"),
    // ---- Main window: readback register ----
    FlagText(Main(1137), "OSR"), FlagText(Main(1138), "BA"),  FlagText(Main(1139), "BB"),
    FlagText(Main(1140), "BC"),  FlagText(Main(1141), "AH"),  FlagText(Main(1142), "AL"),
    FlagText(Main(1143), "BH"),  FlagText(Main(1153), "BL"),  FlagText(Main(1144), "CH"),
    FlagText(Main(1145), "CL"),
    // (the readbacks' counts: made from the readback table, below)
    Button("SingleCaptureButton",        Main(1163), "Single Capture", Action::kSingleCapture),
    // ---- Main window: right-hand column ----
    Button("LoadDefaultButton",          Main(1154), "Load Default", Action::kLoadDefault),
    Button("SaveButton",                 Main(1157), "Save", Action::kSaveSettings),
    Button("UpdateGuiToIcButton",        Main(1159), "Update\nGUI >> IC", Action::kUpdateGuiToIc),
    Button("LoadButton",                 Main(1158), "Load", Action::kLoadSettings),
    Button("UpdateIcToGuiButton",        Main(1156), "Update\nIC >> GUI", Action::kUpdateIcToGui),
    Text("CurrentLimiting",              Main(1079), "Current Limiting"),
    List("DemandList",                   Main(1161), "DI", false),
    // The RUN button shows the run bit as its caption, RUN or STOP.
    Control{"RunButton", Main(1160), Role::kButton, "RUN", {}, "RUN", Action::kRun},
    Text("MotorState",                   Main(1078), "False!"),
    // ---- Bridge PWM ----
    PageList(BridgePwm(1070), "MOD"), PageList(BridgePwm(1072), "PMD"), PageList(BridgePwm(1073), "PW"),
    Text("PwmPeriodLabel",               BridgePwm(1084), "XXX [\u00b5s]"),
    PageList(BridgePwm(1074), "DP"),  PageList(BridgePwm(1075), "DD"),  PageList(BridgePwm(1076), "DS"),
    PageList(BridgePwm(1078), "DT"),  PageList(BridgePwm(1174), "OVM"), PageList(BridgePwm(1178), "DRM"),
    PageList(BridgePwm(1080), "IR1"), PageList(BridgePwm(1079), "IR2"), PageList(BridgePwm(1081), "IF1"),
    PageList(BridgePwm(1082), "IF2"), PageList(BridgePwm(1096), "TRS"), PageList(BridgePwm(1097), "TFS"),
    PageList(BridgePwm(1083), "OBT"), PageList(BridgePwm(1085), "VIL"), PageList(BridgePwm(1086), "MIT"),
    // ---- Speed Control ----
    PageList(SpeedControl(1078), "SGL"), PageList(SpeedControl(1079), "SG"),
    PageList(SpeedControl(1080), "DV"),  PageList(SpeedControl(1081), "DF"),
    PageList(SpeedControl(1082), "SR"),  PageList(SpeedControl(1083), "SL"),
    PageList(SpeedControl(1084), "SH"),
    Text("UnderspeedHz",                 SpeedControl(1163), "XXX [Hz]"),
    Text("OverspeedHz",                  SpeedControl(1164), "XXX [Hz]"),
    Text("UnderspeedRpm",                SpeedControl(1165), "XXX [rpm]"),
    Text("OverspeedRpm",                 SpeedControl(1166), "XXX [rpm]"),
    // ---- Motor Commutation ----
    PageList(Commutation(1153), "CP"),  PageList(Commutation(1154), "CI"),
    PageList(Commutation(1155), "CPT"), PageList(Commutation(1156), "CIT"),
    PageList(Commutation(1157), "BW"),  PageList(Commutation(1158), "BS"),
    PageList(Commutation(1159), "BF"),  PageList(Commutation(1160), "PAM"),
    PageList(Commutation(1161), "KIP"), PageList(Commutation(1162), "PA"),
    // ---- Motor Control ----
    PageList(MotorControl(1154), "HT"),  PageList(MotorControl(1155), "HD"),
    PageList(MotorControl(1164), "HR"),  PageList(MotorControl(1170), "SF1"),
    PageList(MotorControl(1175), "SD1"), PageList(MotorControl(1169), "SF2"),
    PageList(MotorControl(1171), "SD2"), PageList(MotorControl(1172), "STS"),
    PageList(MotorControl(1173), "SFS"), PageList(MotorControl(1157), "STM"),
    PageList(MotorControl(1158), "RSC"), PageList(MotorControl(1163), "KM"),
    PageList(MotorControl(1165), "WIN"), PageList(MotorControl(1166), "WMF"),
    PageList(MotorControl(1168), "WBD"), PageList(MotorControl(1177), "DIR"),
    PageList(MotorControl(1176), "BRK"),
    // ---- System ----
    PageList(System(1155), "WM"),  PageList(System(1156), "WC"),  PageList(System(1157), "WW"),
    PageList(System(1158), "LEN"), PageList(System(1159), "GTS"), PageList(System(1135), "LBR"),
    PageList(System(1160), "VLR"), PageList(System(1161), "VRG"), PageList(System(1162), "OPM"),
    PageList(System(1163), "LWK"), PageList(System(1164), "IPI"), PageList(System(1165), "DIL"),
    PageList(System(1166), "CM"),
    // ---- Diagnostic ----
    PageList(Diagnostic(1156), "VT"),  PageList(Diagnostic(1157), "VDQ"),
    PageList(Diagnostic(1158), "VQT"), PageList(Diagnostic(1159), "ESF"),
    PageList(Diagnostic(1134), "DGS"), PageList(Diagnostic(1136), "CKS"),
    // ---- Register Setting Display ----
    Texts("RegisterLabels",              RegDisplay(1080), kRegisterCount, "0x XXX"),
    Text("TxEcho",                       RegDisplay(1111), "0x XXX"),
    Text("RxEcho",                       RegDisplay(1113), "0x XXX"),
    Button("WriteNvmButton",             RegDisplay(1162), "Write NVM", Action::kWriteNvm),
    Text("NvmStatus",                    RegDisplay(1112), "Idle"),
    ViewList("SavList",                  RegDisplay(1157), "SAV", true),  // hidden, never read
    // ---- Data Acquisition ----
    List("PolePairsList",                Acquisition(1158), PolePairField::name, true),
    Edit("ShuntEdit",                    Acquisition(1159)),
    Button("SetShuntButton",             Acquisition(1069), "SET", Action::kSetShunt),
    Text("ShuntShown",                   Acquisition(1111), "0000"),
    Text("CurrentLimit",                 Acquisition(1112), "0000"),
    ViewList("SenseAmpGainList",         Acquisition(1162), "MIT", false),
    Button("StepResponseButton",         Acquisition(1170), "Step Response\u2026", Action::kOpenStepResponse),
    // (the readbacks' values: made from the readback table, below)
    // ---- Automatic Tuning ----
    Edit("MaxSpeedEdit",                 Tuning(1170)),
    Button("SetMaxSpeedButton",          Tuning(1171), "SET", Action::kSetMaxSpeed),
    Text("MaxSpeedShown",                Tuning(1172), "0"),
    List("TuningPolePairsList",          Tuning(1166), "", false),
    List("TuningAccelerationList",       Tuning(1167), "", false),
    ViewList("TuningPwmPeriodList",      Tuning(1168), "PW", true),  // read by tuning only
    Button("StartTuningButton",          Tuning(1173), "Start Tuning", Action::kStartTuning),
});
// clang-format on

/// Two texts per readback, in the order of the readback table: its count on
/// the main window, then its value on Data Acquisition.
constexpr std::array<Control, 2 * kReadbackCount> ReadbackRows() {
  std::array<Control, 2 * kReadbackCount> rows{};
  std::size_t n = 0;
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    rows[n++] = {{}, Main(q.wordControl), Role::kText, {}, {}, "0x XXX", Action::kNone, 0,
                 false, false, 1, ReadbackPart::kCount, q.id};
    rows[n++] = {{}, Acquisition(q.valueControl), Role::kText, {}, {}, "0000", Action::kNone, 0,
                 false, false, 1, ReadbackPart::kValue, q.id};
  }
  return rows;
}

template <std::size_t A, std::size_t B>
constexpr std::array<Control, A + B> Joined(const std::array<Control, A>& a,
                                            const std::array<Control, B>& b) {
  std::array<Control, A + B> all{};
  for (std::size_t i = 0; i < A; ++i) all[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) all[A + i] = b[i];
  return all;
}

/// Every control: the listed ones, then the readbacks' texts.
inline constexpr std::array kControls = Joined(kListedControls, ReadbackRows());

}  // namespace control_rows

/// The whole table.
constexpr std::span<const Control> AllControls() { return control_rows::kControls; }

/// The facts of the control `id`; nullptr when no control has that id.
constexpr const Control* FindControl(ControlId id) {
  for (const Control& c : control_rows::kControls)
    if (c.Covers(id)) return &c;
  return nullptr;
}

/// The facts of a control that must exist (ids taken from this table).
const Control& ControlFacts(ControlId id);

/// The control bound to `field` (a list, a check box or the RUN button);
/// nullptr when no control is.
constexpr const Control* BoundControl(std::string_view field) {
  for (const Control& c : control_rows::kControls)
    if (c.BoundTo(field)) return &c;
  return nullptr;
}

namespace control {

namespace detail {
[[noreturn]] void Missing(std::string_view what);  // a misspelt name in our own code
}  // namespace detail

/// The control called `name`. In a constant expression an unknown name
/// stops the build.
constexpr ControlId Named(std::string_view name) {
  for (const Control& c : control_rows::kControls)
    if (c.name == name) return c.id;
  detail::Missing(name);
}

/// The control bound to `field`, which must have one.
constexpr ControlId OfField(std::string_view field) {
  // A loop over the rows, not BoundControl's pointer: a null test of a
  // pointer is no constant expression in a build with the sanitizers.
  for (const Control& c : control_rows::kControls)
    if (c.BoundTo(field)) return c.id;
  detail::Missing(field);
}

/// The main window's text that shows `flag`.
constexpr ControlId OfFlag(std::string_view flag) {
  for (const Control& c : control_rows::kControls)
    if (c.flag == flag) return c.id;
  detail::Missing(flag);
}

/// The text that shows `what` of `readback`.
constexpr ControlId OfReadback(Readback readback, ReadbackPart what) {
  for (const Control& c : control_rows::kControls)
    if (c.shows == what && c.readback == readback) return c.id;
  detail::Missing(QuantityOf(readback).name);
}

/// The main window's text of the readback's count ("0x1F4").
constexpr ControlId CountOf(Readback readback) { return OfReadback(readback, ReadbackPart::kCount); }

/// Data Acquisition's text of the readback's value in its unit.
constexpr ControlId ValueOf(Readback readback) { return OfReadback(readback, ReadbackPart::kValue); }

// Main window.
inline constexpr ControlId kBaudEdit = Named("BaudEdit");
inline constexpr ControlId kReadIdButton = Named("ReadIdButton");
inline constexpr ControlId kBoardIdText = Named("BoardIdText");
inline constexpr ControlId kTestButton = Named("TestButton");
inline constexpr ControlId kReadbackSelectList = Named("ReadbackSelectList");
inline constexpr ControlId kLinkState = Named("LinkState");
inline constexpr ControlId kComIndicator = Named("ComIndicator");
inline constexpr ControlId kTuningWindowButton = Named("TuningWindowButton");
inline constexpr ControlId kBridgePwmButton = Named("BridgePwmButton");
inline constexpr ControlId kSpeedControlButton = Named("SpeedControlButton");
inline constexpr ControlId kCommutationButton = Named("CommutationButton");
inline constexpr ControlId kMotorControlButton = Named("MotorControlButton");
inline constexpr ControlId kSystemButton = Named("SystemButton");
inline constexpr ControlId kDiagnosticsButton = Named("DiagnosticsButton");
inline constexpr ControlId kRegisterDisplayButton = Named("RegisterDisplayButton");
inline constexpr ControlId kCaptureButton = Named("CaptureButton");
inline constexpr ControlId kClearButton = Named("ClearButton");
inline constexpr ControlId kSingleCaptureButton = Named("SingleCaptureButton");
inline constexpr ControlId kStepResponseButton = Named("StepResponseButton");
inline constexpr ControlId kLoadDefaultButton = Named("LoadDefaultButton");
inline constexpr ControlId kSaveButton = Named("SaveButton");
inline constexpr ControlId kUpdateGuiToIcButton = Named("UpdateGuiToIcButton");
inline constexpr ControlId kLoadButton = Named("LoadButton");
inline constexpr ControlId kUpdateIcToGuiButton = Named("UpdateIcToGuiButton");
inline constexpr ControlId kCurrentLimiting = Named("CurrentLimiting");
inline constexpr ControlId kDemandList = Named("DemandList");
inline constexpr ControlId kRunButton = Named("RunButton");
inline constexpr ControlId kMotorState = Named("MotorState");
// Bridge PWM and Speed Control: labels derived from the fields.
inline constexpr ControlId kPwmPeriodLabel = Named("PwmPeriodLabel");
inline constexpr ControlId kUnderspeedHz = Named("UnderspeedHz");
inline constexpr ControlId kOverspeedHz = Named("OverspeedHz");
inline constexpr ControlId kUnderspeedRpm = Named("UnderspeedRpm");
inline constexpr ControlId kOverspeedRpm = Named("OverspeedRpm");
// Register Setting Display.
inline constexpr ControlId kTxEcho = Named("TxEcho");
inline constexpr ControlId kRxEcho = Named("RxEcho");
inline constexpr ControlId kWriteNvmButton = Named("WriteNvmButton");
inline constexpr ControlId kNvmStatus = Named("NvmStatus");
inline constexpr ControlId kSavList = Named("SavList");
// Data Acquisition.
inline constexpr ControlId kPolePairsList = Named("PolePairsList");
inline constexpr ControlId kShuntEdit = Named("ShuntEdit");
inline constexpr ControlId kSetShuntButton = Named("SetShuntButton");
inline constexpr ControlId kShuntShown = Named("ShuntShown");
inline constexpr ControlId kCurrentLimit = Named("CurrentLimit");
inline constexpr ControlId kSenseAmpGainList = Named("SenseAmpGainList");
// Automatic Tuning.
inline constexpr ControlId kMaxSpeedEdit = Named("MaxSpeedEdit");
inline constexpr ControlId kSetMaxSpeedButton = Named("SetMaxSpeedButton");
inline constexpr ControlId kMaxSpeedShown = Named("MaxSpeedShown");
inline constexpr ControlId kTuningPolePairsList = Named("TuningPolePairsList");
inline constexpr ControlId kTuningAccelerationList = Named("TuningAccelerationList");
inline constexpr ControlId kTuningPwmPeriodList = Named("TuningPwmPeriodList");
inline constexpr ControlId kStartTuningButton = Named("StartTuningButton");

/// The Register Setting Display's text of register n (0..30).
constexpr ControlId RegisterLabel(int n) {
  constexpr ControlId first = Named("RegisterLabels");
  return {first.dialog, first.control + n};
}

}  // namespace control

// ---- Checks made while compiling ---------------------------------------------

namespace control_rows {

constexpr bool Overlap(const Control& a, const Control& b) {
  return a.id.dialog == b.id.dialog && a.id.control < b.id.control + b.count &&
         b.id.control < a.id.control + a.count;
}

constexpr bool NoTwoRowsShareAnId() {
  for (std::size_t i = 0; i < kControls.size(); ++i)
    for (std::size_t j = i + 1; j < kControls.size(); ++j)
      if (Overlap(kControls[i], kControls[j])) return false;
  return true;
}

constexpr bool NoTwoRowsShareAName() {
  for (std::size_t i = 0; i < kControls.size(); ++i)
    for (std::size_t j = i + 1; j < kControls.size(); ++j)
      if (!kControls[i].name.empty() && kControls[i].name == kControls[j].name) return false;
  return true;
}

constexpr bool FieldsAndFlagsAreKnown() {
  for (const Control& c : kControls) {
    if (!c.field.empty() && !IsFieldName(c.field)) return false;
    if (!c.flag.empty() && !IsFlagName(c.flag)) return false;
  }
  return true;
}

constexpr int BoundControlCount(std::string_view field) {
  int n = 0;
  for (const Control& c : kControls) n += c.BoundTo(field) ? 1 : 0;
  return n;
}

constexpr bool HasBoundControlOfRole(std::string_view field, Role role) {
  for (const Control& c : kControls)
    if (c.BoundTo(field) && c.role == role) return true;
  return false;
}

// Every field the pages, a mask box or the RUN button write has exactly one
// control bound to it, of the right role; no other field has one.
constexpr bool EveryWrittenFieldHasItsControl() {
  for (const Field& f : FieldCatalogue()) {
    const bool shown = (f.writers & (kWrittenByPage | kWrittenByMaskBox | kWrittenByRun)) != 0;
    if (BoundControlCount(f.name) != (shown ? 1 : 0)) return false;
    if (!shown) continue;
    const Role role = (f.writers & kWrittenByPage)      ? Role::kList
                      : (f.writers & kWrittenByMaskBox) ? Role::kCheckBox
                                                        : Role::kButton;
    if (!HasBoundControlOfRole(f.name, role)) return false;
  }
  return BoundControlCount(PolePairField::name) == 1;
}

constexpr int FlagControlCount(std::string_view flag) {
  int n = 0;
  for (const Control& c : kControls) n += c.flag == flag ? 1 : 0;
  return n;
}

constexpr bool EveryFlagHasOneText() {
  for (const StatusFlagName& f : kStatusFlagNames)
    if (FlagControlCount(f.text) != 1) return false;
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    if (FlagControlCount(f.text) != 1) return false;
  return true;
}

constexpr bool RolesFitTheirFacts() {
  for (const Control& c : kControls) {
    if ((c.action != Action::kNone) != (c.role == Role::kButton)) return false;
    if ((c.action == Action::kToggleWindow) != (c.toggles != 0)) return false;
    if (c.exchanges && c.role != Role::kList && c.role != Role::kCheckBox) return false;
    if (!c.flag.empty() && c.role != Role::kText) return false;
    if (c.count != 1 && c.role != Role::kText) return false;
    if (c.shows != ReadbackPart::kNone && c.role != Role::kText) return false;
  }
  return true;
}

static_assert(NoTwoRowsShareAnId(), "two controls have the same (window, id)");
static_assert(NoTwoRowsShareAName(), "two controls have the same name");
static_assert(FieldsAndFlagsAreKnown(), "a control shows a field or flag that does not exist");
static_assert(EveryWrittenFieldHasItsControl(), "a field has no bound control, or more than one");
static_assert(EveryFlagHasOneText(), "a flag has no text, or more than one");
static_assert(RolesFitTheirFacts(), "a control's action, toggle or exchange does not fit its role");

}  // namespace control_rows

}  // namespace motavik
