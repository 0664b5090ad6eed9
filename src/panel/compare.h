// The panel's configuration compared with a settings file or with the chip's
// defaults, field by field, by the comparison `q7215ctl diff` makes
// (DiffConfigs): a table of what differs, each value as its list's entry
// text, and the two ways to take the other side: one row ("Take") or every
// row ("Load all"). A row taken is an edit like any other: one step of the
// history, its word sent as BoardState::WordToSend gives it, the run bit
// never taken (the other side's run bit is the chip's for the comparison,
// as a load keeps it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/register_model.h"
#include "panel/action_context.h"

namespace motavik {

/// One difference as the comparison window shows it.
struct CompareRow {
  std::string field;    // "Dead Time (DT)"; "Bits no field names" for bits outside every field
  std::string reg;      // "Reg2"
  std::string panel;    // the panel's value: "1600 ns", "0x180"
  std::string other;    // the other side's value
  friend bool operator==(const CompareRow&, const CompareRow&) = default;
};

struct ComparisonView {
  std::string otherName;  // "File settings.rst", "Defaults"
  std::vector<CompareRow> rows;  // in catalogue order, then the registers' other bits
  friend bool operator==(const ComparisonView&, const ComparisonView&) = default;
};

/// The rows of what differs between the panel's image and `other`, the run
/// bit left out.
ComparisonView CompareImages(std::string otherName, const Config& image, const Config& other);

/// The comparison the panel has open, and the edits that take from it.
class CompareActions {
 public:
  explicit CompareActions(ActionContext& context) : c_(context) {}

  /// Asks for a settings file and compares the panel with it (as a load
  /// would apply it: values the file does not hold keep the panel's).
  void CompareWithFile();
  void CompareWithDefaults();
  /// The comparison shown; nothing while none is open.
  std::optional<ComparisonView> View() const;
  /// Takes row `row` of the view into the image as an edit.
  void Take(std::size_t row);
  /// Takes every row.
  void TakeAll();
  void Close() { other_.reset(); }

 private:
  /// Sets the bits of the rows `rows` (all when empty) from the other side,
  /// records the step `name`, shows and sends the image.
  void TakeBits(const std::vector<std::size_t>& rows, std::string name);

  struct Other {
    std::string name;
    Config config;
  };
  ActionContext& c_;
  std::optional<Other> other_;
};

}  // namespace motavik
