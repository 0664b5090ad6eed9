/*
 * Checks the texts offered by the panel's drop-down lists from three sides. The first two tests
 * compare the tables with the field catalogue in both directions, so that a list and its field
 * agree on control, name and number of codes. A table of expected entries then pins exact texts at
 * chosen indexes, read through a helper that turns a missing list or index into an ordinary test
 * failure. The last test fills a recording control surface and compares what it received with the
 * tables, so the texts checked before are also those a window gets.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "panel/control_surface.h"
#include "model/field_catalogue.h"
#include "panel/option_tables.h"

using namespace motavik;

namespace {

constexpr ControlId On(int dialog, int control) { return ControlId{dialog, control}; }

// Gives "dialog/control" in decimal for failure messages, since control numbers such as 1078 occur
// in several dialogs and say nothing alone.
std::string Describe(ControlId id) {
  return std::to_string(id.dialog) + "/" + std::to_string(id.control);
}

// Looks one entry up for EntryTexts without stopping the run. ADD_FAILURE is not fatal, so
// execution goes on after a missing list and the pointer has to be tested again before it is used.
// An index at or past the end gives "<missing>", which then fails the comparison with the expected
// text.
const std::string& Entry(ControlId control, std::size_t index) {
  const OptionList* list = FindOptionList(control);
  if (!list) ADD_FAILURE() << "no list at " << Describe(control);
  // Static because the function returns a reference: a local string would be gone by the time the
  // caller compares it.
  static const std::string kMissing = "<missing>";
  if (!list || index >= list->entries.size()) return kMissing;
  return list->entries[index];
}

// Walks the lists and looks for their fields. A list whose control has no catalogue field skips
// the name and size checks in the loop, which is why some sizes are stated one by one after it.
TEST(OptionTables, EveryBoundListHasOneEntryPerFieldCode) {
  std::set<ControlId> seen;
  for (const OptionList& list : AllOptionLists()) {
    // The second member of insert's result is false when the control is already in the set, so two
    // lists for one control are reported at the later one.
    EXPECT_TRUE(seen.insert(list.control).second) << "two lists at " << Describe(list.control);
    if (const Field* f = FieldForControl(list.control)) {
      EXPECT_EQ(list.field, f->name) << Describe(list.control);
      // The entry index serves as the register code, so a shorter list would leave codes that the
      // page cannot show, and a longer one would offer codes the field cannot hold.
      EXPECT_EQ(list.entries.size(), f->CodeCount()) << f->name;
    }
  }
  // 1024 entries cover the values 0 to 1023, and the last text, at index 1023, is "1023".
  EXPECT_EQ(FindOptionList(On(kMainWindow, 1161))->entries.size(), 1024u);
  EXPECT_EQ(FindOptionList(PolePairField::control)->entries.size(),
            static_cast<std::size_t>(PolePairField::kListEntries));
  // The pole pair entries run from "1" at index 0 to "50" at index 49, and the speed entries below
  // from 1% to 40%, so both indexes are one less than the number shown.
  EXPECT_EQ(FindOptionList(On(kAutomaticTuning, 1166))->entries.size(), 50u);
  EXPECT_EQ(FindOptionList(On(kAutomaticTuning, 1167))->entries.size(), 40u);
  // The SA list corresponds to MIT index by index.
  EXPECT_EQ(FindOptionList(bound::kSenseAmpGain)->entries.size(),
            OptionListForField("MIT")->entries.size());
  // The tuning period list repeats the PW texts; the field look-up finds the page's list.
  EXPECT_EQ(FindOptionList(bound::kTuningPwmPeriod)->entries, OptionListForField("PW")->entries);
  // Two lists carry the PW texts, so equal entries alone would not tell which one the look-up
  // returned; the control number does.
  EXPECT_EQ(OptionListForField("PW")->control, FieldByName("PW").control);
  EXPECT_EQ(FindOptionList(On(kMainWindow, 1160)), nullptr);  // the RUN button
  EXPECT_EQ(OptionListForField(""), nullptr);
}

// The opposite direction to the test above: starts from the catalogue and looks for the lists.
// Both look-ups must return the same pointer, not just equal texts, so a field has one list
// whichever way it is found.
TEST(OptionTables, EveryListFieldOfTheCatalogueHasItsList) {
  for (const Field& f : FieldCatalogue()) {
    if (f.kind != ControlKind::kList) continue;
    const OptionList* list = FindOptionList(f.control);
    ASSERT_NE(list, nullptr) << f.name;
    EXPECT_EQ(OptionListForField(f.name), list) << f.name;
  }
  // Lists that show no catalogue field of their own.
  for (std::string_view name : {"Npp", "SA", "SAV"}) EXPECT_NE(OptionListForField(name), nullptr) << name;
}

// One expected text. Most lists are sampled at the first and last entries, which catches a wrong
// start, step or length. Inner entries are added where a rule changes: bridge list 1078 steps by
// 50 ns but not below 100 ns, so indexes 0 to 2 read "100 ns", 3 reads "150 ns" and 62 reads 62 x
// 50 = "3100 ns".
struct EntryCase {
  ControlId control;
  std::size_t index;
  // Compared character for character, padding included: pole pair one is " 1" in Data Acquisition
  // and "1" in Automatic Tuning.
  const char* text;
};

// clang-format off
const EntryCase kEntryCases[] = {
  // Bridge PWM
  {On(kBridgePwm, 1078), 0, "100 ns"}, {On(kBridgePwm, 1078), 1, "100 ns"},
  {On(kBridgePwm, 1078), 2, "100 ns"}, {On(kBridgePwm, 1078), 3, "150 ns"},
  {On(kBridgePwm, 1078), 62, "3100 ns"}, {On(kBridgePwm, 1078), 63, "3150 ns"},
  {On(kBridgePwm, 1073), 0, "20.10 | 20.05 us"}, {On(kBridgePwm, 1073), 1, "20.90 | 20.85 us"},
  {On(kBridgePwm, 1073), 62, "69.70 | 69.65 us"}, {On(kBridgePwm, 1073), 63, "70.50 | 70.45 us"},
  {On(kBridgePwm, 1096), 0, " 0 ns"}, {On(kBridgePwm, 1096), 1, "50 ns"},
  {On(kBridgePwm, 1096), 14, "700 ns"}, {On(kBridgePwm, 1096), 15, "750 ns"},
  {On(kBridgePwm, 1097), 0, " 0 ns"}, {On(kBridgePwm, 1097), 15, "750 ns"},
  {On(kBridgePwm, 1080), 1, "   - 5mA"}, {On(kBridgePwm, 1079), 1, " - 5mA"},
  {On(kBridgePwm, 1080), 15, "   -75mA"}, {On(kBridgePwm, 1079), 15, " -75mA"},
  {On(kBridgePwm, 1081), 0, "Disabled"}, {On(kBridgePwm, 1081), 1, "    5 mA"},
  {On(kBridgePwm, 1081), 14, "   70 mA"}, {On(kBridgePwm, 1081), 15, "   75 mA"},
  {On(kBridgePwm, 1082), 0, "Disabled"}, {On(kBridgePwm, 1082), 1, "    5 mA"},
  {On(kBridgePwm, 1082), 14, "   70 mA"}, {On(kBridgePwm, 1082), 15, "   75 mA"},
  {On(kBridgePwm, 1083), 0, "1000 ns"}, {On(kBridgePwm, 1083), 3, "1000 ns"},
  {On(kBridgePwm, 1083), 4, "1200 ns"},
  {On(kBridgePwm, 1083), 30, "6400 ns"}, {On(kBridgePwm, 1083), 31, "6600 ns"},
  {On(kBridgePwm, 1085), 0, " 1/16"}, {On(kBridgePwm, 1085), 1, " 2/16"},
  {On(kBridgePwm, 1085), 14, "15/16"}, {On(kBridgePwm, 1085), 15, "16/16"},
  // Speed Control
  {On(kSpeedControl, 1078), 0, "6.3 Hz"}, {On(kSpeedControl, 1078), 1, "12.7 Hz"},
  {On(kSpeedControl, 1078), 30, "198.3 Hz"}, {On(kSpeedControl, 1078), 31, "204.7 Hz"},
  {On(kSpeedControl, 1079), 0, " 1 "}, {On(kSpeedControl, 1079), 1, " 3 "},
  {On(kSpeedControl, 1079), 14, "29 "}, {On(kSpeedControl, 1079), 15, "31 "},
  {On(kSpeedControl, 1083), 0, " 0 x SR"}, {On(kSpeedControl, 1083), 1, " 8 x SR"},
  {On(kSpeedControl, 1083), 14, "112 x SR"}, {On(kSpeedControl, 1083), 15, "120 x SR"},
  {On(kSpeedControl, 1084), 0, "127 x SR"}, {On(kSpeedControl, 1084), 1, "255 x SR"},
  {On(kSpeedControl, 1084), 14, "1919 x SR"}, {On(kSpeedControl, 1084), 15, "2047 x SR"},
  // Motor Commutation
  {On(kMotorCommutation, 1157), 0, "1.4 deg"}, {On(kMotorCommutation, 1157), 1, "2.8 deg"},
  {On(kMotorCommutation, 1157), 30, "43.4 deg"}, {On(kMotorCommutation, 1157), 31, "60.0 deg"},
  {On(kMotorCommutation, 1162), 0, "0.0 deg"}, {On(kMotorCommutation, 1162), 1, "0.7 deg"},
  {On(kMotorCommutation, 1162), 62, "43.4 deg"}, {On(kMotorCommutation, 1162), 63, "60.0 deg"},
  // Motor Control
  {On(kMotorControl, 1166), 0, "0.4 Hz"}, {On(kMotorControl, 1166), 1, "3.6 Hz"},
  {On(kMotorControl, 1166), 6, "19.6 Hz"}, {On(kMotorControl, 1166), 7, "22.8 Hz"},
  {On(kMotorControl, 1168), 0, "6.25 %"}, {On(kMotorControl, 1168), 1, "12.50 %"},
  {On(kMotorControl, 1168), 14, "93.75 %"}, {On(kMotorControl, 1168), 15, "100.00 %"},
  {On(kMotorControl, 1175), 0, "6.25 %"}, {On(kMotorControl, 1175), 15, "100.00 %"},
  {On(kMotorControl, 1171), 0, "6.25 %"}, {On(kMotorControl, 1171), 15, "100.00 %"},
  {On(kMotorControl, 1154), 0, "0.00 s"}, {On(kMotorControl, 1154), 1, "0.20 s"},
  {On(kMotorControl, 1154), 14, "2.80 s"}, {On(kMotorControl, 1154), 15, "3.00 s"},
  {On(kMotorControl, 1155), 0, "3.125 %"}, {On(kMotorControl, 1155), 1, "6.250 %"},
  {On(kMotorControl, 1155), 30, "96.875 %"}, {On(kMotorControl, 1155), 31, "100.000 %"},
  {On(kMotorControl, 1170), 0, "0.5 Hz"}, {On(kMotorControl, 1170), 1, "1.0 Hz"},
  {On(kMotorControl, 1170), 14, "7.5 Hz"}, {On(kMotorControl, 1170), 15, "8.0 Hz"},
  {On(kMotorControl, 1169), 0, "10.0 Hz"}, {On(kMotorControl, 1169), 1, "12.5 Hz"},
  {On(kMotorControl, 1169), 14, "45.0 Hz"}, {On(kMotorControl, 1169), 15, "47.5 Hz"},
  {On(kMotorControl, 1172), 0, "10 ms"}, {On(kMotorControl, 1172), 1, " 20 ms"},
  {On(kMotorControl, 1172), 14, "280 ms"}, {On(kMotorControl, 1172), 15, "300 ms"},
  {On(kMotorControl, 1163), 0, "0.30"}, {On(kMotorControl, 1163), 1, "0.35"},
  {On(kMotorControl, 1163), 14, "1.00"}, {On(kMotorControl, 1163), 15, "1.05"},
  {On(kMotorControl, 1157), 0, "Disabled"}, {On(kMotorControl, 1165), 0, "Disabled"},
  {On(kMotorControl, 1176), 0, "Disabled"},
  // System
  {On(kSystem, 1155), 0, " 1 ms"}, {On(kSystem, 1155), 1, " 3 ms"},
  {On(kSystem, 1155), 30, "61 ms"}, {On(kSystem, 1155), 31, "63 ms"},
  {On(kSystem, 1156), 0, " 0"}, {On(kSystem, 1156), 1, " 1"},
  {On(kSystem, 1156), 14, "14"}, {On(kSystem, 1156), 15, "15"},
  {On(kSystem, 1157), 0, "10 ms"}, {On(kSystem, 1157), 1, "20 ms"},
  {On(kSystem, 1157), 30, "310 ms"}, {On(kSystem, 1157), 31, "320 ms"},
  {On(kSystem, 1165), 0, "Enabled"}, {On(kSystem, 1165), 1, "Disabled"},
  // Diagnostic
  {On(kDiagnostic, 1156), 0, "0.00 V"}, {On(kDiagnostic, 1156), 1, "0.05 V"},
  {On(kDiagnostic, 1156), 62, "3.10 V"}, {On(kDiagnostic, 1156), 63, "3.15 V"},
  {On(kDiagnostic, 1158), 0, "0.00 us"}, {On(kDiagnostic, 1158), 1, "0.05 us"},
  {On(kDiagnostic, 1158), 62, "3.10 us"}, {On(kDiagnostic, 1158), 63, "3.15 us"},
  // Main window
  {On(kMainWindow, 1161), 0, " 0"}, {On(kMainWindow, 1161), 1, " 1"},
  {On(kMainWindow, 1161), 9, " 9"}, {On(kMainWindow, 1161), 10, "10"},
  {On(kMainWindow, 1161), 1022, "1022"}, {On(kMainWindow, 1161), 1023, "1023"},
  {On(kMainWindow, 1133), 7, "Applied ph adv"},
  // Hidden NVM list of the register display
  {On(kRegisterDisplay, 1157), 0, "00"}, {On(kRegisterDisplay, 1157), 3, "11"},
  // Data Acquisition: pole pairs padded, sense amplifier gains
  {On(kDataAcquisition, 1158), 0, " 1"}, {On(kDataAcquisition, 1158), 1, " 2"},
  {On(kDataAcquisition, 1158), 3, " 4"},
  {On(kDataAcquisition, 1158), 48, "49"}, {On(kDataAcquisition, 1158), 49, "50"},
  {On(kDataAcquisition, 1162), 0, "2.5"}, {On(kDataAcquisition, 1162), 1, "  5"},
  // Automatic Tuning: pole pairs not padded
  {On(kAutomaticTuning, 1166), 0, "1"}, {On(kAutomaticTuning, 1166), 1, "2"},
  {On(kAutomaticTuning, 1166), 3, "4"},
  {On(kAutomaticTuning, 1166), 48, "49"}, {On(kAutomaticTuning, 1166), 49, "50"},
  {On(kAutomaticTuning, 1167), 0, "1% of max speed"}, {On(kAutomaticTuning, 1167), 1, "2% of max speed"},
  {On(kAutomaticTuning, 1167), 38, "39% of max speed"}, {On(kAutomaticTuning, 1167), 39, "40% of max speed"},
  {On(kAutomaticTuning, 1168), 0, "20.10 | 20.05 us"}, {On(kAutomaticTuning, 1168), 1, "20.90 | 20.85 us"},
  {On(kAutomaticTuning, 1168), 62, "69.70 | 69.65 us"}, {On(kAutomaticTuning, 1168), 63, "70.50 | 70.45 us"},
};
// clang-format on

TEST(OptionTables, EntryTexts) {
  for (const EntryCase& c : kEntryCases)
    EXPECT_EQ(Entry(c.control, c.index), c.text) << Describe(c.control) << " [" << c.index << "]";
}

// Records what the lists receive; every other control call is unexpected here.
class RecordingSurface : public ControlSurface {
 public:
  // Keyed by control. The first entry appended to a control creates its vector, so the number of
  // keys is the number of lists that received something.
  std::map<ControlId, std::vector<std::string>> lists;

  // Builds a std::string from the view, so the record stays valid whatever happens to the caller's
  // text afterwards.
  void AppendEntry(ControlId list, std::string_view text) override {
    lists[list].emplace_back(text);
  }
  // Calls that would change a text, selection, check box or window fail the test. The queries
  // return neutral values without failing.
  void SetText(ControlId, std::string_view) override { ADD_FAILURE(); }
  std::string Text(ControlId) const override { return {}; }
  int SelectedIndex(ControlId) const override { return -1; }
  void SelectIndex(ControlId, int) override { ADD_FAILURE(); }
  bool IsDroppedDown(ControlId) const override { return false; }
  bool IsChecked(ControlId) const override { return false; }
  void SetChecked(ControlId, bool) override { ADD_FAILURE(); }
  void ShowWindow(int) override { ADD_FAILURE(); }
  void HideWindow(int) override { ADD_FAILURE(); }
  bool IsWindowVisible(int) const override { return false; }
  bool AskYesNo(int, std::string_view, std::string_view) override { return false; }
  // A value has to be returned even after the failure is recorded, and the question's own cancel
  // answer is one that fits it.
  std::size_t Ask(const Question& question) override {
    ADD_FAILURE();
    return question.cancelAnswer;
  }
  void ShowMessage(int, std::string_view, std::string_view) override { ADD_FAILURE(); }
  // The empty braces make an empty optional here, meaning no file was chosen, not an empty file
  // name.
  std::optional<std::string> AskOpenFileName(const FileDialogRequest&) override { return {}; }
  std::optional<std::string> AskSaveFileName(const FileDialogRequest&) override { return {}; }
};

TEST(OptionTables, FillAppendsEveryListInIndexOrder) {
  RecordingSurface surface;
  FillOptionLists(surface);
  // Has to come before the loop: operator[] there creates an empty vector for a control that
  // received nothing, which would make the number of keys look right.
  EXPECT_EQ(surface.lists.size(), AllOptionLists().size());
  // Whole vectors are compared, so an entry left out, repeated or out of order fails. Order
  // matters because the position in the list is the code.
  for (const OptionList& list : AllOptionLists())
    EXPECT_EQ(surface.lists[list.control], list.entries) << Describe(list.control);
}

}  // namespace
