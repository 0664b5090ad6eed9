// The control surface the engine uses when it runs on the board thread: a
// mirror of every control as the window last showed it to the engine, and a
// batch of what the engine changed since, which goes to the window thread
// to be drawn there.
//
// Reads (texts, selections, check boxes, windows shown) come from the
// mirror, so the pull binding takes every control as the window last showed
// it. Writes change the mirror at once and join the batch; the batch goes
// out at the end of each entry point (when the engine presents its view) and
// whenever a link field changes, so "Sending" and "Receiving" show as they
// happen. Questions, messages and file dialogs are a round trip to the
// window thread: the engine waits for the answer there.
//
// The window tells the mirror what the user changed (a list chosen, a box
// ticked, an edit typed, a window closed); a list or a box the user changed
// is echoed back in the next batch, so the window always ends as the mirror
// is, whatever crossed on the way.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "panel/control_surface.h"
#include "panel/panel_view.h"

namespace motavik {

/// One change of a control or window the engine made.
struct SurfaceChange {
  enum class Kind { kText, kEntry, kSelect, kCheck, kShowWindow, kHideWindow };
  Kind kind = Kind::kText;
  ControlId id;       // the control (the window's number for kShowWindow and kHideWindow)
  std::string text{};  // kText, kEntry
  int index = -1;     // kSelect
  bool checked = false;
};

/// What goes to the window in one go: the changes in the order the engine
/// made them, then the view it presented, if it did.
struct SurfaceBatch {
  std::vector<SurfaceChange> changes;
  std::optional<PanelView> view;
  bool empty() const { return changes.empty() && !view; }
};

/// Replays a batch on the window's surface (window thread).
void ApplyBatch(const SurfaceBatch& batch, ControlSurface& window);

/// Every control as a window shows it, for the mirror's first look.
struct ShownControls {
  std::map<ControlId, std::string> texts;
  std::map<ControlId, int> selected;
  std::map<ControlId, int> entries;  // how many entries each list has
  std::map<ControlId, bool> checked;
  std::set<int> visibleWindows;
};

/// Reads every control of the control table, and every window, from `window`.
/// `entryCount` tells how many entries a list has (the surface does not say).
ShownControls ReadShownControls(const ControlSurface& window, const std::function<int(ControlId)>& entryCount);

class MirrorSurface final : public ControlSurface {
 public:
  /// Where batches go; called on the board thread.
  using BatchSink = std::function<void(SurfaceBatch)>;
  /// Runs `ask` with the window's surface on the window thread and returns
  /// once it has run.
  using RoundTrip = std::function<void(const std::function<void(ControlSurface&)>& ask)>;

  MirrorSurface(BatchSink sink, RoundTrip roundTrip);

  /// The controls as the window shows them before the engine starts.
  void Load(ShownControls shown);

  // ---- What the user changed in the window (board thread, in order) --------
  void UserSelected(ControlId list, int index);
  void UserChecked(ControlId box, bool checked);
  void UserTyped(ControlId edit, std::string text);
  void UserShowedWindow(int dialog, bool visible);

  /// Sends what the engine changed and has not sent yet.
  void Flush();

  // ControlSurface
  void SetText(ControlId id, std::string_view text) override;
  std::string Text(ControlId id) const override;
  void AppendEntry(ControlId list, std::string_view text) override;
  int SelectedIndex(ControlId list) const override;
  void SelectIndex(ControlId list, int index) override;
  /// The mirror holds only chosen entries, never one merely highlighted in an
  /// open list: none is dropped down here.
  bool IsDroppedDown(ControlId) const override { return false; }
  bool IsChecked(ControlId box) const override;
  void SetChecked(ControlId box, bool checked) override;
  void ShowWindow(int dialog) override;
  void HideWindow(int dialog) override;
  bool IsWindowVisible(int dialog) const override;
  bool AskYesNo(int ownerDialog, std::string_view text, std::string_view caption) override;
  YesNoCancel AskYesNoCancel(int ownerDialog, std::string_view text, std::string_view caption) override;
  std::size_t Ask(const Question& question) override;
  void ShowMessage(int ownerDialog, std::string_view text, std::string_view caption) override;
  std::optional<std::string> AskOpenFileName(const FileDialogRequest& request) override;
  std::optional<std::string> AskSaveFileName(const FileDialogRequest& request) override;
  void Present(const PanelView& view) override;

 private:
  void Add(SurfaceChange change);
  /// Sends the batch, then runs `ask` on the window thread.
  void AskWindow(const std::function<void(ControlSurface&)>& ask);

  BatchSink sink_;
  RoundTrip roundTrip_;
  ShownControls shown_;
  SurfaceBatch pending_;
};

}  // namespace motavik
