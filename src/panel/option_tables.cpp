#include "panel/option_tables.h"

#include <cstdio>
#include <utility>

#include "panel/control_surface.h"

namespace motavik {
namespace {

// ---- Generated lists -------------------------------------------------------

// Entry i shows v(i) = scale * (i + indexOffset) + offset, computed in double
// precision and written with `format` (one double conversion). Indices
// exceptFrom..exceptTo show exceptText instead.
struct NumberRule {
  ControlId control;
  std::string_view field;
  int count;
  double scale;
  int indexOffset;
  double offset;
  const char* format;
  int exceptFrom = 0;
  int exceptTo = -1;  // no exception when below exceptFrom
  const char* exceptText = "";
};

constexpr ControlId On(int dialog, int control) { return ControlId{dialog, control}; }

// clang-format off
const NumberRule kNumberRules[] = {
//  control                         field  count scale  +i  offset  format                     exceptions
  {On(kBridgePwm, 1078),            "DT",   64,   50.0,  0,  0.0,   "%3.0f ns",                0, 2, "100 ns"},
  {On(kBridgePwm, 1096),            "TRS",  16,   50.0,  0,  0.0,   "%2.0f ns"},
  {On(kBridgePwm, 1097),            "TFS",  16,   50.0,  0,  0.0,   "%2.0f ns"},
  {On(kBridgePwm, 1081),            "IF1",  16,    5.0,  0,  0.0,   "   %2.0f mA",             0, 0, "Disabled"},
  {On(kBridgePwm, 1082),            "IF2",  16,    5.0,  0,  0.0,   "   %2.0f mA",             0, 0, "Disabled"},
  {On(kBridgePwm, 1083),            "OBT",  32,  200.0,  2,  0.0,   "%2.0f ns",                0, 3, "1000 ns"},
  {On(kBridgePwm, 1085),            "VIL",  16,    1.0,  1,  0.0,   "%2.0f/16"},
  {On(kSpeedControl, 1078),         "SGL",  32,    6.4,  0,  6.3,   "%2.1f Hz"},
  {On(kSpeedControl, 1079),         "SG",   16,    2.0,  0,  1.0,   "%2.0f "},
  {On(kSpeedControl, 1083),         "SL",   16,    8.0,  0,  0.0,   "%2.0f x SR"},
  {On(kSpeedControl, 1084),         "SH",   16,  128.0,  0, 127.0,  "%2.0f x SR"},
  {On(kMotorCommutation, 1157),     "BW",   32,    1.4,  1,  0.0,   "%2.1f deg",               31, 31, "60.0 deg"},
  {On(kMotorCommutation, 1162),     "PA",   64,    0.7,  0,  0.0,   "%2.1f deg",               63, 63, "60.0 deg"},
  {On(kMotorControl, 1166),         "WMF",   8,    3.2,  0,  0.4,   "%2.1f Hz"},
  {On(kMotorControl, 1168),         "WBD",  16,   6.25,  1,  0.0,   "%2.2f %%"},
  {On(kMotorControl, 1154),         "HT",   16,    0.2,  0,  0.0,   "%2.2f s"},
  {On(kMotorControl, 1155),         "HD",   32,  3.125,  1,  0.0,   "%2.3f %%"},
  {On(kMotorControl, 1170),         "SF1",  16,    0.5,  0,  0.5,   "%2.1f Hz"},
  {On(kMotorControl, 1175),         "SD1",  16,   6.25,  1,  0.0,   "%2.2f %%"},
  {On(kMotorControl, 1169),         "SF2",  16,    2.5,  0, 10.0,   "%2.1f Hz"},
  {On(kMotorControl, 1171),         "SD2",  16,   6.25,  1,  0.0,   "%2.2f %%"},
  {On(kMotorControl, 1172),         "STS",  16,   20.0,  0,  0.0,   "%3.0f ms",                0, 0, "10 ms"},
  {On(kMotorControl, 1163),         "KM",   16,   0.05,  0,  0.3,   "%2.2f"},
  {On(kSystem, 1155),               "WM",   32,    2.0,  0,  1.0,   "%2.0f ms"},
  {On(kSystem, 1156),               "WC",   16,    1.0,  0,  0.0,   "%2.0f"},
  {On(kSystem, 1157),               "WW",   32,   10.0,  0, 10.0,   "%2.0f ms"},
  {On(kDiagnostic, 1156),           "VT",   64,   0.05,  0,  0.0,   "%2.2f V"},
  {On(kDiagnostic, 1158),           "VQT",  64,   0.05,  0,  0.0,   "%2.2f us"},
  {On(kMainWindow, 1161),           "DI", 1024,    1.0,  0,  0.0,   "%2.0f"},
  {On(kDataAcquisition, 1158),      "Npp",  50,    1.0,  1,  0.0,   "%2.0f"},
  {On(kAutomaticTuning, 1166),      "",     50,    1.0,  1,  0.0,   "%.0f"},
  {On(kAutomaticTuning, 1167),      "",     40,    1.0,  1,  0.0,   "%.0f%% of max speed"},
};
// clang-format on

// Longest entry text of any list is well below this.
constexpr std::size_t kEntryBuffer = 64;

std::string FormatNumber(const char* format, double value) {
  char text[kEntryBuffer];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

OptionList Generate(const NumberRule& rule) {
  OptionList list{rule.control, rule.field, {}};
  list.entries.reserve(static_cast<std::size_t>(rule.count));
  for (int i = 0; i < rule.count; ++i) {
    if (i >= rule.exceptFrom && i <= rule.exceptTo) {
      list.entries.emplace_back(rule.exceptText);
      continue;
    }
    const double v = rule.scale * static_cast<double>(i + rule.indexOffset) + rule.offset;
    list.entries.push_back(FormatNumber(rule.format, v));
  }
  return list;
}

// The PWM period entries carry two numbers: A = 20.10 + 0.80 i and A - 0.05.
std::vector<std::string> PwmPeriodEntries() {
  constexpr int kCount = 64;
  std::vector<std::string> entries;
  entries.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    const double a = 20.10 + 0.80 * i;
    const double b = a - 0.05;
    char text[kEntryBuffer];
    std::snprintf(text, sizeof text, "%.2f | %.2f us", a, b);
    entries.emplace_back(text);
  }
  return entries;
}

// ---- Fixed lists -----------------------------------------------------------

std::vector<OptionList> FixedLists() {
  const std::vector<std::string> gains = {"1/128", "1/64", "1/32", "1/16", "1/8", "1/4",
                                          "1/2",   "1",    "2",    "4",    "8",   "16",
                                          "32",    "64",   "128",  "256"};
  const std::vector<std::string> disabledEnabled = {"Disabled", "Enabled"};
  // clang-format off
  return {
    // Bridge PWM
    {On(kBridgePwm, 1070), "MOD", {"3-phase", "2-phase"}},
    {On(kBridgePwm, 1174), "OVM", {"None (100 %)", "112.5 %", "125 %", "150 %"}},
    {On(kBridgePwm, 1178), "DRM", {"Sinusoidal", "Trapezoidal"}},
    {On(kBridgePwm, 1072), "PMD", {"Center aligned", "Edge aligned"}},
    {On(kBridgePwm, 1073), "PW", PwmPeriodEntries()},
    {On(kBridgePwm, 1074), "DP", {"-0.2us", "-0.4us", "-0.6us", "-0.8us",
                                  "-1.0us", "-1.2us", "-1.4us", "-1.6us"}},
    {On(kBridgePwm, 1075), "DD", {" 1ms", " 2ms", " 5ms", "10ms"}},
    {On(kBridgePwm, 1076), "DS", {"Disabled", " 1", " 2", " 3", " 4", " 5", " 6", " 7",
                                  " 8", " 9", "10", "11", "12", "13", "14", "15"}},
    {On(kBridgePwm, 1080), "IR1", {"Disabled", "   - 5mA", "   -10mA", "   -15mA",
                                   "   -20mA", "   -25mA", "   -30mA", "   -35mA",
                                   "   -40mA", "   -45mA", "   -50mA", "   -55mA",
                                   "   -60mA", "   -65mA", "   -70mA", "   -75mA"}},
    {On(kBridgePwm, 1079), "IR2", {"Disabled", " - 5mA", " -10mA", " -15mA",
                                   " -20mA", " -25mA", " -30mA", " -35mA",
                                   " -40mA", " -45mA", " -50mA", " -55mA",
                                   " -60mA", " -65mA", " -70mA", " -75mA"}},
    {On(kBridgePwm, 1086), "MIT", {"200mV", "100mV", " 50mV", " 25mV"}},
    // Speed Control
    {On(kSpeedControl, 1080), "DV", {"Disabled", "12V 100%", "24V 100%", "12V 100%"}},
    {On(kSpeedControl, 1081), "DF", {"1", "2", "5", "10"}},
    {On(kSpeedControl, 1082), "SR", {"0.1 Hz", "0.2 Hz", "0.4 Hz", "0.8 Hz",
                                     "1.6 Hz", "3.2 Hz", "3.2 Hz", "3.2 Hz"}},
    // Motor Commutation
    {On(kMotorCommutation, 1153), "CP", gains},
    {On(kMotorCommutation, 1154), "CI", gains},
    {On(kMotorCommutation, 1155), "CPT", gains},
    {On(kMotorCommutation, 1156), "CIT", gains},
    {On(kMotorCommutation, 1158), "BS", {"1", "2", "3", "6"}},
    {On(kMotorCommutation, 1159), "BF", {"0", "200 us", "400 us", "600 us", "800 us", "1 ms",
                                         "2 ms", "4 ms", "5 ms", "6 ms", "10 ms", "12 ms",
                                         "14 ms", "16 ms", "18 ms", "20 ms"}},
    {On(kMotorCommutation, 1160), "PAM", {"Manual", "Automatic"}},
    {On(kMotorCommutation, 1161), "KIP", {"1", "2", "4", "8"}},
    // Motor Control
    {On(kMotorControl, 1158), "RSC", {"No restart", "Allow restart"}},
    {On(kMotorControl, 1165), "WIN", disabledEnabled},
    {On(kMotorControl, 1164), "HR", {"0", "25% tHOLD", "50% tHOLD", "100% tHOLD"}},
    {On(kMotorControl, 1173), "SFS", {"0.0125 Hz", "0.025 Hz", "0.05 Hz", "0.1 Hz",
                                      "0.2 Hz", "0.4 Hz", "0.8 Hz", "1 Hz",
                                      "1.5 Hz", "2 Hz", "2.5 Hz", "3 Hz",
                                      "5 Hz", "8 Hz", "10 Hz", "15 Hz"}},
    {On(kMotorControl, 1157), "STM", disabledEnabled},
    {On(kMotorControl, 1177), "DIR", {"Forward", "Reverse"}},
    {On(kMotorControl, 1176), "BRK", disabledEnabled},
    // System
    {On(kSystem, 1160), "VLR", {"3.3 V", "5 V"}},
    {On(kSystem, 1161), "VRG", {"8 V", "11 V"}},
    {On(kSystem, 1158), "LEN", {"Standby", "Active"}},
    {On(kSystem, 1135), "LBR", {"10 kHz", "20 kHz"}},
    {On(kSystem, 1159), "GTS", {"0", "1"}},
    {On(kSystem, 1163), "LWK", {"PWM", "LIN"}},
    {On(kSystem, 1166), "CM", {"Speed", "Speed", "Current", "Voltage"}},
    {On(kSystem, 1162), "OPM", {"SPI", "PWM"}},
    {On(kSystem, 1164), "IPI", {"Active high", "Active low"}},
    {On(kSystem, 1165), "DIL", {"Enabled", "Disabled"}},  // index 0 enables
    // Diagnostic
    {On(kDiagnostic, 1159), "ESF", {"No stop on fail", "Stop on fail"}},
    {On(kDiagnostic, 1157), "VDQ", {"Debounce", "Blank"}},
    {On(kDiagnostic, 1134), "DGS", {"Active low fault flag", "FG", "Pulse output - high",
                                    "Pulse output - FG"}},
    {On(kDiagnostic, 1136), "CKS", {"High impedance", "Divided system clock"}},
    // Main window (1133 is hidden and disabled)
    {On(kMainWindow, 1133), "RBS", {"Diagnostic register", "Motor speed", "Av supply current",
                                    "Supply voltage", "Chip temperature", "Demand input",
                                    "Applied duty cycle", "Applied ph adv"}},
    // Register Setting Display (hidden, never read)
    {On(kRegisterDisplay, 1157), "SAV", {"00", "01", "10", "11"}},
    // Data Acquisition
    {On(kDataAcquisition, 1162), "SA", {"2.5", "  5", " 10", " 20"}},
    // Automatic Tuning: the period list shows PW's texts, entry for entry.
    {On(kAutomaticTuning, 1168), "PW", PwmPeriodEntries()},
  };
  // clang-format on
}

std::vector<OptionList> BuildAllLists() {
  std::vector<OptionList> lists = FixedLists();
  for (const NumberRule& rule : kNumberRules) lists.push_back(Generate(rule));
  return lists;
}

}  // namespace

std::span<const OptionList> AllOptionLists() {
  static const std::vector<OptionList> lists = BuildAllLists();
  return lists;
}

const OptionList* FindOptionList(ControlId control) {
  for (const OptionList& list : AllOptionLists())
    if (list.control == control) return &list;
  return nullptr;
}

const OptionList* OptionListForField(std::string_view field) {
  if (field.empty()) return nullptr;
  // The page list comes before the tuning period list, which also shows PW.
  for (const OptionList& list : AllOptionLists())
    if (list.field == field) return &list;
  return nullptr;
}

void FillOptionLists(ControlSurface& surface) {
  for (const OptionList& list : AllOptionLists())
    for (const std::string& entry : list.entries) surface.AppendEntry(list.control, entry);
}

}  // namespace motavik
