// An in-memory ControlSurface: every control is a plain value keyed by
// (window, control id). Used by the tests, the benchmarks and the soak test to
// drive the panel engine without a window system.
//
// Besides the controls it keeps what a test needs to look at: how many times
// each control's text was set (so a test can prove that a pass redrew
// nothing), every message shown, every question asked and every file dialog
// opened. Answers to questions and file dialogs are scripted in advance; an
// unscripted yes/no question is answered No, an unscripted question offering
// Cancel is cancelled, an unscripted question with answers of its own gets its
// cancel answer, and an unscripted file dialog is cancelled.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "panel/control_surface.h"
#include "panel/panel_view.h"

namespace motavik {

class MemorySurface final : public ControlSurface {
 public:
  /// One message box or question as it was shown.
  struct Shown {
    int ownerDialog = 0;
    std::string text;
    std::string caption;
  };

  // ---- ControlSurface -----------------------------------------------------
  void SetText(ControlId id, std::string_view text) override;
  std::string Text(ControlId id) const override;

  void AppendEntry(ControlId list, std::string_view text) override;
  int SelectedIndex(ControlId list) const override;
  void SelectIndex(ControlId list, int index) override;
  bool IsDroppedDown(ControlId list) const override;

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

  // ---- What the user does -------------------------------------------------
  /// Opens or closes a list's drop-down.
  void SetDroppedDown(ControlId list, bool dropped);

  // ---- Scripted answers ---------------------------------------------------
  /// Answers for the next yes/no questions and questions offering Cancel, in
  /// order (true = Yes); a yes/no question takes Cancel as No.
  void QueueAnswer(bool yes) { answers_.push_back(yes ? YesNoCancel::kYes : YesNoCancel::kNo); }
  void QueueAnswer(YesNoCancel answer) { answers_.push_back(answer); }
  /// Answers (indices into the answers) for the next questions asked with Ask, in order.
  void QueueChoice(std::size_t answer) { choices_.push_back(answer); }
  /// Paths for the next file dialogs, in order; nothing means Cancel.
  void QueueOpenFileName(std::optional<std::string> path) { openNames_.push_back(std::move(path)); }
  void QueueSaveFileName(std::optional<std::string> path) { saveNames_.push_back(std::move(path)); }

  // ---- Inspection ---------------------------------------------------------
  /// Entries of a list, in index order (empty for an unknown list).
  std::vector<std::string> Entries(ControlId list) const;
  /// How many times the control's text was set since the last reset.
  int TextWrites(ControlId id) const;
  /// Controls whose text was set since the last reset, with their counts.
  const std::map<ControlId, int>& TextWriteCounts() const { return textWrites_; }
  void ResetTextWrites() { textWrites_.clear(); }

  const std::vector<Shown>& Messages() const { return messages_; }
  const std::vector<Shown>& Questions() const { return questions_; }
  /// The questions asked with Ask, in order.
  const std::vector<Question>& Asked() const { return asked_; }
  const std::vector<FileDialogRequest>& OpenRequests() const { return openRequests_; }
  const std::vector<FileDialogRequest>& SaveRequests() const { return saveRequests_; }
  void ClearMessages() { messages_.clear(); }

  /// The last view the engine handed over; an empty one before the first.
  const PanelView& View() const { return view_; }
  /// Every link log line handed over, in order.
  const std::vector<std::string>& LinkLogLines() const { return linkLogLines_; }

 private:
  struct List {
    std::vector<std::string> entries;
    int selected = -1;
    bool droppedDown = false;
  };

  std::map<ControlId, std::string> texts_;
  std::map<ControlId, int> textWrites_;
  std::map<ControlId, List> lists_;
  std::map<ControlId, bool> checks_;
  std::set<int> visible_;

  std::deque<YesNoCancel> answers_;
  std::deque<std::size_t> choices_;
  std::deque<std::optional<std::string>> openNames_;
  std::deque<std::optional<std::string>> saveNames_;

  std::vector<Shown> messages_;
  std::vector<Shown> questions_;
  std::vector<Question> asked_;
  std::vector<FileDialogRequest> openRequests_;
  std::vector<FileDialogRequest> saveRequests_;

  PanelView view_;
  std::vector<std::string> linkLogLines_;
};

}  // namespace motavik
