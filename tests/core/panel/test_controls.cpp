// The control table: names, fields, flags and readbacks lead to their
// controls and back, the register labels are one row of 31 ids, and the look-up by id
// finds the row that covers it. (Duplicate ids, unknown fields and flags, and
// fields without their control stop the build: see panel/controls.h.)
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <tuple>

#include "model/field_catalogue.h"
#include "model/flag_names.h"
#include "panel/controls.h"

using namespace motavik;

namespace {

TEST(Controls, FieldsLeadToTheirControlsAndBack) {
  int bound = 0;
  for (const Field& f : FieldCatalogue()) {
    const Control* c = BoundControl(f.name);
    if (!c) continue;
    ++bound;
    EXPECT_EQ(FindControl(c->id), c) << f.name;
    EXPECT_EQ(c->field, f.name);
    EXPECT_EQ(control::OfField(f.name), c->id) << f.name;
  }
  EXPECT_GT(bound, 0);
  EXPECT_EQ(control::OfField("DI"), control::kDemandList);
  EXPECT_EQ(control::OfField("RUN"), control::kRunButton);
  EXPECT_EQ(control::OfField(PolePairField::name), control::kPolePairsList);
  // The second views of a field are not its bound control.
  EXPECT_NE(control::OfField("MIT"), control::kSenseAmpGainList);
  EXPECT_NE(control::OfField("PW"), control::kTuningPwmPeriodList);
  EXPECT_EQ(BoundControl("SAV"), nullptr);
  EXPECT_EQ(BoundControl("DSR"), nullptr);
}

TEST(Controls, EveryFlagHasItsTextOnTheMainWindow) {
  std::set<ControlId> texts;
  const auto check = [&](std::string_view flag) {
    const ControlId id = control::OfFlag(flag);
    EXPECT_EQ(id.dialog, kMainWindow) << flag;
    EXPECT_EQ(ControlFacts(id).flag, flag);
    EXPECT_EQ(ControlFacts(id).startText, flag);
    EXPECT_TRUE(texts.insert(id).second) << flag;
  };
  for (const StatusFlagName& f : kStatusFlagNames) check(f.text);
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames) check(f.text);
}

TEST(Controls, NamesLeadToTheirRows) {
  for (const Control& c : AllControls()) {
    if (c.name.empty()) continue;
    EXPECT_EQ(control::Named(c.name), c.id) << c.name;
    EXPECT_EQ(FindControl(c.id), &c) << c.name;
  }
}

// Each readback has its count on the main window and its value on Data
// Acquisition, at the ids the windows have always had.
TEST(Controls, EveryReadbackHasItsCountAndValueTexts) {
  const struct {
    Readback readback;
    int count;
    int value;
  } kIds[] = {{Readback::kSpeed, 1110, 1110},       {Readback::kCurrent, 1146, 1146},
              {Readback::kVoltage, 1147, 1147},     {Readback::kTemperature, 1148, 1148},
              {Readback::kDemand, 1149, 1149},      {Readback::kDuty, 1150, 1160},
              {Readback::kPhaseAdvance, 1151, 1161}};
  ASSERT_EQ(std::size(kIds), kReadbackCount);
  for (const auto& k : kIds) {
    const std::string_view name = QuantityOf(k.readback).name;
    const ControlId count = control::CountOf(k.readback);
    const ControlId value = control::ValueOf(k.readback);
    EXPECT_EQ(count, (ControlId{kMainWindow, k.count})) << name;
    EXPECT_EQ(value, (ControlId{kDataAcquisition, k.value})) << name;
    for (const auto& [id, start, part] : {std::tuple{count, "0x XXX", ReadbackPart::kCount},
                                          std::tuple{value, "0000", ReadbackPart::kValue}}) {
      const Control& c = ControlFacts(id);
      EXPECT_EQ(c.role, Role::kText) << name;
      EXPECT_EQ(c.startText, start) << name;
      EXPECT_EQ(c.shows, part) << name;
      EXPECT_EQ(c.readback, k.readback) << name;
    }
  }
}

TEST(Controls, TheRegisterLabelsAreOneRowOfThirtyOneIds) {
  const Control* labels = FindControl(control::RegisterLabel(0));
  ASSERT_NE(labels, nullptr);
  std::set<ControlId> ids;
  for (int n = 0; n < kRegisterCount; ++n) {
    const ControlId id = control::RegisterLabel(n);
    EXPECT_EQ(id.dialog, kRegisterDisplay);
    EXPECT_EQ(FindControl(id), labels) << n;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kRegisterCount));
  EXPECT_EQ(labels->role, Role::kText);
  EXPECT_EQ(labels->startText, "0x XXX");
  // The ids on either side belong to other rows, or to none.
  EXPECT_NE(FindControl(control::RegisterLabel(-1)), labels);
  EXPECT_NE(FindControl(control::RegisterLabel(kRegisterCount)), labels);
}

TEST(Controls, EveryParameterPageListAsksForAnExchange) {
  for (const Control& c : AllControls()) {
    const bool onPage = c.id.dialog == kBridgePwm || c.id.dialog == kSpeedControl ||
                        c.id.dialog == kMotorCommutation || c.id.dialog == kMotorControl ||
                        c.id.dialog == kSystem || c.id.dialog == kDiagnostic;
    if (onPage && c.role == Role::kList) {
      EXPECT_TRUE(c.exchanges) << c.field;
    }
  }
  // The main window's lists, the Sense Amp Gain list and the tuning inputs
  // wait for the next pass.
  for (const ControlId id : {control::kDemandList, control::kReadbackSelectList,
                             control::kSenseAmpGainList, control::kTuningPolePairsList})
    EXPECT_FALSE(ControlFacts(id).exchanges) << id.control;
}

}  // namespace
