// What the panel shows of the configuration beside its values: each field
// that differs from the chip's default, how many differ on each page, the
// "*" of a configuration that differs from the file last saved or loaded;
// and a field found by the search shown, focused, highlighted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "kit/engine_rig.h"
#include "panel/panel_texts.h"
#include "panel/panel_view.h"

namespace motavik::testing {
namespace {

class WhatChangedTest : public PanelEngineTest {
 protected:
  const FieldMark& Mark(std::string_view field) {
    const auto& marks = surface.View().fieldMarks;
    const auto it = std::ranges::find(marks, control::OfField(field), &FieldMark::control);
    EXPECT_NE(it, marks.end()) << field;
    return *it;
  }
  std::string ButtonText(ControlId button) {
    for (const motavik::ButtonText& b : surface.View().windowButtons)
      if (b.control == button) return b.text;
    return "(none)";
  }
  void Choose(std::string_view field, int code) {
    surface.SelectIndex(control::OfField(field), code);
    engine.OnSelectionChange(control::OfField(field));
  }
  std::string Path(const char* name) { return (std::filesystem::path(::testing::TempDir()) / name).string(); }
};

TEST_F(WhatChangedTest, AFieldOffItsDefaultIsMarkedAndCountedOnItsPage) {
  Settle();
  engine.OnClick(control::kLoadDefaultButton);
  EXPECT_FALSE(Mark("DT").differs);
  EXPECT_EQ(ButtonText(control::kBridgePwmButton), "Bridge PWM");
  EXPECT_NE(Mark("DT").tooltip.find("Chip default: 1600 ns (code 32)"), std::string::npos);

  Choose("DT", 20);
  Choose("SG", 3);
  Choose("SGL", 2);
  EXPECT_TRUE(Mark("DT").differs);
  EXPECT_NE(Mark("DT").tooltip.find("Now: 1000 ns (code 20)"), std::string::npos) << Mark("DT").tooltip;
  EXPECT_FALSE(Mark("PW").differs);
  EXPECT_EQ(ButtonText(control::kBridgePwmButton), "Bridge PWM (1)");
  EXPECT_EQ(ButtonText(control::kSpeedControlButton), "Speed Control (2)");

  engine.Undo();
  EXPECT_EQ(ButtonText(control::kSpeedControlButton), "Speed Control (1)");
  Choose("DT", 32);  // back to the default by hand
  EXPECT_EQ(ButtonText(control::kBridgePwmButton), "Bridge PWM");
}

// The title says when the configuration is no longer the file's: an edit
// marks it, an edit back or an undo clears it, as do Save and Load.
TEST_F(WhatChangedTest, TheTitleMarksAConfigurationThatDiffersFromTheFile) {
  Settle();
  const std::string title = surface.View().title;
  ASSERT_FALSE(title.starts_with("*")) << "no file yet";
  Choose("DT", 20);
  EXPECT_FALSE(surface.View().title.starts_with("*")) << "no file to differ from";

  surface.QueueSaveFileName(Path("marked.rst"));
  engine.OnClick(control::kSaveButton);
  EXPECT_EQ(surface.View().title, title);
  Choose("DT", 21);
  EXPECT_EQ(surface.View().title, "*" + title);
  engine.Undo();
  EXPECT_EQ(surface.View().title, title) << "the configuration is the file's again";
  engine.Redo();
  surface.SelectIndex(control::kPolePairsList, 9);
  engine.OnSelectionChange(control::kPolePairsList);
  EXPECT_EQ(surface.View().title, "*" + title);

  surface.QueueOpenFileName(Path("marked.rst"));
  engine.OnClick(control::kLoadButton);
  EXPECT_EQ(surface.View().title, title);
  EXPECT_EQ(FieldByName("DT").Get(config()), 20u);
  // The run bit is no load's: the motor started is no difference.
  engine.OnClick(control::kRunButton);
  engine.PollingCycle();
  ASSERT_TRUE(engine.RunBitSet());
  EXPECT_EQ(surface.View().title, title);
}

// A field found is shown: its window opens, and the one view after the
// request names the control to focus.
TEST_F(WhatChangedTest, AFieldFoundIsShownFocusedOnce) {
  Settle();
  ASSERT_FALSE(surface.IsWindowVisible(kSpeedControl));
  engine.ShowField(control::OfField("SG"));
  EXPECT_TRUE(surface.IsWindowVisible(kSpeedControl));
  ASSERT_TRUE(surface.View().focus);
  EXPECT_EQ(*surface.View().focus, control::OfField("SG"));
  engine.PollingCycle();
  EXPECT_FALSE(surface.View().focus);
  engine.ShowField(control::OfField("MASK_WD"));  // the main window's own
  EXPECT_EQ(*surface.View().focus, control::OfField("MASK_WD"));
}

}  // namespace
}  // namespace motavik::testing
