#include "panel/page_binding.h"

#include "panel/controls.h"
#include "readbacks/conversions.h"

namespace motavik {
namespace {

/// The fields `writer` writes, each with the control bound to it, in
/// catalogue order.
std::vector<PageBinding::Bound> BoundFieldsWrittenBy(FieldWriter writer) {
  std::vector<PageBinding::Bound> out;
  for (const Field& f : FieldCatalogue())
    if ((f.writers & writer) != 0) out.push_back({&f, control::OfField(f.name)});
  return out;
}

}  // namespace

PageBinding::PageBinding(ControlSurface& surface, BoardState& state, PanelValues& values)
    : surface_(surface),
      state_(state),
      values_(values),
      lists_(BoundFieldsWrittenBy(kWrittenByPage)),
      boxes_(BoundFieldsWrittenBy(kWrittenByMaskBox)),
      listShown_(lists_.size(), -1),
      boxShown_(boxes_.size(), -1) {}

bool PageBinding::AnyBoundListDroppedDown() const {
  for (const Bound& b : lists_)
    if (surface_.IsDroppedDown(b.control)) return true;
  return surface_.IsDroppedDown(control::kPolePairsList) ||
         surface_.IsDroppedDown(control::kSenseAmpGainList);
}

void PageBinding::PagesToRegisters() {
  if (AnyBoundListDroppedDown()) return;  // the user is still choosing
  Config& c = state_.config;
  const Config before = c;
  const std::uint32_t mitBeforePass = kMitField.Get(c);

  // Only the controls the user changed since the last exchange are taken: a
  // page that shows something else than the image (a word read meanwhile,
  // a read that failed) is no edit of the user's. A list with nothing
  // selected leaves its field alone.
  for (std::size_t i = 0; i < lists_.size(); ++i) {
    const int s = surface_.SelectedIndex(lists_[i].control);
    if (s < 0 || s == listShown_[i]) continue;
    lists_[i].field->Set(c, s);
    listShown_[i] = s;
  }
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const int ticked = surface_.IsChecked(boxes_[i].control) ? 1 : 0;
    if (ticked == boxShown_[i]) continue;
    boxes_[i].field->Set(c, ticked);
    boxShown_[i] = ticked;
  }

  const int polePairIndex = surface_.SelectedIndex(control::kPolePairsList);
  if (polePairIndex >= 0) values_.npp = PolePairField::FromIndex(values_.npp, polePairIndex);

  TakeSenseAmpGain(mitBeforePass);
  ShowPolePairsForTuning();
  // The fields the user changed are the user's.
  state_.MarkUserChange(before);
  ShowDerivedLabels();
}

// Tuning takes the pole pairs from its window's list: that list shows the
// count the panel holds (chosen in Data Acquisition, loaded from a file, set
// by tuning), so it need not be chosen twice. A different choice made there
// holds until the count changes again.
void PageBinding::ShowPolePairsForTuning() {
  const int count = values_.npp & 0xFF;
  if (count == tuningPolePairsShown_) return;
  tuningPolePairsShown_ = count;
  const int index = PolePairField::ToIndex(values_.npp);
  surface_.SelectIndex(control::kTuningPolePairsList, index < PolePairField::kListEntries ? index : -1);
}

// The Sense Amp Gain list is a second view of MIT. The user's choice there is
// taken into MIT unless the Bridge PWM page changed MIT in this same pass;
// either way both lists end up showing MIT.
void PageBinding::TakeSenseAmpGain(std::uint32_t mitBeforePass) {
  const Field& mit = kMitField;
  const int chosen = surface_.SelectedIndex(control::kSenseAmpGainList);
  const bool userChose = chosen >= 0 && chosen != senseAmpShown_;
  const bool pageChangedMit = mit.Get(state_.config) != mitBeforePass;
  if (userChose && !pageChangedMit) {
    mit.Set(state_.config, chosen);
    static constexpr ControlId kMitList = control::OfField("MIT");
    surface_.SelectIndex(kMitList, chosen);
  }
  ShowSenseAmpGainFromMit();
}

void PageBinding::ShowSenseAmpGainFromMit() {
  const int code = static_cast<int>(kMitField.Get(state_.config));
  if (surface_.SelectedIndex(control::kSenseAmpGainList) != code)
    surface_.SelectIndex(control::kSenseAmpGainList, code);
  senseAmpShown_ = code;
}

void PageBinding::ShowDerivedLabels() {
  const DerivedLabels l = ComputeDerivedLabels(state_.config, values_.npp);
  SetTextIfChanged(control::kUnderspeedHz, l.underspeedHz);
  SetTextIfChanged(control::kOverspeedHz, l.overspeedHz);
  SetTextIfChanged(control::kUnderspeedRpm, l.underspeedRpm);
  SetTextIfChanged(control::kOverspeedRpm, l.overspeedRpm);
  SetTextIfChanged(control::kPwmPeriodLabel, l.pwmPeriod);
}

void PageBinding::RegistersToPages() {
  const Config& c = state_.config;
  for (std::size_t i = 0; i < lists_.size(); ++i) {
    listShown_[i] = static_cast<int>(lists_[i].field->Get(c));
    surface_.SelectIndex(lists_[i].control, listShown_[i]);
  }
  // The tuning window's period list shows PW; only tuning reads it.
  surface_.SelectIndex(control::kTuningPwmPeriodList, static_cast<int>(kPwField.Get(c)));
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxShown_[i] = boxes_[i].field->Get(c) != 0 ? 1 : 0;
    surface_.SetChecked(boxes_[i].control, boxShown_[i] != 0);
  }
  surface_.SelectIndex(control::kPolePairsList, PolePairField::ToIndex(values_.npp));
  ShowPolePairsForTuning();
  ShowSenseAmpGainFromMit();
}

void PageBinding::SetTextIfChanged(ControlId id, std::string_view text) {
  if (surface_.Text(id) != text) surface_.SetText(id, text);
}

}  // namespace motavik
