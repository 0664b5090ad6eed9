/*
 * Builds the text list of each field once and hands it out by field name. Irregular texts are
 * written out as literal lists, while evenly spaced numbers come from a table of linear rules that
 * MakeEntries expands. The first call to AllFieldEntries joins both kinds into one static vector,
 * and EntriesOfField searches that vector. A text's position is the field's code, so inserting,
 * dropping or reordering a text changes which code it names.
 */
#include "model/field_entries.h"

#include <cstdio>

#include "model/field_catalogue.h"

namespace motavik {
namespace {

// The name views a string literal, so it can be copied into a FieldEntries without anything having
// to own the characters.
struct NumberedField {
  std::string_view field;
  NumberedEntries rule;
};

// clang-format off
const NumberedField kNumberedFields[] = {
//  field   count scale  +i  offset  format                     exceptions
  {"DT",  {  64,   50.0,  0,  0.0,   "%3.0f ns",                0, 2, "100 ns"}},
  {"TRS", {  16,   50.0,  0,  0.0,   "%2.0f ns"}},
  {"TFS", {  16,   50.0,  0,  0.0,   "%2.0f ns"}},
  {"IF1", {  16,    5.0,  0,  0.0,   "   %2.0f mA",             0, 0, "Disabled"}},
  {"IF2", {  16,    5.0,  0,  0.0,   "   %2.0f mA",             0, 0, "Disabled"}},
  {"OBT", {  32,  200.0,  2,  0.0,   "%2.0f ns",                0, 3, "1000 ns"}},
  {"VIL", {  16,    1.0,  1,  0.0,   "%2.0f/16"}},
  {"SGL", {  32,    6.4,  0,  6.3,   "%2.1f Hz"}},
  {"SG",  {  16,    2.0,  0,  1.0,   "%2.0f "}},
  {"SL",  {  16,    8.0,  0,  0.0,   "%2.0f x SR"}},
  {"SH",  {  16,  128.0,  0, 127.0,  "%2.0f x SR"}},
  {"BW",  {  32,    1.4,  1,  0.0,   "%2.1f deg",               31, 31, "60.0 deg"}},
  {"PA",  {  64,    0.7,  0,  0.0,   "%2.1f deg",               63, 63, "60.0 deg"}},
  {"WMF", {   8,    3.2,  0,  0.4,   "%2.1f Hz"}},
  {"WBD", {  16,   6.25,  1,  0.0,   "%2.2f %%"}},
  {"HT",  {  16,    0.2,  0,  0.0,   "%2.2f s"}},
  {"HD",  {  32,  3.125,  1,  0.0,   "%2.3f %%"}},
  {"SF1", {  16,    0.5,  0,  0.5,   "%2.1f Hz"}},
  {"SD1", {  16,   6.25,  1,  0.0,   "%2.2f %%"}},
  {"SF2", {  16,    2.5,  0, 10.0,   "%2.1f Hz"}},
  {"SD2", {  16,   6.25,  1,  0.0,   "%2.2f %%"}},
  {"STS", {  16,   20.0,  0,  0.0,   "%3.0f ms",                0, 0, "10 ms"}},
  {"KM",  {  16,   0.05,  0,  0.3,   "%2.2f"}},
  {"WM",  {  32,    2.0,  0,  1.0,   "%2.0f ms"}},
  {"WC",  {  16,    1.0,  0,  0.0,   "%2.0f"}},
  {"WW",  {  32,   10.0,  0, 10.0,   "%2.0f ms"}},
  {"VT",  {  64,   0.05,  0,  0.0,   "%2.2f V"}},
  {"VQT", {  64,   0.05,  0,  0.0,   "%2.2f us"}},
  {"DI",  {1024,    1.0,  0,  0.0,   "%2.0f"}},
  {"Npp", {PolePairField::kListEntries, 1.0, 1, 0.0, "%2.0f"}},
};
// clang-format on

// Longest entry text of any list is well below this.
constexpr std::size_t kEntryBuffer = 64;

// The format must consume exactly one double, since nothing checks it against the argument. A
// result longer than 63 characters would be cut, not overflow the buffer. The width in a format
// pads short numbers: SG code 0 comes out as " 1 ", with a leading blank.
std::string FormatNumber(const char* format, double value) {
  char text[kEntryBuffer];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The PWM period entries carry two numbers: A = 20.10 + 0.80 i and A - 0.05.
std::vector<std::string> PwmPeriodEntries() {
  constexpr int kCount = 64;
  std::vector<std::string> entries;
  entries.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    // Computed from i each time, not by adding 0.80 repeatedly, so rounding errors do not build
    // up. Code 0 gives "20.10 | 20.05 us" and code 63 gives "70.50 | 70.45 us".
    const double a = 20.10 + 0.80 * i;
    const double b = a - 0.05;
    char text[kEntryBuffer];
    std::snprintf(text, sizeof text, "%.2f | %.2f us", a, b);
    entries.emplace_back(text);
  }
  return entries;
}

// Repeated texts, such as "3.2 Hz" at SR codes 5 to 7 or "12V 100%" at DV codes 1 and 3, must stay
// because each holds the place of its code. MatchEntryText returns them as candidates instead of
// choosing one. Leading blanks are part of the stored text; that lookup trims them before
// comparing.
std::vector<FieldEntries> FixedEntries() {
  // Sixteen powers of two shared by CP, CI, CPT and CIT: code i stands for 2^(i - 7), so code 0 is
  // 1/128, code 7 is 1 and code 15 is 256.
  const std::vector<std::string> gains = {"1/128", "1/64", "1/32", "1/16", "1/8", "1/4",
                                          "1/2",   "1",    "2",    "4",    "8",   "16",
                                          "32",    "64",   "128",  "256"};
  // Shared by WIN, STM and BRK, where code 1 enables. DIL has the opposite order and so spells out
  // its own list.
  const std::vector<std::string> disabledEnabled = {"Disabled", "Enabled"};
  // clang-format off
  return {
    // Bridge PWM
    {"MOD", {"3-phase", "2-phase"}},
    {"OVM", {"None (100 %)", "112.5 %", "125 %", "150 %"}},
    {"DRM", {"Sinusoidal", "Trapezoidal"}},
    {"PMD", {"Center aligned", "Edge aligned"}},
    {"PW", PwmPeriodEntries()},
    {"DP", {"-0.2us", "-0.4us", "-0.6us", "-0.8us",
            "-1.0us", "-1.2us", "-1.4us", "-1.6us"}},
    {"DD", {" 1ms", " 2ms", " 5ms", "10ms"}},
    {"DS", {"Disabled", " 1", " 2", " 3", " 4", " 5", " 6", " 7",
            " 8", " 9", "10", "11", "12", "13", "14", "15"}},
    {"IR1", {"Disabled", "   - 5mA", "   -10mA", "   -15mA",
             "   -20mA", "   -25mA", "   -30mA", "   -35mA",
             "   -40mA", "   -45mA", "   -50mA", "   -55mA",
             "   -60mA", "   -65mA", "   -70mA", "   -75mA"}},
    {"IR2", {"Disabled", " - 5mA", " -10mA", " -15mA",
             " -20mA", " -25mA", " -30mA", " -35mA",
             " -40mA", " -45mA", " -50mA", " -55mA",
             " -60mA", " -65mA", " -70mA", " -75mA"}},
    {"MIT", {"200mV", "100mV", " 50mV", " 25mV"}},
    // Speed Control
    {"DV", {"Disabled", "12V 100%", "24V 100%", "12V 100%"}},
    {"DF", {"1", "2", "5", "10"}},
    {"SR", {"0.1 Hz", "0.2 Hz", "0.4 Hz", "0.8 Hz",
            "1.6 Hz", "3.2 Hz", "3.2 Hz", "3.2 Hz"}},
    // Motor Commutation
    {"CP", gains},
    {"CI", gains},
    {"CPT", gains},
    {"CIT", gains},
    {"BS", {"1", "2", "3", "6"}},
    {"BF", {"0", "200 us", "400 us", "600 us", "800 us", "1 ms",
            "2 ms", "4 ms", "5 ms", "6 ms", "10 ms", "12 ms",
            "14 ms", "16 ms", "18 ms", "20 ms"}},
    {"PAM", {"Manual", "Automatic"}},
    {"KIP", {"1", "2", "4", "8"}},
    // Motor Control
    {"RSC", {"No restart", "Allow restart"}},
    {"WIN", disabledEnabled},
    {"HR", {"0", "25% tHOLD", "50% tHOLD", "100% tHOLD"}},
    {"SFS", {"0.0125 Hz", "0.025 Hz", "0.05 Hz", "0.1 Hz",
             "0.2 Hz", "0.4 Hz", "0.8 Hz", "1 Hz",
             "1.5 Hz", "2 Hz", "2.5 Hz", "3 Hz",
             "5 Hz", "8 Hz", "10 Hz", "15 Hz"}},
    {"STM", disabledEnabled},
    {"DIR", {"Forward", "Reverse"}},
    {"BRK", disabledEnabled},
    // System
    {"VLR", {"3.3 V", "5 V"}},
    {"VRG", {"8 V", "11 V"}},
    {"LEN", {"Standby", "Active"}},
    {"LBR", {"10 kHz", "20 kHz"}},
    {"GTS", {"0", "1"}},
    {"LWK", {"PWM", "LIN"}},
    {"CM", {"Speed", "Speed", "Current", "Voltage"}},
    {"OPM", {"SPI", "PWM"}},
    {"IPI", {"Active high", "Active low"}},
    {"DIL", {"Enabled", "Disabled"}},  // index 0 enables
    // Diagnostic
    {"ESF", {"No stop on fail", "Stop on fail"}},
    {"VDQ", {"Debounce", "Blank"}},
    {"DGS", {"Active low fault flag", "FG", "Pulse output - high", "Pulse output - FG"}},
    {"CKS", {"High impedance", "Divided system clock"}},
    // Main window
    {"RBS", {"Diagnostic register", "Motor speed", "Av supply current",
             "Supply voltage", "Chip temperature", "Demand input",
             "Applied duty cycle", "Applied ph adv"}},
    // Register Setting Display
    {"SAV", {"00", "01", "10", "11"}},
  };
  // clang-format on
}

std::vector<FieldEntries> BuildAllEntries() {
  std::vector<FieldEntries> all = FixedEntries();
  // Numbered lists follow the literal ones. EntriesOfField returns the first match, so a field
  // named in both places would show its literal list.
  for (const NumberedField& n : kNumberedFields) all.push_back({n.field, MakeEntries(n.rule)});
  return all;
}

}  // namespace

// Expands a rule one code at a time, choosing between the exception text and the computed number.
// The count must not be negative: the cast below would turn it into a huge size for reserve. A
// count of zero gives an empty list.
std::vector<std::string> MakeEntries(const NumberedEntries& rule) {
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(rule.count));
  for (int i = 0; i < rule.count; ++i) {
    // Both bounds are inclusive. DT excepts 0 to 2, so those codes read "100 ns" and code 3 is the
    // first computed one, 150 ns. The default bounds 0 and -1 match no index, so a row without an
    // exception is computed throughout.
    if (i >= rule.exceptFrom && i <= rule.exceptTo) {
      entries.emplace_back(rule.exceptText);
      continue;
    }
    // The index offset is added before scaling: OBT code 4 gives 200 * (4 + 2) + 0 = 1200, shown
    // as "1200 ns".
    const double v = rule.scale * static_cast<double>(i + rule.indexOffset) + rule.offset;
    entries.push_back(FormatNumber(rule.format, v));
  }
  return entries;
}

std::span<const FieldEntries> AllFieldEntries() {
  // Never changed after it is built, so spans and pointers into it stay valid until static objects
  // are destroyed at program exit.
  static const std::vector<FieldEntries> entries = BuildAllEntries();
  return entries;
}

// A linear search in which letter case counts. The pointer refers into the static vector, so the
// caller must not free it.
const std::vector<std::string>* EntriesOfField(std::string_view field) {
  for (const FieldEntries& e : AllFieldEntries())
    if (e.field == field) return &e.entries;
  return nullptr;
}

}  // namespace motavik
