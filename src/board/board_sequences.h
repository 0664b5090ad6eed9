// The fixed board sequences over a BoardLink: the changed-register write, the
// status poll, the board steps of Clear, the full read and full write, the
// acquisition block read, Single Capture, the non-volatile memory step, the
// test command and Read ID. Display steps (RegistersToPages, RefreshDisplays)
// are not part of these functions; the panel engine runs them after.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "board/board_link.h"
#include "model/register_model.h"

namespace motavik {

/// Where the word of an image register came from.
enum class WordOrigin {
  kNowhere,  // a read that failed or came back short, or no read yet
  kChip,     // a complete read of the chip (a read-back showed it took the word sent)
  kUser,     // the user set some of its bits (a page, a mask box, Load, ...)
  kSent,     // sent, and not read back yet: whether the chip took it is not known
};

/// How a complete read of a register treats the bits the user set that the
/// chip has not taken yet.
enum class UserEdits {
  kKeep,      // reads the panel makes by itself (start-up, a board found again,
              // a reset report): the user's bits stay on top of the chip's word
  kDiscard,   // reads the user asked for: the image becomes the chip's word
};

/// The engine's data the sequences read and write.
struct BoardState {
  Config config{};
  /// Each register word as the chip is known to hold it: the word read last
  /// or sent last. Meaningful only for registers in `chipKnown`.
  Config configWritten{};
  /// Bit n set while configWritten[n] is the chip's word: only a complete,
  /// checked read makes it so (a read-back after a write among them). A
  /// failed or short read clears it, and so does a send.
  std::uint32_t chipKnown = 0;
  /// Bit n set while configWritten[n] is the word last sent to Reg n and no
  /// read has told yet whether the chip took it. Every sequence that sends
  /// ends with the read-back (ReadBackWritten) that settles it.
  std::uint32_t sentUnchecked = 0;
  /// Per register, the bits of the image the user set that the chip may not
  /// hold yet; all ones when the user gave the whole word (Load, defaults).
  std::array<std::uint32_t, kConfigSlots> userBits{};
  BoardWords boardWords{};
  /// Bit k set while BoardWords slot k was stored from a complete read.
  std::uint32_t boardWordsRead = 0;
  std::int32_t statusLatched = 0;

  bool ChipKnown(int n) const { return (chipKnown >> n) & 1u; }
  bool SentUnchecked(int n) const { return (sentUnchecked >> n) & 1u; }
  bool BoardWordRead(int k) const { return (boardWordsRead >> k) & 1u; }
  WordOrigin Origin(int n) const;
  /// The one rule for every word that goes to the chip: the word the chip
  /// holds with only the bits the user set replaced by the image's (for a
  /// word sent and not read back yet, the word sent: its other bits are the
  /// chip's as far as anyone knows); the image's word when the user gave it
  /// whole; nothing when the word came from nowhere (the chip's word unknown
  /// and the user gave only part).
  std::optional<std::uint32_t> WordToSend(int n) const;
  /// Whether register n may be sent (WordToSend has a word).
  bool Sendable(int n) const { return WordToSend(n).has_value(); }
  /// Whether register n has to be sent: the chip is not known to hold the
  /// word WordToSend gives.
  bool NeedsSend(int n) const;
  /// Notes that `word` went out for register n (its frame reached the
  /// port): the image shows it and no user bit is pending there, but the
  /// chip is not known to hold it until a read-back says so (sentUnchecked).
  void TakeSent(int n, std::uint32_t word);
  /// Notes the user's change of the image from `before` to `config`: the
  /// fields whose codes differ, and any other bit that differs.
  void MarkUserChange(const Config& before);
  /// Notes that the user gave the whole words of `registers` (bit n: Reg n),
  /// but for the bits of `keepMask` in register `keepReg` (-1: none), which
  /// stay as they were.
  void MarkUserWords(std::uint32_t registers = kAllRegisters, int keepReg = -1, std::uint32_t keepMask = 0);
  /// Stores the outcome of a read of register n into the image. A read that
  /// failed, came back short or damaged is no data: the image keeps its word,
  /// and the chip's word of register n is unknown from then on.
  void TakeRegisterRead(int n, const RegisterRead& read, UserEdits edits);
  /// Stores the outcome of a read into BoardWords slot k; a read that failed
  /// stores 0 there (it reports nothing) and marks the slot unread.
  void TakeBoardWordRead(int k, const RegisterRead& read);

