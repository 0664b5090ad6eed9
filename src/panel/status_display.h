// What the panel shows of the board and the link. The register labels, the
// status and diagnostic flags, the motor state, the readback texts, the
// current limit and the sense resistor are redrawn only when their inputs
// changed since the last refresh; the flags' colours are decided whenever a
// coloured text is drawn. As the link's observer it also writes the link
// fields of the main window (SPI status, transfer indicator) and the frame
// echoes of the register display.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "panel/control_surface.h"
#include "panel/link_texts.h"
#include "panel/panel_values.h"

namespace motavik {

/// The sense resistor as the panel shows it, in milliohm: at least three
/// digits ("010"), of its low 16 bits.
std::string ShuntText(std::int32_t rShunt);

class StatusDisplay : public LinkTexts {
 public:
  StatusDisplay(ControlSurface& surface, const BoardLink& link, const BoardState& state,
                const PanelValues& values);

  /// Redraws the displays whose inputs changed since the last refresh (all of
  /// them the first time).
  void RefreshDisplays();
  /// Shows the sense resistor in its edit box and beside it.
  void ShowShunt();

  /// Text colour of a coloured control at this moment; nothing for controls
  /// that keep the default colours.
  std::optional<Rgb> ControlColour(ControlId id) const;
  /// Whether a flag (or the current-limiting text) is reported now: drawn
  /// emphasised, so it stands out without its colour.
  bool Reported(ControlId id) const;

  /// The verdict the last link check showed; nothing before the first.
  std::optional<LinkVerdict> lastVerdict() const { return lastVerdict_; }

 private:
  // LinkTexts
  void SetComIndicator(std::string_view text) override;
  void SetTxEcho(std::string_view text) override;
  void SetRxEcho(std::string_view text) override;
  void SetLinkState(std::string_view text) override;
  void LinkChecked(LinkVerdict verdict) override;

  void ShowRegisterLabels();
  void ShowFlagsAndMotorState();
  void ShowReadbacks();
  void CopyShadows();
  bool BoardAccepted() const { return link_.IsPortHandleOpen(); }

  ControlSurface& surface_;
  const BoardLink& link_;
  const BoardState& state_;
  const PanelValues& values_;

  /// What is known about the board, as of the last refresh.
  struct KnownState {
    bool accepted = false;
    std::uint32_t boardWordsRead = 0;
    std::uint32_t chipKnown = 0;
    bool operator==(const KnownState&) const = default;
  };
  // The inputs as of the last refresh.
  Config configShadow_{};
  std::array<std::int32_t, kBoardWordsCompared> boardWordsShadow_{};
  std::int32_t rShuntShadow_ = 0;
  KnownState knownShadow_;
  std::optional<LinkVerdict> lastVerdict_;
  bool shadowsValid_ = false;  // the first refresh treats everything as changed
};

}  // namespace motavik
