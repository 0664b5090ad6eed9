// One step back from the last bulk change of the register image: a settings
// file loaded, the defaults loaded, the whole image written to the chip, or
// automatic tuning. Before such a change the panel keeps the words it may
// restore: only words the chip held (read or taken) or the user set, never a
// word from nowhere. Undo puts them back into the image as the user's edit,
// so the normal changed-register pass sends what differs. The run bit is
// never restored: an undo must not start (or stop) the motor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_sequences.h"
#include "model/field_catalogue.h"
#include "panel/panel_values.h"

namespace motavik {

enum class BulkChange { kLoad, kLoadDefault, kUpdateGuiToIc, kTuning };

/// "Load", "Load Default", "Update GUI >> IC", "Automatic Tuning".
std::string_view BulkChangeName(BulkChange change);

/// A field whose code differs between two images.
struct FieldChange {
  const Field* field;
  std::uint32_t before;
  std::uint32_t after;
};

/// The fields of the catalogue whose codes differ from `before` to `after`,
/// in catalogue order.
std::vector<FieldChange> ChangedFields(const Config& before, const Config& after);

/// "Gain (SG): 11 → 13", with the entries of the field's list where it has
/// them, its codes otherwise.
std::string FieldChangeText(const FieldChange& change);

/// The changes one per line; past `maxLines`, "... and N more".
std::string FieldChangesText(const std::vector<FieldChange>& changes, std::size_t maxLines);

class BulkUndo {
 public:
  /// Keeps what the image may go back to before `change`: the image words
  /// the chip held or the user gave, or for Update GUI >> IC the words the
  /// chip held before it was overwritten; and the pole pairs and sense
  /// resistor.
  void Keep(BulkChange change, const BoardState& s, const PanelValues& v);

  /// The change an undo would take back; nothing when there is none.
  std::optional<BulkChange> pending() const { return change_; }

  struct Restored {
    BulkChange change;
    std::vector<FieldChange> fields;  // what the undo changed in the image
  };
  /// Puts the kept words back into the image (the run bit as it is), marked
  /// as the user's, and forgets them. Nothing when there was nothing kept.
  std::optional<Restored> Restore(BoardState& s, PanelValues& v);

 private:
  std::optional<BulkChange> change_;
  std::array<std::optional<std::int32_t>, kRegisterCount> words_{};
  PanelValues values_;
};

}  // namespace motavik
