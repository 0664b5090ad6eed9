#include "services/json_vocabulary.h"

#include <vector>

namespace motavik::services {
namespace {

std::vector<const Field*> EveryField() {
  std::vector<const Field*> all;
  for (const Field& f : FieldCatalogue()) all.push_back(&f);
  return all;
}

Json TextOf(const Field& field, std::uint32_t code) {
  const auto text = EntryText(field, code);
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json WordsJson(const Config& config, std::uint32_t known) {
  Json words = Json::array();
  for (int n = 0; n < kRegisterCount; ++n) {
    if ((known >> n) & 1u)
      words.push_back(static_cast<std::uint32_t>(config[n]) & 0xFFFFu);
    else
      words.push_back(nullptr);
  }
  return words;
}

Json FieldCodesJson(std::span<const Field* const> fields, const Config& config) {
  Json codes = Json::object();
  for (const Field* f : fields) codes[std::string(f->name)] = f->Get(config);
  return codes;
}

Json FieldCodesJson(const Config& config) { return FieldCodesJson(EveryField(), config); }

Json FieldTextsJson(std::span<const Field* const> fields, const Config& config) {
  Json texts = Json::object();
  for (const Field* f : fields) texts[std::string(f->name)] = TextOf(*f, f->Get(config));
  return texts;
}

Json FieldTextsJson(const Config& config) { return FieldTextsJson(EveryField(), config); }

Json FieldValueJson(const Field& field, std::uint32_t code) { return {{"code", code}, {"text", TextOf(field, code)}}; }

Json RegisterNumbersJson(std::uint32_t registers) {
  Json numbers = Json::array();
  for (int n = 0; n < 32; ++n)
    if ((registers >> n) & 1u) numbers.push_back(n);
  return numbers;
}

}  // namespace motavik::services
