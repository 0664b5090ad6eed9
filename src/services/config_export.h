// A configuration exported for a controller's own firmware: a C header or
// JSON, both from the register image alone and byte for byte the same for
// the same image (no time stamps), as `q7215ctl export` and the Python
// module's Config.to_c_header() / Config.to_json() write them.
#pragma once

#include <cstdint>
#include <string>

#include "model/register_model.h"

namespace motavik::services {

/// The C header: one named constant per register word (Q7215_REG0 ..
/// Q7215_REG30), each under a comment per field of its register (name, code,
/// entry text); the words as a `const uint16_t` array in write order
/// (Reg0 first, as the full write sends them); the sense resistor and pole
/// pairs, which no register holds, as constants of their own.
std::string ConfigCHeader(const Config& config, std::int32_t rShunt, std::int32_t npp);

/// The JSON: {part, fields: [{name, register, bits: {low, high, mask}, code,
/// text}], words: [31 numbers], rShunt, npp}, indented, ending with a line
/// end. `text` is null for a field without a list.
std::string ConfigJsonText(const Config& config, std::int32_t rShunt, std::int32_t npp);

}  // namespace motavik::services
