#include "panel/what_changed.h"

#include <map>

#include "model/config_diff.h"
#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "panel/field_changes.h"
#include "panel/field_search.h"

namespace motavik {

std::vector<FieldMark> FieldMarks(const Config& config, std::int32_t npp) {
  std::vector<FieldMark> marks;
  for (const Control& c : AllControls()) {
    if ((c.role != Role::kList && c.role != Role::kCheckBox) || c.field.empty() || c.view) continue;
    FieldMark mark{c.id, false, FieldTooltipText(c.field)};
    if (c.field == PolePairField::name) {
      const std::int32_t count = PolePairField::Count(npp);
      mark.differs = count != PolePairField::defaultValue;
      if (mark.differs) mark.tooltip += "\nNow: " + std::to_string(count);
    } else if (IsFieldName(c.field)) {
      const Field& f = FieldByName(c.field);
      const std::uint32_t code = f.Get(config);
      mark.differs = code != f.defaultCode;
      if (mark.differs)
        mark.tooltip += "\nNow: " + CodeText(f, code) + " (code " + std::to_string(code) + "), not the default";
    } else {
      continue;
    }
    marks.push_back(std::move(mark));
  }
  return marks;
}

std::vector<ButtonText> WindowButtonTexts(const std::vector<FieldMark>& marks) {
  std::map<int, int> differing;
  for (const FieldMark& m : marks)
    if (m.differs) ++differing[m.control.dialog];
  std::vector<ButtonText> texts;
  for (const Control& c : AllControls()) {
    if (c.action != Action::kToggleWindow) continue;
    std::string text(c.startText);
    if (const auto it = differing.find(c.toggles); it != differing.end())
      text += " (" + std::to_string(it->second) + ")";
    texts.push_back({c.id, std::move(text)});
  }
  return texts;
}

bool DiffersFromFile(const SettingsValues& file, const Config& config, std::int32_t npp, std::int32_t rShunt) {
  if (file.npp != npp || file.rShunt != rShunt) return true;
  const ConfigDifferences d = DiffConfigs(file.config, config);
  const Field& run = kRunField;
  for (const FieldDifference& f : d.fields)
    if (f.field != &run) return true;
  return !d.unnamedBits.empty();
}

std::string MarkedTitle(std::string_view title, bool differsFromFile) {
  return (differsFromFile ? "*" : "") + std::string(title);
}

}  // namespace motavik
