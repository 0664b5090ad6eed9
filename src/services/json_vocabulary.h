// The shapes every JSON output shares, whichever face writes it (q7215ctl's
// --json, the exported configuration): the register words as one array
// indexed by register, fields by their abbreviations, a field's value as
// its code and entry text. Keys are snake_case; a quantity's unit is in its
// name (rshunt_mohm, speed_rpm).
#pragma once

#include <cstdint>
#include <span>

#include "board/board_sequences.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "services/field_values.h"

namespace motavik::services {

/// "words": the 31 register words, Reg0 first, each the 16 bits a register
/// holds; null for a register not in `known` (bit n: Reg n), one a job did
/// not read.
Json WordsJson(const Config& config, std::uint32_t known = BoardState::kAllRegisters);

/// "fields": {"SG": 5, ...}, each of `fields` by its abbreviation, in their
/// order, with its code in `config`.
Json FieldCodesJson(std::span<const Field* const> fields, const Config& config);
/// The same for every field of the catalogue.
Json FieldCodesJson(const Config& config);

/// "texts": {"SG": "11", "RUN": null, ...}: the entry text of each field's
/// code, null for a field without a list.
Json FieldTextsJson(std::span<const Field* const> fields, const Config& config);
Json FieldTextsJson(const Config& config);

/// One field's value: {"code": 5, "text": "11"} (text null without a list).
Json FieldValueJson(const Field& field, std::uint32_t code);

/// Register numbers of a bit set (bit n: Reg n), as an array: [21, 25].
Json RegisterNumbersJson(std::uint32_t registers);

}  // namespace motavik::services
