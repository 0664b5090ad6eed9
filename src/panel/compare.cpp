#include "panel/compare.h"

#include <cstdio>
#include <filesystem>

#include "model/config_diff.h"
#include "model/field_catalogue.h"
#include "panel/field_changes.h"
#include "panel/panel_texts.h"
#include "files/settings_file.h"

namespace motavik {
namespace {

constexpr std::string_view kFileFilter = "RST Files(*.rst)|*.rst|All Files(*.*)|*.*||";

const Field& RunField() {
  const Field& run = kRunField;
  return run;
}

/// The other side with the image's run bit: the run bit is never compared
/// nor taken.
Config WithImageRunBit(const Config& image, Config other) {
  RunField().Set(other, RunField().Get(image));
  return other;
}

std::string Hex(std::uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03X", bits);
  return text;
}

/// One difference: a field, or bits no field names.
struct Difference {
  int reg;
  std::uint32_t bits;        // of the register word
  const Field* field = nullptr;
};

std::vector<Difference> Differences(const Config& image, const Config& other) {
  const ConfigDifferences d = DiffConfigs(image, WithImageRunBit(image, other));
  std::vector<Difference> out;
  for (const FieldDifference& f : d.fields) out.push_back({f.field->reg, f.field->mask, f.field});
  for (const UnnamedBitsDifference& u : d.unnamedBits) out.push_back({u.reg, u.bits});
  return out;
}

}  // namespace

ComparisonView CompareImages(std::string otherName, const Config& image, const Config& other) {
  ComparisonView view{std::move(otherName), {}};
  for (const Difference& d : Differences(image, other)) {
    const std::string reg = "Reg" + std::to_string(d.reg);
    if (d.field) {
      const Field& f = *d.field;
      view.rows.push_back({std::string(f.label) + " (" + std::string(f.name) + ")", reg, CodeText(f, f.Get(image)),
                           CodeText(f, f.Get(other))});
    } else {
      view.rows.push_back({"Bits " + Hex(d.bits) + ", which no field names", reg,
                           Hex(static_cast<std::uint32_t>(image[d.reg]) & d.bits),
                           Hex(static_cast<std::uint32_t>(other[d.reg]) & d.bits)});
    }
  }
  return view;
}

void CompareActions::CompareWithFile() {
  const FileDialogRequest request{.startFolder = {}, .filter = std::string(kFileFilter), .defaultExtension = "rst",
                                  .initialName = "*.rst"};
  const std::optional<std::string> path = c_.surface.AskOpenFileName(request);
  if (!path) return;
  SettingsValues values{c_.state.config, c_.values.rShunt, c_.values.npp};
  SettingsParseResult parse;
  const FileResult loaded = LoadSettingsFile(*path, values, &parse);
  if (!loaded.ok) {
    c_.surface.ShowMessage(kMainWindow, "The settings file \"" + *path + "\" could not be read: " + loaded.error +
                                            ".", kPanelCaption);
    c_.NotDone("Compare with File", loaded.error);
    return;
  }
  other_ = Other{"File " + std::filesystem::path(*path).filename().string(), values.config};
}

void CompareActions::CompareWithDefaults() {
  other_ = Other{"Defaults", kDefaultConfig};
}

std::optional<ComparisonView> CompareActions::View() const {
  if (!other_) return std::nullopt;
  return CompareImages(other_->name, c_.state.config, other_->config);
}

void CompareActions::Take(std::size_t row) {
  if (!other_) return;
  const std::vector<Difference> all = Differences(c_.state.config, other_->config);
  if (row >= all.size()) return;
  const Difference& d = all[row];
  std::string name = d.field ? FieldEditName({d.field, d.field->Get(c_.state.config), d.field->Get(other_->config)})
                             : "Reg" + std::to_string(d.reg) + " bits " + Hex(d.bits);
  TakeBits({row}, std::move(name));
}

void CompareActions::TakeAll() { TakeBits({}, std::string(step_name::kLoadAll)); }

void CompareActions::TakeBits(const std::vector<std::size_t>& rows, std::string name) {
  if (!other_) return;
  const std::vector<Difference> all = Differences(c_.state.config, other_->config);
  if (all.empty()) return;
  const ImageSide before = ImageSide::OfImage(c_.state, c_.values);
  const Config was = c_.state.config;
  const auto take = [&](const Difference& d) {
    Config& image = c_.state.config;
    image[d.reg] = static_cast<std::int32_t>((static_cast<std::uint32_t>(image[d.reg]) & ~d.bits) |
                                             (static_cast<std::uint32_t>(other_->config[d.reg]) & d.bits));
  };
  if (rows.empty())
    for (const Difference& d : all) take(d);
  else
    for (const std::size_t r : rows) take(all[r]);
  c_.state.MarkUserChange(was);
  c_.history.Record(std::move(name), before, ImageSide::OfImage(c_.state, c_.values));
  c_.ShowAndSend();
}

}  // namespace motavik
