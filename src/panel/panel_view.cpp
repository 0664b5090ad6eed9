#include "panel/panel_view.h"

#include <algorithm>

#include "panel/controls.h"
#include "panel/panel_texts.h"

namespace motavik {

PanelView PanelPresenter::View(SteadyTime now, const std::string& reconnectionNote) {
  PanelView view;
  const std::array<ShownReadback, kReadbackCount> shown =
      ShownReadbacks(state_.boardWords, state_.config, values_.npp, values_.rShunt);
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const auto i = static_cast<std::size_t>(q.id);
    ReadbackView& r = view.readbacks[i];
    r.control = control::CountOf(q.id);
    r.hex = shown[i].hex;
    r.value = ValueInUnit(q, shown[i].physical);
    r.stale = ages_.Stale(q.id, now);
    r.tooltip = ReadbackTooltip(q, r.hex, r.value, ages_.Age(q.id, now), r.stale);
  }

  view.linkTooltip = LinkTooltip(link_);
  if (!reconnectionNote.empty()) view.linkTooltip += "\n" + reconnectionNote;
  view.boardName = BoardName(link_);
  view.title = MarkedTitle(WindowTitle(view.boardName),
                           files_.lastFile() && DiffersFromFile(*files_.lastFile(), state_.config, values_.npp,
                                                                values_.rShunt));
  view.fieldMarks = FieldMarks(state_.config, values_.npp);
  view.windowButtons = WindowButtonTexts(view.fieldMarks);
  view.undoLabel = UndoLabel(history_.UndoName());
  view.undoEnabled = history_.UndoName().has_value();
  view.redoLabel = RedoLabel(history_.RedoName());
  view.redoEnabled = history_.RedoName().has_value();

  // The entries noted since the last view; those the log no longer keeps are
  // gone for the view too.
  const auto& entries = log_.entries();
  const std::uint64_t fresh = std::min<std::uint64_t>(log_.noted() - logShown_, entries.size());
  for (std::size_t i = entries.size() - static_cast<std::size_t>(fresh); i < entries.size(); ++i)
    view.linkLogAdded.push_back(LinkLogLine(entries[i]));
  logShown_ = log_.noted();
  return view;
}

}  // namespace motavik
