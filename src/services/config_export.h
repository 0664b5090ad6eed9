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

/// The JSON: {part, words: [31 numbers], fields: {NAME: code}, texts: {NAME:
/// entry text or null}, layout: {NAME: {register, low, high, mask}},
/// rshunt_mohm, pole_pairs} (json_vocabulary.h), indented, ending with a
/// line end.
std::string ConfigJsonText(const Config& config, std::int32_t rShunt, std::int32_t npp);

}  // namespace motavik::services
