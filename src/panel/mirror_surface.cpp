#include "panel/mirror_surface.h"

#include <utility>

#include "panel/controls.h"

namespace motavik {
namespace {

/// The link fields: the window shows each change of them as it happens.
bool ShownAtOnce(ControlId id) { return id == control::kComIndicator || id == control::kLinkState; }

template <class Map, class Value>
Value Find(const Map& map, ControlId id, Value otherwise) {
  const auto it = map.find(id);
  return it == map.end() ? otherwise : it->second;
}

/// Every window a control of the table is in, the main window included.
std::set<int> Windows() {
  std::set<int> windows{kMainWindow};
  for (const Control& c : AllControls()) windows.insert(c.id.dialog);
  return windows;
}

}  // namespace

void ApplyBatch(const SurfaceBatch& batch, ControlSurface& window) {
  using Kind = SurfaceChange::Kind;
  for (const SurfaceChange& c : batch.changes) {
    switch (c.kind) {
      case Kind::kText: window.SetText(c.id, c.text); break;
      case Kind::kEntry: window.AppendEntry(c.id, c.text); break;
      case Kind::kSelect: window.SelectIndex(c.id, c.index); break;
      case Kind::kCheck: window.SetChecked(c.id, c.checked); break;
      case Kind::kShowWindow: window.ShowWindow(c.id.dialog); break;
      case Kind::kHideWindow: window.HideWindow(c.id.dialog); break;
    }
  }
  if (batch.view) window.Present(*batch.view);
}

ShownControls ReadShownControls(const ControlSurface& window, const std::function<int(ControlId)>& entryCount) {
  ShownControls shown;
  for (const Control& row : AllControls()) {
    for (int k = 0; k < row.count; ++k) {
      const ControlId id{row.id.dialog, row.id.control + k};
      switch (row.role) {
        case Role::kText:
        case Role::kEdit:
        case Role::kButton: shown.texts[id] = window.Text(id); break;
        case Role::kList:
          shown.selected[id] = window.SelectedIndex(id);
          shown.entries[id] = entryCount(id);
          break;
        case Role::kCheckBox: shown.checked[id] = window.IsChecked(id); break;
      }
    }
  }
  for (const int dialog : Windows())
    if (window.IsWindowVisible(dialog)) shown.visibleWindows.insert(dialog);
  return shown;
}

MirrorSurface::MirrorSurface(BatchSink sink, RoundTrip roundTrip)
    : sink_(std::move(sink)), roundTrip_(std::move(roundTrip)) {}

void MirrorSurface::Load(ShownControls shown) { shown_ = std::move(shown); }

void MirrorSurface::Add(SurfaceChange change) { pending_.changes.push_back(std::move(change)); }

void MirrorSurface::Flush() {
  if (pending_.empty()) return;
  SurfaceBatch batch = std::exchange(pending_, {});
  if (sink_) sink_(std::move(batch));
}

// ---- The user's changes ---------------------------------------------------------------

void MirrorSurface::UserSelected(ControlId list, int index) {
  SelectIndex(list, index);
}

void MirrorSurface::UserChecked(ControlId box, bool checked) { SetChecked(box, checked); }

// Not echoed: the user may have typed on since.
void MirrorSurface::UserTyped(ControlId edit, std::string text) { shown_.texts[edit] = std::move(text); }

void MirrorSurface::UserShowedWindow(int dialog, bool visible) {
  if (visible)
    shown_.visibleWindows.insert(dialog);
  else
    shown_.visibleWindows.erase(dialog);
}

// ---- ControlSurface -----------------------------------------------------------------

void MirrorSurface::SetText(ControlId id, std::string_view text) {
  shown_.texts[id] = std::string(text);
  Add({SurfaceChange::Kind::kText, id, std::string(text)});
  if (ShownAtOnce(id)) Flush();
}

std::string MirrorSurface::Text(ControlId id) const { return Find(shown_.texts, id, std::string()); }

void MirrorSurface::AppendEntry(ControlId list, std::string_view text) {
  ++shown_.entries[list];
  shown_.selected.try_emplace(list, -1);
  Add({SurfaceChange::Kind::kEntry, list, std::string(text)});
}

int MirrorSurface::SelectedIndex(ControlId list) const { return Find(shown_.selected, list, -1); }

void MirrorSurface::SelectIndex(ControlId list, int index) {
  const int entries = Find(shown_.entries, list, 0);
  const int selected = index >= 0 && index < entries ? index : -1;
  shown_.selected[list] = selected;
  SurfaceChange change{SurfaceChange::Kind::kSelect, list};
  change.index = selected;
  Add(std::move(change));
}

bool MirrorSurface::IsChecked(ControlId box) const { return Find(shown_.checked, box, false); }

void MirrorSurface::SetChecked(ControlId box, bool checked) {
  shown_.checked[box] = checked;
  SurfaceChange change{SurfaceChange::Kind::kCheck, box};
  change.checked = checked;
  Add(std::move(change));
}

void MirrorSurface::ShowWindow(int dialog) {
  shown_.visibleWindows.insert(dialog);
  Add({SurfaceChange::Kind::kShowWindow, ControlId{dialog, 0}});
}

void MirrorSurface::HideWindow(int dialog) {
  shown_.visibleWindows.erase(dialog);
  Add({SurfaceChange::Kind::kHideWindow, ControlId{dialog, 0}});
}

bool MirrorSurface::IsWindowVisible(int dialog) const { return shown_.visibleWindows.contains(dialog); }

void MirrorSurface::Present(const PanelView& view) {
  pending_.view = view;
  Flush();
}

// ---- Round trips to the window --------------------------------------------------------

void MirrorSurface::AskWindow(const std::function<void(ControlSurface&)>& ask) {
  Flush();  // the question comes after what the engine showed before it
  roundTrip_(ask);
}

bool MirrorSurface::AskYesNo(int ownerDialog, std::string_view text, std::string_view caption) {
  bool yes = false;
  AskWindow([&](ControlSurface& window) { yes = window.AskYesNo(ownerDialog, text, caption); });
  return yes;
}

YesNoCancel MirrorSurface::AskYesNoCancel(int ownerDialog, std::string_view text, std::string_view caption) {
  YesNoCancel answer = YesNoCancel::kCancel;
  AskWindow([&](ControlSurface& window) { answer = window.AskYesNoCancel(ownerDialog, text, caption); });
  return answer;
}

std::size_t MirrorSurface::Ask(const Question& question) {
  std::size_t answer = question.cancelAnswer;
  AskWindow([&](ControlSurface& window) { answer = window.Ask(question); });
  return answer;
}

void MirrorSurface::ShowMessage(int ownerDialog, std::string_view text, std::string_view caption) {
  AskWindow([&](ControlSurface& window) { window.ShowMessage(ownerDialog, text, caption); });
}

std::optional<std::string> MirrorSurface::AskOpenFileName(const FileDialogRequest& request) {
  std::optional<std::string> path;
  AskWindow([&](ControlSurface& window) { path = window.AskOpenFileName(request); });
  return path;
}

std::optional<std::string> MirrorSurface::AskSaveFileName(const FileDialogRequest& request) {
  std::optional<std::string> path;
  AskWindow([&](ControlSurface& window) { path = window.AskSaveFileName(request); });
  return path;
}

}  // namespace motavik
