#include "panel/presets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/field_lookup.h"

namespace motavik {
namespace {

constexpr std::string_view kExtension = ".rst";
/// Characters no file name of either system may hold.
constexpr std::string_view kRefused = "/\\:*?\"<>|";

}  // namespace

std::vector<Preset> ListPresets(const std::string& folder) {
  std::vector<Preset> presets;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (path.extension() != kExtension || !it->is_regular_file(ec)) continue;
    presets.push_back({path.stem().string(), path.string()});
  }
  std::ranges::sort(presets, {}, &Preset::name);
  return presets;
}

std::optional<std::string> PresetPath(const std::string& folder, std::string_view name, std::string* problem) {
  const auto refuse = [&](std::string why) -> std::optional<std::string> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  name = TrimBlanks(name);
  if (name.empty()) return refuse("a preset needs a name");
  if (name == "." || name == ".." || name.find_first_of(kRefused) != std::string_view::npos ||
      std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return refuse("a preset's name may not hold any of " + std::string(kRefused) + " nor be . or ..");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return refuse("cannot make the folder " + folder + ": " + ec.message());
  return (std::filesystem::path(folder) / (std::string(name) + std::string(kExtension))).string();
}

}  // namespace motavik