  /// Bit n set for each of Reg0..Reg30.
  static constexpr std::uint32_t kAllRegisters = (1u << kRegisterCount) - 1u;
};

/// What changes the image as a whole, for the run-bit rule.
enum class BulkSource {
  kLoad,          // a settings file (Load, a recent file, q7215ctl load)
  kUndo,          // the undo of a bulk change
  kReconnection,  // a board found again, read before anything is sent
  kLoadDefault,   // the register defaults
};

/// The run-bit rule: whether a bulk change keeps the run bit the chip holds.
/// Load, Undo and a reconnection never start or stop the motor; Load Default
/// sets the run bit as the defaults have it.
bool ChipKeepsRunBit(BulkSource source);

/// Reg27 after a bulk change that gives the word `given`: every bit of it,
/// but the run bit stays as `chip` has it when the rule says the chip keeps
/// it (bits 16..31 and every other bit of `given` are kept as given).
std::int32_t Reg27AfterChange(BulkSource source, std::int32_t given, std::int32_t chip);

/// The Reg27 word whose run bit the chip holds as far as the panel knows:
/// the chip's word when known, else the image's.
std::int32_t ChipReg27(const BoardState& s);

/// Applies the run-bit rule to the image after a bulk change: Reg27 keeps
/// the run bit of `chipReg27` (ChipReg27 taken before the change) and no
/// pending user run bit stays, so a Reg27 whose chip word is unknown is not
/// sent until it is read. True when a run bit the user had set and not yet
/// sent was dropped.
bool KeepChipRunBit(BulkSource source, BoardState& s, std::int32_t chipReg27);
/// The same with the chip's Reg27 as the panel knows it now.
bool KeepChipRunBit(BulkSource source, BoardState& s);

/// What a write came to, register by register (bit n for Reg n).
struct WriteCheck {
  /// Registers whose frame reached the port.
  std::uint32_t sent = 0;
  /// Read back whole and holding the word sent: the chip's from now on.
  std::uint32_t taken = 0;
  /// Read back whole holding another word: the chip did not take the word
  /// sent. The image now shows the chip's word, and nothing is pending there.
  std::uint32_t notTaken = 0;
  /// The read-back did not come back whole and intact (Reg30: the demand
  /// readback did not report it): the chip's word is unknown, and is read
  /// again before the register is sent.
  std::uint32_t unconfirmed = 0;
  /// The word each register checked was sent with (slot n for Reg n).
  Config wordsSent{};

