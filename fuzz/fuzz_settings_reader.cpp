// Feeds arbitrary text to the settings-file reader. Every outcome must stay
// inside the values it was given, and a file the writer produced from the
// result must read back to the same values.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  motavik::SettingsValues values;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = motavik::ParseSettingsText(text, values);
  if (result.valuesTaken < 0 || result.valuesTaken > 33) __builtin_trap();

  motavik::SettingsValues again;
  again.config.fill(0x5A5);
  const auto round = motavik::ParseSettingsText(motavik::FormatSettingsFile(values), again);
  if (round.valuesTaken != 33) __builtin_trap();
  for (int n = 0; n < 31; ++n)
    if (again.config[n] != values.config[n]) __builtin_trap();
  if (again.rShunt != values.rShunt || again.npp != values.npp) __builtin_trap();
  return 0;
}
