// The one interface through which the panel engine reaches every control,
// keyed by (window, control id). The Qt windows implement it with widgets;
// tests use an in-memory surface. The engine never knows which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/control_id.h"

namespace motavik {

struct PanelView;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// Text colours that read at 4.5:1 contrast or better on the window's light
// grey (and white reads as well on the red, for reported flags drawn
// inverted). The earlier, lighter shades (238,17,17; 18,152,38; 170,170,170)
// reached only 3.9, 3.3 and 2.0 to 1.
namespace colour {
inline constexpr Rgb kRed{192, 0, 0};
inline constexpr Rgb kGreen{0, 115, 30};
inline constexpr Rgb kGrey{100, 100, 100};
inline constexpr Rgb kBlack{0, 0, 0};
}  // namespace colour

/// What a file dialog is opened with.
struct FileDialogRequest {
  int ownerDialog = kMainWindow;
  std::string startFolder;       // "" lets the dialog choose
  std::string filter;            // "RST Files(*.rst)|*.rst|All Files(*.*)|*.*||"
  std::string defaultExtension;  // added when the chosen name has none
  std::string initialName;
  bool confirmOverwrite = false;
};

/// A question whose answers are buttons with texts of the caller's choosing.
struct Question {
  int ownerDialog = kMainWindow;
  std::string caption;
  std::string text;
  std::vector<std::string> answers;  // the buttons' texts, in order
  std::size_t defaultAnswer = 0;     // what Enter picks
  std::size_t cancelAnswer = 0;      // what Escape or closing the question picks
};

/// The answer to a question offering Yes, No and Cancel.
enum class YesNoCancel { kYes, kNo, kCancel };

class ControlSurface {
 public:
  virtual ~ControlSurface() = default;

  // Static texts, edit boxes and button captions.
  virtual void SetText(ControlId id, std::string_view text) = 0;
  virtual std::string Text(ControlId id) const = 0;

  // Drop-down lists. SelectIndex with an index outside the list leaves the
  // list with nothing selected (-1); a selection made here raises no event.
  virtual void AppendEntry(ControlId list, std::string_view text) = 0;
  virtual int SelectedIndex(ControlId list) const = 0;
  virtual void SelectIndex(ControlId list, int index) = 0;
  virtual bool IsDroppedDown(ControlId list) const = 0;

  // Check boxes.
  virtual bool IsChecked(ControlId box) const = 0;
  virtual void SetChecked(ControlId box, bool checked) = 0;

  // Windows (dialog numbers).
  virtual void ShowWindow(int dialog) = 0;
  virtual void HideWindow(int dialog) = 0;
  virtual bool IsWindowVisible(int dialog) const = 0;

  // Questions and messages (modal).
  virtual bool AskYesNo(int ownerDialog, std::string_view text, std::string_view caption) = 0;
  /// Yes, No and Cancel; Cancel is the default (Enter) and what Escape or
  /// closing the question gives.
  virtual YesNoCancel AskYesNoCancel(int ownerDialog, std::string_view text, std::string_view caption) = 0;
  /// The index of the chosen answer in `question.answers`.
  virtual std::size_t Ask(const Question& question) = 0;
  virtual void ShowMessage(int ownerDialog, std::string_view text, std::string_view caption) = 0;
  /// The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> AskOpenFileName(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> AskSaveFileName(const FileDialogRequest& request) = 0;

  /// What the windows show beyond the controls' texts (panel_view.h): the
  /// readbacks' tool tips and staleness, the link's tool tip, the title, the
  /// Undo label, the link log's new lines. Handed over after every entry
  /// point of the engine; drawn as it is.
  virtual void Present(const PanelView& view) = 0;
};

}  // namespace motavik
