// The register image of the Q7215 and the board's address map.
//
// A register word occupies one signed 32-bit slot. Reg0..Reg29 carry nine data
// bits (1..9), Reg30 ten (1..10). Bits outside the data bits are carried
// unchanged by every field update, except bits 16..31, which a field update
// clears. Whole words (board reads, settings files, defaults) are stored as they
// come.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace motavik {

inline constexpr int kRegisterCount = 31;  // Reg0 .. Reg30
inline constexpr int kConfigSlots = 32;    // slot 31 is a spare: compared, never sent
inline constexpr int kBoardWordSlots = 20;
inline constexpr int kBoardWordsCompared = 11;  // slots 0..10

using Config = std::array<std::int32_t, kConfigSlots>;
using BoardWords = std::array<std::int32_t, kBoardWordSlots>;

/// Default register words, Reg0..Reg30.
inline constexpr std::array<std::int32_t, kRegisterCount> RegisterDefaults = {
    0x04C, 0x000, 0x040, 0x000, 0x000, 0x000, 0x0FE, 0x03E, 0x07E, 0x000, 0x000,
    0x0EE, 0x000, 0x008, 0x002, 0x04A, 0x038, 0x04E, 0x0EE, 0x0EE, 0x08E, 0x0AA,
    0x100, 0x0EE, 0x000, 0x280, 0x000, 0x000, 0x000, 0x000, 0x000};

/// The default register image: Reg0..Reg30 at their defaults, the spare
/// slot 31 at 0. Every default image (the panel's Load Default, a file
/// compared with the defaults, the command line's and the module's) is this.
inline constexpr Config kDefaultConfig = [] {
  Config c{};
  for (int n = 0; n < kRegisterCount; ++n) c[static_cast<std::size_t>(n)] = RegisterDefaults[static_cast<std::size_t>(n)];
  return c;
}();

/// Display labels of the registers, as the register display shows them.
inline constexpr std::array<std::string_view, kRegisterCount> RegisterLabels = {
    "Reg0: PWM",           "Reg1: PWM",             "Reg2: Bridge",
    "Reg3: Gate Drive",    "Reg4: Gate Drive",      "Reg5: Gate Drive",
    "Reg6: Current Limit", "Reg7: VDS Monitor",     "Reg8: VDS Monitor",
    "Reg9: Watchdog",      "Reg10: Watchdog",       "Reg11: Commutation",
    "Reg12: Commutation",  "Reg13: BEMF",           "Reg14: BEMF",
    "Reg15: Start-up",     "Reg16: Start-up",       "Reg17: Start-up",
    "Reg18: Start-up",     "Reg19: Start-up",       "Reg20: Start-up",
    "Reg21: Sleed loop",   "Reg22: Speed Loop",     "Reg23: Speed Loop",
    "Reg24: NVM Write",    "Reg25: System",         "Reg26: Phase Advance",
    "Reg27: Motor Function", "Reg28: Mask",         "Reg29: Readback Select",
    "Reg30: Write Only"};

/// Data bits of a register word: 0x3FE for Reg0..Reg29, 0x7FE for Reg30.
constexpr std::int32_t DataMask(int reg) { return reg == 30 ? 0x7FE : 0x3FE; }

/// The field update, the one way a single field is written:
/// new = (old AND (0xFFFF XOR mask)) OR ((value << shift) AND mask).
/// Bits 16..31 come out 0; a value wider than the field is cut to it.
constexpr std::int32_t FieldUpdate(std::int32_t word, unsigned shift, std::uint32_t mask,
                                   std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
  const std::uint32_t w = static_cast<std::uint32_t>(word);
  return static_cast<std::int32_t>((w & (0xFFFFu ^ mask)) | ((v << shift) & mask));
}

/// Field read: (word AND mask) >> shift.
constexpr std::uint32_t FieldRead(std::int32_t word, unsigned shift, std::uint32_t mask) {
  return (static_cast<std::uint32_t>(word) & mask) >> shift;
}

/// Sets Config to kDefaultConfig (slots 0..30 the defaults, slot 31 0) and Npp to 4.
/// Nothing else changes (not RShunt, not the shadows, not the pages).
void LoadDefaults(Config& config, std::int32_t& npp);

inline constexpr std::int32_t kDefaultPolePairs = 4;
inline constexpr std::int32_t kDefaultRShunt = 10;  // milliohm

// ---- Board address map ----------------------------------------------------
namespace address {
inline constexpr unsigned kFirstReadback = 32;  // 32..40 -> BoardWords 0..8
inline constexpr unsigned kStatus40 = 40;       // BoardWords 8
inline constexpr unsigned kStatus41 = 41;       // BoardWords 9
inline constexpr unsigned kCommandRegister = 42;
inline constexpr unsigned kStatus43 = 43;  // BoardWords 10
inline constexpr unsigned kBoardId = 255;
}  // namespace address

/// BoardWords slots.
namespace slot {
inline constexpr int kDiagnostic = 0;  // address 32
inline constexpr int kSpeed = 1;       // address 33
inline constexpr int kDemand = 5;      // address 37
inline constexpr int kStatus40 = 8;
inline constexpr int kStatus41 = 9;
inline constexpr int kStatus43 = 10;
inline constexpr int kLatched41 = 14;
inline constexpr int kLatched43 = 15;
}  // namespace slot

/// Codes written to the command register (address 42).
enum class CommandCode : std::uint32_t {
  kFullRead = 1,
  kFullWrite = 2,
  kAcquisitionBlock = 3,
  kClearStatus = 5,
  kStatusPoll = 6,
  kNvmProgram = 7,
  kNvmReadBack = 8,
  kTest = 15,
};

/// The identification word the board returns at address 255.
inline constexpr std::uint32_t BoardId = 0x64C1;

/// Status bit 14 of address 43: the chip reported a reset (POR).
inline constexpr std::int32_t kResetReportBit = 1 << 14;

/// The registers of `registers` (bit n for Reg n) named in a sentence:
/// "Reg7", "Reg3 and Reg7", "Reg0, Reg11 and Reg21"; empty for none.
std::string RegisterList(std::uint32_t registers);

}  // namespace motavik
