#include "model/field_catalogue.h"

#include <array>
#include <cstdlib>

namespace motavik {
namespace {

constexpr unsigned P = kWrittenByPage;
constexpr unsigned PT = kWrittenByPage | kWrittenByTuning;
constexpr ControlKind L = ControlKind::kList;
constexpr ControlKind C = ControlKind::kCheckBox;

constexpr ControlId On(int dialog, int control) { return ControlId{dialog, control}; }

// clang-format off
constexpr std::array kFields = {
//  name    reg shift mask   def  label                          kind control                        writers
Field{"MOD",  0, 9, 0x200,  0, "Modulation Mode",          L, On(kBridgePwm, 1070),        P},
Field{"PMD",  0, 7, 0x080,  0, "PWM Mode",                 L, On(kBridgePwm, 1072),        P},
Field{"PW",   0, 1, 0x07E, 38, "PWM Fixed Period",         L, On(kBridgePwm, 1073),        PT},
Field{"DP",   1, 7, 0x380,  0, "PWM Dither Freq Step",     L, On(kBridgePwm, 1074),        P},
Field{"DD",   1, 5, 0x060,  0, "PWM Dither Dwell Time",    L, On(kBridgePwm, 1075),        P},
Field{"DS",   1, 1, 0x01E,  0, "PWM Dither Step Count",    L, On(kBridgePwm, 1076),        P},
Field{"DT",   2, 1, 0x07E, 32, "Dead Time",                L, On(kBridgePwm, 1078),        P},
Field{"IR1",  3, 5, 0x1E0,  0, "Turn-On Current 1",        L, On(kBridgePwm, 1080),        P},
Field{"IR2",  3, 1, 0x01E,  0, "Turn-On Current 2",        L, On(kBridgePwm, 1079),        P},
Field{"IF1",  4, 5, 0x1E0,  0, "Turn-Off Current 1",       L, On(kBridgePwm, 1081),        P},
Field{"IF2",  4, 1, 0x01E,  0, "Turn-Off Current 2",       L, On(kBridgePwm, 1082),        P},
Field{"TRS",  5, 5, 0x1E0,  0, "Turn-On Time",             L, On(kBridgePwm, 1096),        P},
Field{"TFS",  5, 1, 0x01E,  0, "Turn Off Time",            L, On(kBridgePwm, 1097),        P},
Field{"OBT",  6, 5, 0x3E0,  7, "Current Limit Blk Time",   L, On(kBridgePwm, 1083),        P},
Field{"VIL",  6, 1, 0x01E, 15, "Current Limit Ref",        L, On(kBridgePwm, 1085),        PT},
Field{"MIT",  7, 8, 0x300,  0, "SenseAmp Max Thresh",      L, On(kBridgePwm, 1086),        P},
Field{"VT",   7, 1, 0x07E, 31, "VDS OV Threshold",         L, On(kDiagnostic, 1156),       P},
Field{"VDQ",  8, 8, 0x100,  0, "VDS Qualifier Mode",       L, On(kDiagnostic, 1157),       P},
Field{"VQT",  8, 1, 0x07E, 63, "VDS Qualify Time",         L, On(kDiagnostic, 1158),       P},
Field{"WM",   9, 1, 0x03E,  0, "WD Min Time",              L, On(kSystem, 1155),           P},
Field{"WC",  10, 6, 0x3C0,  0, "WD Cycle Count",           L, On(kSystem, 1156),           P},
Field{"WW",  10, 1, 0x03E,  0, "WD Window Time",           L, On(kSystem, 1157),           P},
Field{"CP",  11, 5, 0x1E0,  7, "Controller Prop Gain",     L, On(kMotorCommutation, 1153), PT},
Field{"CI",  11, 1, 0x01E,  7, "Controller Int Gain",      L, On(kMotorCommutation, 1154), PT},
Field{"CPT", 12, 5, 0x1E0,  0, "Controller Prop Gain",     L, On(kMotorCommutation, 1155), PT},
Field{"CIT", 12, 1, 0x01E,  0, "Controller Int Gain",      L, On(kMotorCommutation, 1156), PT},
Field{"BW",  13, 1, 0x03E,  4, "BEMF Window",              L, On(kMotorCommutation, 1157), PT},
Field{"BS",  14, 5, 0x060,  0, "BEMF Sampling",            L, On(kMotorCommutation, 1158), PT},
Field{"BF",  14, 1, 0x01E,  1, "WM BEMF Filter Time",      L, On(kMotorCommutation, 1159), PT},
Field{"HT",  15, 6, 0x3C0,  1, "Align Time",               L, On(kMotorControl, 1154),     PT},
Field{"HD",  15, 1, 0x03E,  5, "Peak Align Duty",          L, On(kMotorControl, 1155),     PT},
Field{"STM", 16, 9, 0x200,  0, "Start Coast Mode",         L, On(kMotorControl, 1157),     PT},
Field{"RSC", 16, 8, 0x100,  0, "Restart Control",          L, On(kMotorControl, 1158),     P},
Field{"KM",  16, 3, 0x078,  7, "Motor Constant",           L, On(kMotorControl, 1163),     P},
Field{"HR",  16, 1, 0x006,  0, "Align Duty Rise",          L, On(kMotorControl, 1164),     PT},
Field{"WIN", 17, 8, 0x100,  0, "Windmill Mode",            L, On(kMotorControl, 1165),     P},
Field{"WMF", 17, 5, 0x0E0,  2, "Windmill Min Det Freq",    L, On(kMotorControl, 1166),     P},
Field{"WBD", 17, 1, 0x01E,  7, "Windmill Duty Cycle",      L, On(kMotorControl, 1168),     P},
Field{"SF2", 18, 5, 0x1E0,  7, "Final Freq",               L, On(kMotorControl, 1169),     PT},
Field{"SF1", 18, 1, 0x01E,  7, "Initial Freq",             L, On(kMotorControl, 1170),     PT},
Field{"SD2", 19, 5, 0x1E0,  7, "Final Duty",               L, On(kMotorControl, 1171),     PT},
Field{"SD1", 19, 1, 0x01E,  7, "Initial Duty",             L, On(kMotorControl, 1175),     PT},
Field{"STS", 20, 5, 0x1E0,  4, "Step Time",                L, On(kMotorControl, 1172),     PT},
Field{"SFS", 20, 1, 0x01E,  7, "Frequency Step",           L, On(kMotorControl, 1173),     PT},
Field{"SGL", 21, 5, 0x3E0,  5, "Acceleration Limit",       L, On(kSpeedControl, 1078),     PT},
Field{"SG",  21, 1, 0x01E,  5, "Gain",                     L, On(kSpeedControl, 1079),     PT},
Field{"DV",  22, 8, 0x300,  1, "Voltage Compensation",     L, On(kSpeedControl, 1080),     PT},
Field{"DF",  22, 6, 0x0C0,  0, "Deceleration Factor",      L, On(kSpeedControl, 1081),     P},
Field{"SR",  22, 1, 0x00E,  0, "Resolution",               L, On(kSpeedControl, 1082),     PT},
Field{"SL",  23, 5, 0x1E0,  7, "Underspeed Thresh",        L, On(kSpeedControl, 1083),     PT},
Field{"SH",  23, 1, 0x01E,  7, "Over Speed Thresh",        L, On(kSpeedControl, 1084),     PT},
Field{"SAV", 24, 8, 0x300,  0, "Write NVM (SAV)",          ControlKind::kNone, {},         kWrittenByNvm},
Field{"ESF", 25, 9, 0x200,  1, "Enable Stop on Fail",      L, On(kDiagnostic, 1159),       P},
Field{"VLR", 25, 8, 0x100,  0, "Logic Reg Voltage",        L, On(kSystem, 1160),           P},
Field{"VRG", 25, 7, 0x080,  1, "Gate Drive Reg",           L, On(kSystem, 1161),           P},
Field{"OPM", 25, 6, 0x040,  0, "Operating Mode",           L, On(kSystem, 1162),           P},
Field{"LWK", 25, 5, 0x020,  0, "Wake Mode",                L, On(kSystem, 1163),           P},
Field{"IPI", 25, 4, 0x010,  0, "PWM Sense",                L, On(kSystem, 1164),           P},
Field{"DIL", 25, 3, 0x008,  0, "Current Limit",            L, On(kSystem, 1165),           PT},
Field{"CM",  25, 1, 0x006,  0, "Motor Control Mode",       L, On(kSystem, 1166),           P},
Field{"PAM", 26, 9, 0x200,  0, "Phase Adv Mode",           L, On(kMotorCommutation, 1160), P},
Field{"KIP", 26, 7, 0x180,  0, "Control Gain",             L, On(kMotorCommutation, 1161), P},
Field{"PA",  26, 1, 0x07E,  0, "Phase Advance",            L, On(kMotorCommutation, 1162), P},
Field{"LEN", 27, 8, 0x100,  0, "LIN Enable",               L, On(kSystem, 1158),           P},
Field{"GTS", 27, 7, 0x080,  0, "Go To Sleep",              L, On(kSystem, 1159),           P},
Field{"OVM", 27, 5, 0x060,  0, "Overmodulation",           L, On(kBridgePwm, 1174),        P},
Field{"DRM", 27, 4, 0x010,  0, "Drive Mode",               L, On(kBridgePwm, 1178),        P},
Field{"BRK", 27, 3, 0x008,  0, "Brake Function",           L, On(kMotorControl, 1176),     P},
Field{"DIR", 27, 2, 0x004,  0, "Rotation Direction",       L, On(kMotorControl, 1177),     P},
Field{"RUN", 27, 1, 0x002,  0, "run bit",                  ControlKind::kButton, On(kMainWindow, 1160), kWrittenByRun},
Field{"MASK_WD",  28, 9, 0x200, 0, "mask of WD",  C, On(kMainWindow, 1124), kWrittenByMaskBox},
Field{"MASK_LOS", 28, 8, 0x100, 0, "mask of LOS", C, On(kMainWindow, 1125), kWrittenByMaskBox},
Field{"MASK_OT",  28, 7, 0x080, 0, "mask of OT",  C, On(kMainWindow, 1126), kWrittenByMaskBox},
Field{"MASK_TW",  28, 6, 0x040, 0, "mask of TW",  C, On(kMainWindow, 1127), kWrittenByMaskBox},
Field{"MASK_VSU", 28, 5, 0x020, 0, "mask of VSU", C, On(kMainWindow, 1128), kWrittenByMaskBox},
Field{"MASK_VRU", 28, 4, 0x010, 0, "mask of VRU", C, On(kMainWindow, 1129), kWrittenByMaskBox},
Field{"MASK_VLU", 28, 3, 0x008, 0, "mask of VLU", C, On(kMainWindow, 1130), kWrittenByMaskBox},
Field{"MASK_BU",  28, 2, 0x004, 0, "mask of BU",  C, On(kMainWindow, 1131), kWrittenByMaskBox},
Field{"MASK_VO",  28, 1, 0x002, 0, "mask of VO",  C, On(kMainWindow, 1132), kWrittenByMaskBox},
Field{"DGS", 29, 8, 0x300,  0, "Diag Output",              L, On(kDiagnostic, 1134),       P},
Field{"DSR", 29, 7, 0x080,  0, "Disable Serial Reset",     ControlKind::kNone, {},         kWrittenByNvm},
Field{"LBR", 29, 5, 0x020,  0, "LIN Baud Rate",            L, On(kSystem, 1135),           P},
Field{"CKS", 29, 4, 0x010,  0, "SDO Output",               L, On(kDiagnostic, 1136),       P},
Field{"RBS", 29, 1, 0x00E,  0, "Select Data Out (RBS)",    L, On(kMainWindow, 1133),       P},
Field{"DI",  30, 1, 0x7FF,  0, "Demand Input (DI):",       L, On(kMainWindow, 1161),       PT},
};
// clang-format on

}  // namespace

std::span<const Field> FieldCatalogue() { return kFields; }

const Field* FindField(std::string_view name) {
  for (const Field& f : kFields)
    if (f.name == name) return &f;
  return nullptr;
}

const Field* FieldForControl(ControlId control) {
  if (control.dialog == 0) return nullptr;
  for (const Field& f : kFields)
    if (f.control == control) return &f;
  return nullptr;
}

const Field& FieldByName(std::string_view name) {
  const Field* f = FindField(name);
  if (!f) std::abort();  // a misspelt name in our own code
  return *f;
}

}  // namespace motavik
