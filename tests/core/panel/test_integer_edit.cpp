// The panel's SET buttons take a typed integer: the sense resistor of Data
// Acquisition and the maximum speed of Automatic Tuning, each with its range,
// "Enter an integer." for text that is none, and the value held beyond the
// range as the edit box holds it.
#include <gtest/gtest.h>

#include <string>

#include "kit/engine_rig.h"

namespace motavik::testing {
namespace {

// ---- Integer entries -----------------------------------------------------------------

struct EntryCase {
  const char* name;
  bool shunt;  // Data Acquisition SET (else Automatic Tuning SET)
  const char* typed;
  std::int32_t value;
  const char* shown;
  const char* message;  // "" for none
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class IntegerEntry : public PanelEngineTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(IntegerEntry, SetTakesValidatesAndShowsTheValue) {
  const EntryCase& c = GetParam();
  Start();
  const ControlId edit = c.shunt ? control::kShuntEdit : control::kMaxSpeedEdit;
  const ControlId set = c.shunt ? control::kSetShuntButton : control::kSetMaxSpeedButton;
  const ControlId shown = c.shunt ? control::kShuntShown : control::kMaxSpeedShown;
  surface.SetText(edit, c.typed);
  engine.OnClick(set);

  EXPECT_EQ(c.shunt ? values().rShunt : engine.maxSpeed(), c.value);
  EXPECT_EQ(surface.Text(shown), c.shown);
  if (*c.message) {
    ASSERT_EQ(surface.Messages().size(), 1u);
    EXPECT_EQ(surface.Messages()[0].text, c.message);
    EXPECT_EQ(surface.Messages()[0].ownerDialog, edit.dialog);
  } else {
    EXPECT_TRUE(surface.Messages().empty());
  }
}

constexpr const char* kShuntRange = "Enter an integer between 0 and 10000.";
constexpr const char* kSpeedRange = "Enter an integer between 0 and 1000000.";

INSTANTIATE_TEST_SUITE_P(
    Edits, IntegerEntry,
    ::testing::Values(EntryCase{"Shunt5", true, "5", 5, "005", ""},
                      EntryCase{"ShuntWithBlanks", true, " 42 ", 42, "042", ""},
                      EntryCase{"ShuntText", true, "abc", 10, "010", "Enter an integer."},
                      EntryCase{"ShuntEmpty", true, "", 10, "010", "Enter an integer."},
                      EntryCase{"ShuntFraction", true, "4.7", 10, "010", "Enter an integer."},
                      EntryCase{"ShuntAboveRangeIsHeld", true, "20000", 20000, "20000", kShuntRange},
                      EntryCase{"ShuntNegativeIsHeld", true, "-1", -1, "65535", kShuntRange},
                      EntryCase{"ShuntBeyond32Bits", true, "99999999999", 10, "010", kShuntRange},
                      EntryCase{"Speed3000", false, "3000", 3000, "3000", ""},
                      EntryCase{"SpeedAboveRangeIsHeld", false, "2000000", 2000000, "951424", kSpeedRange},
                      EntryCase{"SpeedText", false, "fast", 0, "0", "Enter an integer."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace motavik::testing
