#include "kit/memory_surface.h"

namespace motavik {

// Counts the write even when the text is the same as before, so a needless redraw still shows in
// TextWrites().
void MemorySurface::SetText(ControlId id, std::string_view text) {
  texts_[id] = std::string(text);
  ++textWrites_[id];
}

std::string MemorySurface::Text(ControlId id) const {
  const auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

void MemorySurface::AppendEntry(ControlId list, std::string_view text) {
  lists_[list].entries.emplace_back(text);
}

int MemorySurface::SelectedIndex(ControlId list) const {
  const auto it = lists_.find(list);
  return it == lists_.end() ? -1 : it->second.selected;
}

// An index outside the entries clears the selection rather than being clamped: with 3 entries, 2
// is kept, but 3 and -1 both give -1. Entries must therefore be appended before one is selected.
void MemorySurface::SelectIndex(ControlId list, int index) {
  List& l = lists_[list];
  const bool inside = index >= 0 && static_cast<std::size_t>(index) < l.entries.size();
  l.selected = inside ? index : -1;
}

bool MemorySurface::IsDroppedDown(ControlId list) const {
  const auto it = lists_.find(list);
  return it != lists_.end() && it->second.droppedDown;
}

void MemorySurface::SetDroppedDown(ControlId list, bool dropped) { lists_[list].droppedDown = dropped; }

bool MemorySurface::IsChecked(ControlId box) const {
  const auto it = checks_.find(box);
  return it != checks_.end() && it->second;
}

void MemorySurface::SetChecked(ControlId box, bool checked) { checks_[box] = checked; }

// Visibility is a set, not a count: one hide undoes repeated shows.
void MemorySurface::ShowWindow(int dialog) { visible_.insert(dialog); }
void MemorySurface::HideWindow(int dialog) { visible_.erase(dialog); }
bool MemorySurface::IsWindowVisible(int dialog) const { return visible_.count(dialog) != 0; }

bool MemorySurface::AskYesNo(int ownerDialog, std::string_view text, std::string_view caption) {
  questions_.push_back({ownerDialog, std::string(text), std::string(caption)});
  if (answers_.empty()) return false;
  const YesNoCancel answer = answers_.front();
  answers_.pop_front();
  return answer == YesNoCancel::kYes;
}

YesNoCancel MemorySurface::AskYesNoCancel(int ownerDialog, std::string_view text, std::string_view caption) {
  questions_.push_back({ownerDialog, std::string(text), std::string(caption)});
  if (answers_.empty()) return YesNoCancel::kCancel;
  const YesNoCancel answer = answers_.front();
  answers_.pop_front();
  return answer;
}

// Draws on choices_, apart from the yes/no queue. The index is returned unchecked, so a test must
// queue one that fits the question.
std::size_t MemorySurface::Ask(const Question& question) {
  asked_.push_back(question);
  if (choices_.empty()) return question.cancelAnswer;
  const std::size_t answer = choices_.front();
  choices_.pop_front();
  return answer;
}

void MemorySurface::ShowMessage(int ownerDialog, std::string_view text, std::string_view caption) {
  messages_.push_back({ownerDialog, std::string(text), std::string(caption)});
}

namespace {
// A queued nullopt cancels one dialog and uses up its place; an empty queue cancels without
// changing anything.
std::optional<std::string> NextName(std::deque<std::optional<std::string>>& names) {
  if (names.empty()) return std::nullopt;
  std::optional<std::string> name = std::move(names.front());
  names.pop_front();
  return name;
}
}  // namespace

std::optional<std::string> MemorySurface::AskOpenFileName(const FileDialogRequest& request) {
  openRequests_.push_back(request);
  return NextName(openNames_);
}

std::optional<std::string> MemorySurface::AskSaveFileName(const FileDialogRequest& request) {
  saveRequests_.push_back(request);
  return NextName(saveNames_);
}

// The view is replaced but its log lines accumulate: views adding 2 lines and then 1 leave 3 in
// linkLogLines_.
void MemorySurface::Present(const PanelView& view) {
  view_ = view;
  linkLogLines_.insert(linkLogLines_.end(), view.linkLogAdded.begin(), view.linkLogAdded.end());
}

std::vector<std::string> MemorySurface::Entries(ControlId list) const {
  const auto it = lists_.find(list);
  return it == lists_.end() ? std::vector<std::string>{} : it->second.entries;
}

int MemorySurface::TextWrites(ControlId id) const {
  const auto it = textWrites_.find(id);
  return it == textWrites_.end() ? 0 : it->second;
}

}  // namespace motavik
