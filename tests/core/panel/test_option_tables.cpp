// The entries of the panel's lists: a list that shows a field has the
// field's entries; the Sense Amp Gain and the tuning lists have their own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/field_catalogue.h"
#include "model/field_entries.h"
#include "panel/control_surface.h"
#include "panel/controls.h"
#include "panel/option_tables.h"

using namespace motavik;

namespace {

// Builds the label that failure output carries, so a failing check in a loop over many controls
// names its control: dialog 3, control 12 reads "3/12".
std::string Describe(ControlId id) {
  return std::to_string(id.dialog) + "/" + std::to_string(id.control);
}

// Null, not an empty vector, is how the lookup says that a control has no entries. Controls of
// other roles leave the loop body early, so the pointer is dereferenced for lists alone.
TEST(OptionTables, EveryListHasEntriesAndOnlyLists) {
  for (const Control& c : AllControls()) {
    const std::vector<std::string>* entries = ListEntries(c.id);
    if (c.role != Role::kList) {
      EXPECT_EQ(entries, nullptr) << Describe(c.id);
      continue;
    }
    // Fatal on purpose: the next line dereferences the pointer, so the test stops at the first
    // list without entries.
    ASSERT_NE(entries, nullptr) << Describe(c.id);
    EXPECT_FALSE(entries->empty()) << Describe(c.id);
    // A list bound to a field shows that field's entries.
    if (c.BoundTo(c.field)) {
      // This compares addresses, not texts: the list and its field must share one vector, and a
      // copy with equal texts would fail.
      EXPECT_EQ(entries, EntriesOfField(c.field)) << c.field;
    }
  }
  EXPECT_EQ(ListEntries(control::kDemandList)->size(), 1024u);
  EXPECT_EQ(ListEntries(control::kPolePairsList)->size(),
            static_cast<std::size_t>(PolePairField::kListEntries));
  EXPECT_EQ(ListEntries(control::kTuningPolePairsList)->size(), 50u);
  EXPECT_EQ(ListEntries(control::kTuningAccelerationList)->size(), 40u);
  // The SA list corresponds to MIT index by index, with texts of its own.
  EXPECT_EQ(ListEntries(control::kSenseAmpGainList)->size(), FieldByName("MIT").CodeCount());
  // Compared by value, since two separate vectors have different addresses even when their texts
  // agree.
  EXPECT_NE(*ListEntries(control::kSenseAmpGainList), *EntriesOfField("MIT"));
  // The tuning period list repeats the PW texts.
  EXPECT_EQ(*ListEntries(control::kTuningPwmPeriodList), *EntriesOfField("PW"));
  EXPECT_EQ(ListEntries(control::kRunButton), nullptr);
  // A default-constructed id must miss the lookup just as a button does.
  EXPECT_EQ(ListEntries(ControlId{}), nullptr);
}

// One expected text at a zero-based index. The match is exact, padding included: "  5" has two
// leading spaces and " 10" has one.
struct OwnEntryCase {
  ControlId list;
  std::size_t index;
  const char* text;
};

// clang-format off
const OwnEntryCase kOwnEntryCases[] = {
  // Data Acquisition: sense amplifier gains
  {control::kSenseAmpGainList, 0, "2.5"}, {control::kSenseAmpGainList, 1, "  5"},
  {control::kSenseAmpGainList, 2, " 10"}, {control::kSenseAmpGainList, 3, " 20"},
  // Automatic Tuning: pole pairs not padded
  {control::kTuningPolePairsList, 0, "1"}, {control::kTuningPolePairsList, 1, "2"},
  {control::kTuningPolePairsList, 3, "4"},
  {control::kTuningPolePairsList, 48, "49"}, {control::kTuningPolePairsList, 49, "50"},
  {control::kTuningAccelerationList, 0, "1% of max speed"},
  {control::kTuningAccelerationList, 1, "2% of max speed"},
  {control::kTuningAccelerationList, 38, "39% of max speed"},
  {control::kTuningAccelerationList, 39, "40% of max speed"},
  {control::kTuningPwmPeriodList, 0, "20.10 | 20.05 us"},
  {control::kTuningPwmPeriodList, 1, "20.90 | 20.85 us"},
  {control::kTuningPwmPeriodList, 62, "69.70 | 69.65 us"},
  {control::kTuningPwmPeriodList, 63, "70.50 | 70.45 us"},
};
// clang-format on

TEST(OptionTables, EntryTextsOfTheListsThatShowNoFieldsTexts) {
  for (const OwnEntryCase& c : kOwnEntryCases) {
    const std::vector<std::string>* entries = ListEntries(c.list);
    ASSERT_NE(entries, nullptr) << Describe(c.list);
    // Guards the unchecked subscript below: with 50 entries index 49 passes, while 50 ends the
    // test before the read.
    ASSERT_LT(c.index, entries->size()) << Describe(c.list);
    EXPECT_EQ((*entries)[c.index], c.text) << Describe(c.list) << " [" << c.index << "]";
  }
}

// Records what the lists receive; every other control call is unexpected here.
class RecordingSurface : public ControlSurface {
 public:
  // A key appears with the first append to its list, and later appends keep their order of
  // arrival.
  std::map<ControlId, std::vector<std::string>> lists;

  void AppendEntry(ControlId list, std::string_view text) override {
    lists[list].emplace_back(text);
  }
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
  YesNoCancel AskYesNoCancel(int, std::string_view, std::string_view) override {
    ADD_FAILURE();
    return YesNoCancel::kCancel;
  }
  std::size_t Ask(const Question& question) override {
    ADD_FAILURE();
    return question.cancelAnswer;
  }
  void ShowMessage(int, std::string_view, std::string_view) override { ADD_FAILURE(); }
  std::optional<std::string> AskOpenFileName(const FileDialogRequest&) override { return {}; }
  std::optional<std::string> AskSaveFileName(const FileDialogRequest&) override { return {}; }
  void Present(const PanelView&) override { ADD_FAILURE(); }
};

TEST(OptionTables, FillAppendsEveryListInIndexOrder) {
  RecordingSurface surface;
  FillOptionLists(surface);
  std::size_t lists = 0;
  for (const Control& c : AllControls()) {
    if (c.role != Role::kList) continue;
    ++lists;
    // Vector equality covers order, texts and count, so a list filled twice fails. A list that
    // received nothing gets an empty vector from the subscript and fails the comparison too.
    EXPECT_EQ(surface.lists[c.id], *ListEntries(c.id)) << Describe(c.id);
  }
  // The loop has made a key for each list by now, so a surplus key means that entries went to a
  // control that is not a list.
  EXPECT_EQ(surface.lists.size(), lists);
}

}  // namespace
