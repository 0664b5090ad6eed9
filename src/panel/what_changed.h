// What the panel shows of the configuration beside the values themselves:
// which field differs from the chip's default (each list and check box
// marked, its tool tip naming the default and the value now), how many
// differ on each page (its button's caption, "Speed Control (3)"), and
// whether the configuration differs from the settings file last saved or
// loaded (the title starts with "*").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/register_model.h"
#include "panel/control_id.h"
#include "files/settings_file.h"

namespace motavik {

/// A list or check box bound to a field, as the window draws it.
struct FieldMark {
  ControlId control;
  bool differs = false;  // from the chip's default (the pole pairs: from 4)
  std::string tooltip;   // the field's tool tip, and its value now when it differs
  friend bool operator==(const FieldMark&, const FieldMark&) = default;
};

/// The caption a window's button shows.
struct ButtonText {
  ControlId control;
  std::string text;  // "Speed Control (3)"; the caption alone when none differs
  friend bool operator==(const ButtonText&, const ButtonText&) = default;
};

/// Every list and check box bound to a field, in the order of the control
/// table, marked against the defaults.
std::vector<FieldMark> FieldMarks(const Config& config, std::int32_t npp);

/// Each button that shows a page, with the number of its fields that differ.
std::vector<ButtonText> WindowButtonTexts(const std::vector<FieldMark>& marks);

/// Whether `config`, `npp` and `rShunt` differ from `file`: any field but the
/// run bit (which no load takes), any bit no field names, or a value.
bool DiffersFromFile(const SettingsValues& file, const Config& config, std::int32_t npp, std::int32_t rShunt);

/// The title with "*" in front when the configuration differs from the file
/// last saved or loaded.
std::string MarkedTitle(std::string_view title, bool differsFromFile);

}  // namespace motavik
