// Presets: named settings files in one folder. The File menu lists them by
// name; one loads as any settings file does, and "Save as Preset..." saves
// the configuration under a name the user gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace motavik {

struct Preset {
  std::string name;  // the file's name without ".rst"
  std::string path;
};

/// The settings files (".rst") of `folder`, by name; none when the folder
/// does not exist or cannot be read.
std::vector<Preset> ListPresets(const std::string& folder);

/// The file the preset `name` is saved to, the folder made when missing;
/// nothing for a name that is empty, names another folder (a separator,
/// ".", "..") or holds a character a file name may not, or when the folder
/// cannot be made. `problem` says why.
std::optional<std::string> PresetPath(const std::string& folder, std::string_view name, std::string* problem);

}  // namespace motavik
