// The settings file and the defaults: Save, Load (from the dialog or a recent
// file) and Load Default, each a bulk change Undo can take back; the folder
// the next file dialog opens in and the name the save dialog proposes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "panel/action_context.h"
#include "files/settings_file.h"

namespace motavik {

/// What the panel says of a settings file that gave fewer than its 34
/// values: the lines taken and the registers it gave, the only ones written.
std::string PartialFileMessage(const std::string& path, int linesTaken, std::uint32_t registersGiven);

class FileActions {
 public:
  /// The dialogs start in the process's current folder until a file is chosen.
  explicit FileActions(ActionContext& context);

  AfterAction LoadDefault();
  AfterAction Save();
  AfterAction Load();
  /// Loads the settings file at `path` without a dialog (a recent file, a
  /// preset).
  AfterAction LoadFrom(const std::string& path);
  /// Saves the settings file at `path` without a dialog (a preset).
  AfterAction SaveTo(const std::string& path);
  /// Asks where, then writes the configuration for a controller's firmware:
  /// a C header, or JSON for a name ending in ".json", byte for byte as
  /// `q7215ctl export` writes it.
  AfterAction ExportForFirmware();

  /// The folder the next Save or Load dialog opens in.
  const std::string& folder() const { return folder_; }
  /// Sets that folder (the one remembered from the last run).
  void setFolder(std::string folder) { folder_ = std::move(folder); }
  /// The name the save dialog proposes: the prefix, the date and the time.
  std::string ProposedSaveName() const;
  /// The configuration as the settings file last saved or loaded left it;
  /// nothing before the first.
  const std::optional<SettingsValues>& lastFile() const { return lastFile_; }

 private:
  ActionContext& c_;
  std::string folder_;
  std::optional<SettingsValues> lastFile_;
};

}  // namespace motavik