  /// Every register sent is held by the chip.
  bool ok() const { return notTaken == 0 && unconfirmed == 0; }
  /// The registers sent that the chip is not known to hold.
  std::uint32_t notHeld() const { return notTaken | unconfirmed; }
};

/// The one rule for what a write did: a register counts as written only
/// once a complete, checked read shows the chip holding the word sent.
/// Reads back, lowest first and without pauses, each register of
/// `registers` that was sent and not read back yet (sentUnchecked); Reg30,
/// which is write-only, through the demand readback at address 37 (kept in
/// its board word too), as the full read takes it. Compares the data bits
/// with the word sent and stores each read: a word the chip did not take is
/// shown as the chip's, a read-back that failed leaves the word unknown.
WriteCheck ReadBackWritten(BoardLink& link, BoardState& s, std::uint32_t registers);

/// Sends, in ascending order 0..30, every register the chip is not known to
/// hold (WriteLive, then 1 ms), as long as its word is sendable. Slot 31 is
/// never sent. With no board accepted nothing is sent and nothing paused. A
/// register whose send failed stays pending and goes out with a later pass.
/// Returns the registers sent, bit n for Reg n: none of them is the chip's
/// until ReadBackWritten.
std::uint32_t SendChangedRegisters(BoardLink& link, BoardState& s);

/// The changed-register write: SendChangedRegisters, then the read-back of
/// every register sent (ReadBackWritten), once, after the last.
WriteCheck WriteChangedRegisters(BoardLink& link, BoardState& s);

/// Whether every register Reg0..Reg30 may be sent (the full writes need it).
bool AllSendable(const BoardState& s);

/// Reads again, one by one, the registers whose word came from nowhere and
/// that the user did not give whole, and any sent and not read back (Reg30
/// through the demand readback of address 37), at most `maxReads` of them,
/// lowest first; the user's bits stay on top. Returns the number of
/// registers that became known.
int FillUnknownRegisters(BoardLink& link, BoardState& s, int maxReads);

/// Command 6, 1 ms, then reads 40 -> slot 8, 43 -> slot 10, 41 -> slot 9.
void PollStatus(BoardLink& link, BoardState& s);

/// Clear: steps 1 to 5 (latched copies dropped unless a latch is in progress,
/// command 5 twice with its reads, reads of 32 and 40, StatusLatched = 0).
void ClearStatusBoardSteps(BoardLink& link, BoardState& s);

/// Full read: command 1, 100 ms, reads 0..30, 32..40, 41, 43; slot 30 taken
/// from the readback of address 37. True when every read was complete.
bool FullReadBoardSteps(BoardLink& link, BoardState& s, UserEdits edits = UserEdits::kDiscard);

/// A part of the chip to read: bit n of `registers` for Reg n (Reg30
/// through the demand readback of address 37), bit k of `boardWords` for
/// BoardWords slot k of the full read (0..8: addresses 32..40; 9: 41; 10: 43).
struct ChipPart {
  std::uint32_t registers = 0;
  std::uint32_t boardWords = 0;
};

/// The read of a part of the chip: command 1, 100 ms, then only the reads of
/// `part`, in the full read's order (registers lowest first, then the board
/// words); Reg30 taken from the readback of address 37. True when every read
/// was complete.
bool PartReadBoardSteps(BoardLink& link, BoardState& s, ChipPart part, UserEdits edits = UserEdits::kDiscard);

/// What the full write did.
struct FullWrite {
  /// Every word was sendable, and the write ran (with no board accepted the
  /// sends fail at once: see `check.sent`).
  bool ran = false;
  /// Both status reads after command 2 came back whole.
  bool answered = false;
  /// The read-back of every register sent (Reg0..Reg29, then Reg30 from the
  /// demand readback), after command 2 and the status reads.
  WriteCheck check;
};

/// Full write: writes 0..30 (1 ms each), command 2, 50 ms, reads 41 and 43,
/// then reads back what was written (ReadBackWritten). Sends nothing when a
/// register's word is not sendable (`ran` false).
FullWrite UpdateGuiToIc(BoardLink& link, BoardState& s);

/// Command 3, 13 ms, the block read; the eleven words into slots 0..10 only
/// when the reply came whole and passed its check (otherwise they read 0,
/// unread). Returns how the block reply ended.
TransferResult ReadAcquisitionBlock(BoardLink& link, BoardState& s);

/// Single Capture board steps: command 1, 100 ms, reads 0..29, 32..40, 41, 43
/// with 1 ms after each read but the last; slot 30 from the readback of
/// address 37.
bool SingleCaptureBoardSteps(BoardLink& link, BoardState& s);

/// What the read-back step of the non-volatile write read: the memory's
/// words of Reg0..Reg29, bit n of `read` set for each that came back whole
/// and intact.
struct NvmReadBack {
  Config memory{};
  std::uint32_t read = 0;
};

/// One non-volatile step. Direction 1: DSR and SAV by field update (the
/// user's bits), writes 0..30 (1 ms each), command 7, 10 ms. Direction 0:
/// command 8, 10 ms, reads 0..29 (1 ms each) into `memory` (when given),
/// sav = SAV read back (0 when Reg24 did not come back). Other directions:
/// nothing. A program step sends nothing when a register's word is not
/// sendable. The reads after command 8 return the memory's contents, not
/// the live registers: they never enter the image, and a register whose
/// memory word (SAV aside) is not the word last written may hold either, so
/// the chip's word there is unknown from then on.
void NvmStep(BoardLink& link, BoardState& s, int direction, int dsr, int& sav, NvmReadBack* memory = nullptr);

/// The hidden TEST button: command 15.
void SendTestCommand(BoardLink& link);

/// The hidden Read ID button: the word at address 255, with how the read
/// went; a read that failed is no identification.
RegisterRead ReadBoardId(BoardLink& link);

}  // namespace motavik
