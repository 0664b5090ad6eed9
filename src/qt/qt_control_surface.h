// The control surface of the Qt windows: every control of every window is
// registered here under its (window, control id) and the panel engine reaches
// it through the ControlSurface interface. Questions and file dialogs can be
// scripted, so tests drive them without a person at the keyboard.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "panel/control_surface.h"

class QLabel;

namespace motavik::qt {

/// Converts a filter of the form "Name(*.a)|*.a|All Files(*.*)|*.*||" into
/// the name filters of a Qt file dialog ("Name (*.a)", "All Files (*)").
/// "*.*" stands for every file, as it does on the system the filter comes
/// from; several patterns separated by ';' are kept.
QStringList ToQtNameFilters(std::string_view filter);

enum class FileDialogKind { kOpen, kSave };

/// Where a file dialog opens when no folder was remembered for it: the
/// user's documents folder, else the home folder (never the program's).
QString FirstFileFolder();

class QtControlSurface final : public ControlSurface {
 public:
  using QuestionScript =
      std::function<bool(int ownerDialog, std::string_view text, std::string_view caption)>;
  using ChoiceScript = std::function<std::size_t(const Question&)>;
  using MessageScript =
      std::function<void(int ownerDialog, std::string_view text, std::string_view caption)>;
  using FileScript =
      std::function<std::optional<std::string>(FileDialogKind, const FileDialogRequest&)>;

  void registerWindow(int dialog, QWidget* window);
  void registerControl(ControlId id, QWidget* widget);

  QWidget* window(int dialog) const;
  QWidget* control(ControlId id) const;
  template <class W>
  W* controlAs(ControlId id) const {
    return qobject_cast<W*>(control(id));
  }
  const std::map<ControlId, QWidget*>& controls() const { return controls_; }
  /// The text beside a readback's count on the main window that shows its
  /// value in its unit, under the id of the count's control. No control of
  /// the engine: the main window draws it from the engine's view.
  void registerReadbackValue(ControlId count, QLabel* value) { readbackValues_[count] = value; }
  QLabel* readbackValue(ControlId count) const {
    const auto it = readbackValues_.find(count);
    return it == readbackValues_.end() ? nullptr : it->second;
  }

  /// Controls the engine asked for that no window has; empty when every
  /// control it uses exists.
  const std::set<ControlId>& unknownControls() const { return unknown_; }

  // When set, these answer instead of a modal dialog.
  void setQuestionScript(QuestionScript script) { questionScript_ = std::move(script); }
  void setChoiceScript(ChoiceScript script) { choiceScript_ = std::move(script); }
  void setMessageScript(MessageScript script) { messageScript_ = std::move(script); }
  void setFileScript(FileScript script) { fileScript_ = std::move(script); }

  /// Who draws the engine's views (the main window); without one they are
  /// dropped.
  using PresentListener = std::function<void(const PanelView&)>;
  void setPresentListener(PresentListener listener) { presentListener_ = std::move(listener); }

  // ControlSurface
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
  /// A question script answers Yes or No; a box has Cancel as its default
  /// and Escape button.
  YesNoCancel AskYesNoCancel(int ownerDialog, std::string_view text, std::string_view caption) override;
  /// A question box with one button per answer; its default and Escape
  /// buttons are the question's default and cancel answers.
  std::size_t Ask(const Question& question) override;
  void ShowMessage(int ownerDialog, std::string_view text, std::string_view caption) override;
  std::optional<std::string> AskOpenFileName(const FileDialogRequest& request) override;
  std::optional<std::string> AskSaveFileName(const FileDialogRequest& request) override;
  void Present(const PanelView& view) override;

 private:
  template <class W>
  W* find(ControlId id) const;
  std::optional<std::string> askFileName(FileDialogKind kind, const FileDialogRequest& request);

  std::map<int, QWidget*> windows_;
  std::map<ControlId, QLabel*> readbackValues_;
  std::map<ControlId, QWidget*> controls_;
  /// The same controls by a key of their window and number: a tick looks up
  /// hundreds of them.
  QHash<quint64, QWidget*> byKey_;
  mutable std::set<ControlId> unknown_;
  QuestionScript questionScript_;
  ChoiceScript choiceScript_;
  MessageScript messageScript_;
  FileScript fileScript_;
  PresentListener presentListener_;
};

}  // namespace motavik::qt
