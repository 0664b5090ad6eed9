#include "panel/edit_history.h"

#include <utility>

namespace motavik {
namespace {

const Field& RunField() {
  const Field& run = kRunField;
  return run;
}

std::uint32_t DataBits(int n) { return static_cast<std::uint32_t>(DataMask(n)); }

/// The data bits a step may carry in register n: all but the run bit.
std::uint32_t StepBits(int n) {
  std::uint32_t bits = DataBits(n);
  if (n == RunField().reg) bits &= ~RunField().mask;
  return bits;
}

bool ValuesDiffer(const ImageSide& a, const ImageSide& b) { return a.npp != b.npp || a.rShunt != b.rShunt; }

std::string ValueEditName(const ImageSide& before, const ImageSide& after) {
  if ((before.npp & 0xFF) != (after.npp & 0xFF))
    return "Pole Pairs " + std::to_string(before.npp & 0xFF) + " \u2192 " + std::to_string(after.npp & 0xFF);
  return "Sense Resistor " + std::to_string(before.rShunt) + " \u2192 " + std::to_string(after.rShunt) +
         " milliohm";
}

}  // namespace

ImageSide ImageSide::OfImage(const BoardState& s, const PanelValues& v) {
  ImageSide side;
  side.words = s.config;
  for (int n = 0; n < kRegisterCount; ++n)
    side.known[static_cast<std::size_t>(n)] = s.ChipKnown(n) ? 0xFFFFFFFFu : s.userBits[static_cast<std::size_t>(n)];
  side.npp = v.npp;
  side.rShunt = v.rShunt;
  return side;
}

ImageSide ImageSide::OfChip(const BoardState& s, const PanelValues& v) {
  ImageSide side;
  side.words = s.config;
  for (int n = 0; n < kRegisterCount; ++n) {
    if (!s.ChipKnown(n)) continue;
    side.words[n] = s.configWritten[n];
    side.known[static_cast<std::size_t>(n)] = 0xFFFFFFFFu;
  }
  side.npp = v.npp;
  side.rShunt = v.rShunt;
  return side;
}

void EditHistory::Record(std::string name, const ImageSide& before, const ImageSide& after) {
  EditStep step{std::move(name), before, after, {}, ValuesDiffer(before, after)};
  for (int n = 0; n < kRegisterCount; ++n)
    step.bits[static_cast<std::size_t>(n)] = static_cast<std::uint32_t>(before.words[n] ^ after.words[n]) & StepBits(n);
  redo_.clear();
  undo_.push_back(std::move(step));
  if (undo_.size() > kDepth) undo_.pop_front();
}

void EditHistory::RecordEdit(const ImageSide& before, const BoardState& s, const PanelValues& v) {
  const ImageSide after = ImageSide::OfImage(s, v);
  std::vector<FieldChange> fields = ChangedFields(before.words, after.words);
  std::erase_if(fields, [](const FieldChange& c) { return c.field == &RunField(); });
  std::string name;
  if (fields.size() == 1)
    name = FieldEditName(fields.front());
  else if (!fields.empty())
    name = std::to_string(fields.size()) + " fields";
  else if (ValuesDiffer(before, after))
    name = ValueEditName(before, after);
  else
    return;  // a pass that took nothing is no edit
  Record(std::move(name), before, after);
}

std::optional<std::string> EditHistory::UndoName() const {
  if (undo_.empty()) return std::nullopt;
  return undo_.back().name;
}

std::optional<std::string> EditHistory::RedoName() const {
  if (redo_.empty()) return std::nullopt;
  return redo_.back().name;
}

std::optional<EditHistory::Applied> EditHistory::Undo(BoardState& s, PanelValues& v) {
  if (undo_.empty()) return std::nullopt;
  EditStep step = std::move(undo_.back());
  undo_.pop_back();
  Applied applied{step.name, PutBack(step.before, step.bits, step.valuesChanged, s, v)};
  redo_.push_back(std::move(step));
  return applied;
}

std::optional<EditHistory::Applied> EditHistory::Redo(BoardState& s, PanelValues& v) {
  if (redo_.empty()) return std::nullopt;
  EditStep step = std::move(redo_.back());
  redo_.pop_back();
  Applied applied{step.name, PutBack(step.after, step.bits, step.valuesChanged, s, v)};
  undo_.push_back(std::move(step));
  return applied;
}

std::vector<FieldChange> PutBack(const ImageSide& side, const std::array<std::uint32_t, kRegisterCount>& bits,
                                 bool values, BoardState& s, PanelValues& v) {
  const Config before = s.config;
  const std::int32_t chipReg27 = ChipReg27(s);
  for (int n = 0; n < kRegisterCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    // Only bits the side had from the chip or the user: a word from nowhere
    // is never put back.
    const std::uint32_t restore = bits[i] & side.known[i] & StepBits(n);
    s.config[n] = static_cast<std::int32_t>((static_cast<std::uint32_t>(s.config[n]) & ~restore) |
                                            (static_cast<std::uint32_t>(side.words[n]) & restore));
  }
  s.MarkUserChange(before);
  // A side's word known whole (the chip's, or the user's whole word) may be
  // sent as it is, even where the chip's word is unknown now.
  for (int n = 0; n < kRegisterCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    const std::uint32_t data = StepBits(n);
    if (s.config[n] != before[n] && !s.ChipKnown(n) && (side.known[i] & data) == data &&
        ((static_cast<std::uint32_t>(s.config[n]) ^ static_cast<std::uint32_t>(side.words[n])) & data) == 0)
      s.userBits[i] = 0xFFFFFFFFu;
  }
  KeepChipRunBit(BulkSource::kUndo, s, chipReg27);
  if (values) {
    v.npp = side.npp;
    v.rShunt = side.rShunt;
  }
  return ChangedFields(before, s.config);
}

}  // namespace motavik
