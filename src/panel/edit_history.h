// Every edit of the register image as a step that can be undone and redone:
// a choice on a page, the typed demand, the sense resistor and the pole
// pairs, and each bulk change (a settings file or preset loaded, the
// defaults, the whole image written, automatic tuning, what a comparison
// took). A step keeps, for both of its sides, the words the panel had from
// the chip or the user (never a word from nowhere) and the bits it changed;
// undo puts the bits of the side before back into the image as the user's
// edit, redo those of the side after, so the normal changed-register pass
// sends what differs, each word as BoardState::WordToSend gives it. The run
// bit is no part of any step: an undo or redo never starts or stops the
// motor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "board/board_sequences.h"
#include "panel/field_changes.h"
#include "panel/panel_values.h"

namespace motavik {

/// The names of the bulk changes, as the Edit menu names their steps.
namespace step_name {
inline constexpr std::string_view kLoad = "Load";
inline constexpr std::string_view kLoadDefault = "Load Default";
inline constexpr std::string_view kUpdateGuiToIc = "Update GUI >> IC";
inline constexpr std::string_view kTuning = "Automatic Tuning";
inline constexpr std::string_view kLoadAll = "Load all";
}  // namespace step_name

/// One side of a step: the image's words with the bits of each the panel
/// had from the chip or the user, and the panel's own values.
struct ImageSide {
  Config words{};
  /// Per register, the bits of `words` read from the chip or given by the
  /// user; only those are ever put back.
  std::array<std::uint32_t, kRegisterCount> known{};
  std::int32_t npp = kDefaultPolePairs;
  std::int32_t rShunt = kDefaultRShunt;

  /// The image as it is: the chip's words where it is known to hold them,
  /// the user's bits elsewhere.
  static ImageSide OfImage(const BoardState& s, const PanelValues& v);
  /// The chip's words as the panel last read or sent them (what a full write
  /// overwrites), with the panel's values.
  static ImageSide OfChip(const BoardState& s, const PanelValues& v);
};

struct EditStep {
  std::string name;  // "Dead Time 1600 ns → 1000 ns", "Load Default"
  ImageSide before;
  ImageSide after;
  /// Per register, the data bits the step changed (never the run bit).
  std::array<std::uint32_t, kRegisterCount> bits{};
  bool valuesChanged = false;  // the pole pairs or the sense resistor
};

class EditHistory {
 public:
  /// Steps kept back; the oldest are forgotten past it.
  static constexpr std::size_t kDepth = 200;

  /// Records the step from `before` to `after`, named `name` (a bulk change:
  /// a step even when it changed nothing, so that the Edit menu names what
  /// was just done). Forgets the steps undone.
  void Record(std::string name, const ImageSide& before, const ImageSide& after);
  /// Records an edit of the pages (or a value) from `before` to the image
  /// now, named after the field it changed ("Dead Time 1600 ns → 1000 ns"),
  /// the value, or the number of fields; nothing when the pass changed no
  /// field but the run bit and no value.
  void RecordEdit(const ImageSide& before, const BoardState& s, const PanelValues& v);

  /// The name of the step an undo or a redo would take; nothing when none.
  std::optional<std::string> UndoName() const;
  std::optional<std::string> RedoName() const;
  std::size_t undoCount() const { return undo_.size(); }

  struct Applied {
    std::string name;
    std::vector<FieldChange> fields;  // what the undo or redo changed in the image
  };
  /// Puts the side before the last step back into the image, marked as the
  /// user's (the run bit as it is); nothing when there is no step.
  std::optional<Applied> Undo(BoardState& s, PanelValues& v);
  /// Puts the side after the last step undone back.
  std::optional<Applied> Redo(BoardState& s, PanelValues& v);

 private:
  std::deque<EditStep> undo_;  // oldest first
  std::vector<EditStep> redo_;  // the last undone last
};

/// Puts the `bits` of `side` that it knows into the image as the user's
/// edit, and its values when `values`; the run bit stays the chip's.
/// Returns what changed in the image.
std::vector<FieldChange> PutBack(const ImageSide& side, const std::array<std::uint32_t, kRegisterCount>& bits,
                                 bool values, BoardState& s, PanelValues& v);

}  // namespace motavik
