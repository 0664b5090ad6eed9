#include "board/board_sequences.h"

#include <array>
#include <optional>

#include "model/field_catalogue.h"
#include "board/frame_codec.h"

namespace motavik {

namespace {

// Pauses of the sequences, in milliseconds.
constexpr int kAfterRegisterMs = 1;
constexpr int kAfterFullReadCommandMs = 100;
constexpr int kAfterFullWriteCommandMs = 50;
constexpr int kAfterAcquisitionCommandMs = 13;
constexpr int kAfterClearCommandMs = 10;
constexpr int kAfterPollCommandMs = 1;
constexpr int kAfterNvmCommandMs = 10;

constexpr int kLastReadbackSlot = 8;          // addresses 32..40 -> slots 0..8
constexpr int kLastNvmReadRegister = 29;      // Reg30 is write-only
constexpr int kLastCaptureReadRegister = 29;  // Single Capture skips Reg30

constexpr std::uint32_t Bit(int n) { return 1u << n; }
constexpr std::uint32_t kWholeWord = 0xFFFFFFFFu;

// The bits of register n that the catalogue's fields cover.
std::uint32_t FieldBits(int n) {
  static const std::array<std::uint32_t, kConfigSlots> bits = [] {
    std::array<std::uint32_t, kConfigSlots> b{};
    for (const Field& f : FieldCatalogue()) b[static_cast<std::size_t>(f.reg)] |= f.mask;
    return b;
  }();
  return bits[static_cast<std::size_t>(n)];
}

// Sends register n with `Write` when it may be sent; the chip then holds it.
void WriteRegisterFromImage(BoardLink& link, BoardState& s, int n) {
  const std::optional<std::uint32_t> word = s.WordToSend(n);
  if (!word) return;
  if (link.WriteRegister(static_cast<unsigned>(n), *word) != TransferResult::kOk) return;
  s.TakeSent(n, *word);
}

void Command(BoardLink& link, CommandCode code) {
  link.WriteCommand(static_cast<std::uint32_t>(code));
}

// Writes Reg0..Reg30 from the image with `Write`, 1 ms after each. The
// caller has checked that every word may be sent.
void WriteAllRegisters(BoardLink& link, BoardState& s) {
  for (int n = 0; n < kRegisterCount; ++n) {
    WriteRegisterFromImage(link, s, n);
    link.Pause(kAfterRegisterMs);
  }
}

// Reads Reg0..Reg`last` into the image, pausing `pauseMs` after each (0:
// none). True when every read was complete.
bool ReadRegisters(BoardLink& link, BoardState& s, int last, int pauseMs, UserEdits edits) {
  bool complete = true;
  for (int n = 0; n <= last; ++n) {
    const RegisterRead read = link.TryReadRegister(static_cast<unsigned>(n));
    s.TakeRegisterRead(n, read, edits);
    complete = complete && read.ok();
    if (pauseMs > 0) link.Pause(pauseMs);
  }
  return complete;
}

bool ReadBoardWord(BoardLink& link, BoardState& s, int k, unsigned address) {
  const RegisterRead read = link.TryReadRegister(address);
  s.TakeBoardWordRead(k, read);
  return read.ok();
}

// Reads addresses 32..40 into slots 0..8, then 41 into slot 9 and 43 into
// slot 10, pausing `pauseMs` after each but the last (0: none). True when
// every read was complete.
bool ReadBoardWords(BoardLink& link, BoardState& s, int pauseMs) {
  const auto pause = [&] {
    if (pauseMs > 0) link.Pause(pauseMs);
  };
  bool complete = true;
  for (int k = 0; k <= kLastReadbackSlot; ++k) {
    complete = ReadBoardWord(link, s, k, address::kFirstReadback + static_cast<unsigned>(k)) && complete;
    pause();
  }
  complete = ReadBoardWord(link, s, slot::kStatus41, address::kStatus41) && complete;
  pause();
  complete = ReadBoardWord(link, s, slot::kStatus43, address::kStatus43) && complete;
  return complete;
}

// Reg30 is write-only: the demand value comes from the readback of address
// 37, and is the chip's only when that read was complete.
void TakeReg30FromReadback(BoardState& s, UserEdits edits) {
  RegisterRead demand;
  demand.value = static_cast<std::uint32_t>(s.boardWords[slot::kDemand]);
  demand.result = s.BoardWordRead(slot::kDemand) ? TransferResult::kOk : TransferResult::kShortReply;
  s.TakeRegisterRead(30, demand, edits);
}

// Command 5, 10 ms, then the status words of 41 and 43.
void ClearOnce(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kClearStatus);
  link.Pause(kAfterClearCommandMs);
  ReadBoardWord(link, s, slot::kStatus41, address::kStatus41);
  ReadBoardWord(link, s, slot::kStatus43, address::kStatus43);
}

}  // namespace

// ---- Where the image's words came from ---------------------------------------

WordOrigin BoardState::Origin(int n) const {
  if (userBits[n] != 0) return WordOrigin::kUser;
  if (ChipKnown(n)) return WordOrigin::kChip;
  return SentUnchecked(n) ? WordOrigin::kSent : WordOrigin::kNowhere;
}

std::optional<std::uint32_t> BoardState::WordToSend(int n) const {
  if (n < 0 || n >= kRegisterCount) return std::nullopt;
  const std::uint32_t mine = userBits[n];
  const auto image = static_cast<std::uint32_t>(config[n]);
  if (ChipKnown(n) || SentUnchecked(n))
    return (static_cast<std::uint32_t>(configWritten[n]) & ~mine) | (image & mine);
  if (mine == kWholeWord) return image;
  return std::nullopt;
}

bool BoardState::NeedsSend(int n) const {
  if (!ChipKnown(n) && !SentUnchecked(n)) return true;
  const std::optional<std::uint32_t> word = WordToSend(n);
  return word && *word != static_cast<std::uint32_t>(configWritten[n]);
}

void BoardState::TakeSent(int n, std::uint32_t word) {
  config[n] = static_cast<std::int32_t>(word);
  configWritten[n] = static_cast<std::int32_t>(word);
  chipKnown &= ~Bit(n);
  sentUnchecked |= Bit(n);
  userBits[n] = 0;
}

void BoardState::MarkUserChange(const Config& before) {
  for (int n = 0; n < kRegisterCount; ++n) {
    if (config[n] == before[n]) continue;
    const auto now = static_cast<std::uint32_t>(config[n]);
    const auto was = static_cast<std::uint32_t>(before[n]);
    // A field the user chose is the user's as a whole, not only the bits that
    // flipped: merged over another word later it must keep its code.
    for (const Field& f : FieldCatalogue())
      if (f.reg == n && ((now ^ was) & f.mask) != 0) userBits[n] |= f.mask;
    userBits[n] |= (now ^ was) & ~FieldBits(n);
  }
}

void BoardState::MarkUserWords(std::uint32_t registers, int keepReg, std::uint32_t keepMask) {
  for (int n = 0; n < kRegisterCount; ++n) {
    if ((registers & Bit(n)) == 0) continue;
    userBits[n] = n == keepReg ? (kWholeWord & ~keepMask) | (userBits[n] & keepMask) : kWholeWord;
  }
}

void BoardState::TakeRegisterRead(int n, const RegisterRead& read, UserEdits edits) {
  // Whatever the read gave, a word sent before it is no longer unchecked.
  sentUnchecked &= ~Bit(n);
  if (!read.ok()) {
    // Nothing trustworthy came back: the image keeps its word (no damaged
    // byte is shown or taken for the user's), the user's bits stay pending,
    // and the word may not be sent until a complete read.
    chipKnown &= ~Bit(n);
    return;
  }
  if (edits == UserEdits::kDiscard) userBits[n] = 0;
  const std::uint32_t mine = userBits[n];
  config[n] = static_cast<std::int32_t>((read.value & ~mine) | (static_cast<std::uint32_t>(config[n]) & mine));
  configWritten[n] = static_cast<std::int32_t>(read.value);
  chipKnown |= Bit(n);
}

void BoardState::TakeBoardWordRead(int k, const RegisterRead& read) {
  // A failed read reports nothing: no damaged word may colour a flag.
  boardWords[static_cast<std::size_t>(k)] = read.ok() ? static_cast<std::int32_t>(read.value) : 0;
  if (read.ok())
    boardWordsRead |= Bit(k);
  else
    boardWordsRead &= ~Bit(k);
}

// ---- The run-bit rule ------------------------------------------------------------

bool ChipKeepsRunBit(BulkSource source) { return source != BulkSource::kLoadDefault; }

std::int32_t Reg27AfterChange(BulkSource source, std::int32_t given, std::int32_t chip) {
  if (!ChipKeepsRunBit(source)) return given;
  const Field& run = kRunField;
  const std::uint32_t word = (static_cast<std::uint32_t>(given) & ~run.mask) |
                             (static_cast<std::uint32_t>(chip) & run.mask);
  return static_cast<std::int32_t>(word);
}

std::int32_t ChipReg27(const BoardState& s) {
  const Field& run = kRunField;
  return s.ChipKnown(run.reg) ? s.configWritten[run.reg] : s.config[run.reg];
}

bool KeepChipRunBit(BulkSource source, BoardState& s, std::int32_t chipReg27) {
  if (!ChipKeepsRunBit(source)) return false;
  const Field& run = kRunField;
  const bool dropped = (s.userBits[run.reg] & run.mask) != 0 &&
                       ((static_cast<std::uint32_t>(s.config[run.reg]) ^
                         static_cast<std::uint32_t>(chipReg27)) & run.mask) != 0;
  s.config[run.reg] = Reg27AfterChange(source, s.config[run.reg], chipReg27);
  s.userBits[run.reg] &= ~run.mask;
  return dropped;
}

bool KeepChipRunBit(BulkSource source, BoardState& s) { return KeepChipRunBit(source, s, ChipReg27(s)); }

bool AllSendable(const BoardState& s) {
  for (int n = 0; n < kRegisterCount; ++n)
    if (!s.Sendable(n)) return false;
  return true;
}

int FillUnknownRegisters(BoardLink& link, BoardState& s, int maxReads) {
  int filled = 0;
  for (int n = 0; n < kRegisterCount && maxReads > 0; ++n) {
    if (s.Sendable(n) && !s.SentUnchecked(n)) continue;
    if (!link.IsPortHandleOpen()) break;
    --maxReads;
    if (n == 30) {
      ReadBoardWord(link, s, slot::kDemand, address::kFirstReadback + slot::kDemand);
      TakeReg30FromReadback(s, UserEdits::kKeep);
    } else {
      s.TakeRegisterRead(n, link.TryReadRegister(static_cast<unsigned>(n)), UserEdits::kKeep);
    }
    if (s.ChipKnown(n)) ++filled;
  }
  return filled;
}

// ---- What a write did ----------------------------------------------------------

WriteCheck ReadBackWritten(BoardLink& link, BoardState& s, std::uint32_t registers) {
  WriteCheck check;
  for (int n = 0; n < kRegisterCount; ++n) {
    if ((registers & Bit(n)) == 0 || !s.SentUnchecked(n)) continue;
    check.sent |= Bit(n);
    check.wordsSent[n] = s.configWritten[n];
    const auto mask = static_cast<std::uint32_t>(DataMask(n));
    const std::uint32_t word = static_cast<std::uint32_t>(s.configWritten[n]) & mask;
    RegisterRead read;
    if (n == 30) {
      ReadBoardWord(link, s, slot::kDemand, address::kFirstReadback + slot::kDemand);
      TakeReg30FromReadback(s, UserEdits::kKeep);
      read.value = static_cast<std::uint32_t>(s.boardWords[slot::kDemand]);
      read.result = s.BoardWordRead(slot::kDemand) ? TransferResult::kOk : TransferResult::kShortReply;
    } else {
      read = link.TryReadRegister(static_cast<unsigned>(n));
      s.TakeRegisterRead(n, read, UserEdits::kKeep);
    }
    if (!read.ok()) {
      check.unconfirmed |= Bit(n);
    } else if ((read.value & mask) != word) {
      check.notTaken |= Bit(n);  // the image now shows the chip's word
    } else {
      // The chip holds the data bits sent; the bits around them are no
      // register's, and stay as they were sent.
      check.taken |= Bit(n);
      s.config[n] = check.wordsSent[n];
      s.configWritten[n] = check.wordsSent[n];
    }
  }
  return check;
}

// ---- Sequences ------------------------------------------------------------------

std::uint32_t SendChangedRegisters(BoardLink& link, BoardState& s) {
  // With no board accepted every send would fail: skip them and their pauses.
  if (!link.IsPortHandleOpen()) return 0;
  std::uint32_t sent = 0;
  for (int n = 0; n < kRegisterCount; ++n) {
    const std::optional<std::uint32_t> word = s.WordToSend(n);
    if (!word) continue;  // never send a word the chip did not give
    if (!s.NeedsSend(n)) {
      // The chip holds the user's word already (or has it on the way):
      // nothing is pending there.
      s.config[n] = static_cast<std::int32_t>(*word);
      s.userBits[n] = 0;
      continue;
    }
    // A register counts as sent only when its frame reached the port: one
    // whose send failed stays pending and goes out with a later pass once the
    // link is back, so an edit made meanwhile is not lost.
    const bool failed = link.WriteRegisterLive(static_cast<unsigned>(n), *word) != TransferResult::kOk;
    link.Pause(kAfterRegisterMs);
    if (failed) {
      if (!link.IsPortHandleOpen()) break;  // the rest would fail at once
      continue;
    }
    s.TakeSent(n, *word);
    sent |= Bit(n);
  }
  return sent;
}

WriteCheck WriteChangedRegisters(BoardLink& link, BoardState& s) {
  // One read-back for the whole pass, after its last write.
  const std::uint32_t sent = SendChangedRegisters(link, s);
  return ReadBackWritten(link, s, sent);
}

void PollStatus(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kStatusPoll);
  link.Pause(kAfterPollCommandMs);
  ReadBoardWord(link, s, slot::kStatus40, address::kStatus40);
  ReadBoardWord(link, s, slot::kStatus43, address::kStatus43);
  ReadBoardWord(link, s, slot::kStatus41, address::kStatus41);
}

void ClearStatusBoardSteps(BoardLink& link, BoardState& s) {
  // While a latch is being taken the latched copies stay.
  if (s.statusLatched != 1) {
    s.boardWords[slot::kLatched41] = 0;
    s.boardWords[slot::kLatched43] = 0;
  }
  ClearOnce(link, s);
  ClearOnce(link, s);
  ReadBoardWord(link, s, slot::kDiagnostic, address::kFirstReadback);
  ReadBoardWord(link, s, slot::kStatus40, address::kStatus40);
  s.statusLatched = 0;
}

bool FullReadBoardSteps(BoardLink& link, BoardState& s, UserEdits edits) {
  Command(link, CommandCode::kFullRead);
  link.Pause(kAfterFullReadCommandMs);
  bool complete = ReadRegisters(link, s, kRegisterCount - 1, 0, edits);
  complete = ReadBoardWords(link, s, 0) && complete;
  TakeReg30FromReadback(s, edits);
  return complete;
}

bool PartReadBoardSteps(BoardLink& link, BoardState& s, ChipPart part, UserEdits edits) {
  const bool reg30 = (part.registers & Bit(30)) != 0;
  if (reg30) part.boardWords |= Bit(slot::kDemand);
  Command(link, CommandCode::kFullRead);
  link.Pause(kAfterFullReadCommandMs);
  bool complete = true;
  for (int n = 0; n < kRegisterCount - 1; ++n) {
    if ((part.registers & Bit(n)) == 0) continue;
    const RegisterRead read = link.TryReadRegister(static_cast<unsigned>(n));
    s.TakeRegisterRead(n, read, edits);
    complete = complete && read.ok();
  }
  const auto addressOf = [](int k) -> unsigned {
    if (k == slot::kStatus41) return address::kStatus41;
    if (k == slot::kStatus43) return address::kStatus43;
    return address::kFirstReadback + static_cast<unsigned>(k);
  };
  for (int k = 0; k <= slot::kStatus43; ++k) {
    if ((part.boardWords & Bit(k)) == 0) continue;
    complete = ReadBoardWord(link, s, k, addressOf(k)) && complete;
  }
  if (reg30) TakeReg30FromReadback(s, edits);
  return complete;
}

FullWrite UpdateGuiToIc(BoardLink& link, BoardState& s) {
  FullWrite out;
  if (!AllSendable(s)) return out;
  out.ran = true;
  WriteAllRegisters(link, s);
  Command(link, CommandCode::kFullWrite);
  link.Pause(kAfterFullWriteCommandMs);
  const bool got41 = ReadBoardWord(link, s, slot::kStatus41, address::kStatus41);
  const bool got43 = ReadBoardWord(link, s, slot::kStatus43, address::kStatus43);
  out.answered = got41 && got43;
  // The words are in force once command 2 has had its pause: read back
  // Reg0..Reg29 and the demand readback for Reg30.
  out.check = ReadBackWritten(link, s, BoardState::kAllRegisters);
  return out;
}

TransferResult ReadAcquisitionBlock(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kAcquisitionBlock);
  link.Pause(kAfterAcquisitionCommandMs);
  // The receive clears the buffer first: words that did not arrive read 0.
  std::array<std::uint8_t, kBlockReplySize + 1> reply{};
  std::size_t received = 0;
  const TransferResult result =
      link.ReadBlock(std::span<std::uint8_t, kBlockReplySize>(reply.data(), kBlockReplySize), received);
  std::array<std::uint16_t, kBlockWordCount> words{};
  DecodeBlock(std::span<const std::uint8_t, kBlockReplySize>(reply.data(), kBlockReplySize), words);
  for (std::size_t k = 0; k < kBlockWordCount; ++k) {
    RegisterRead read;
    read.value = words[k];
    read.result = result;
    s.TakeBoardWordRead(static_cast<int>(k), read);
  }
  return result;
}

bool SingleCaptureBoardSteps(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kFullRead);
  link.Pause(kAfterFullReadCommandMs);
  bool complete = ReadRegisters(link, s, kLastCaptureReadRegister, kAfterRegisterMs, UserEdits::kDiscard);
  complete = ReadBoardWords(link, s, kAfterRegisterMs) && complete;
  TakeReg30FromReadback(s, UserEdits::kDiscard);
  return complete;
}

void NvmStep(BoardLink& link, BoardState& s, int direction, int dsr, int& sav, NvmReadBack* memory) {
  const Field& kDsr = kDsrField;
  const Field& kSav = kSavField;
  if (direction == 1) {
    if (!AllSendable(s)) return;
    const Config before = s.config;
    kDsr.Set(s.config, dsr);
    kSav.Set(s.config, sav);
    s.MarkUserChange(before);
    WriteAllRegisters(link, s);
    Command(link, CommandCode::kNvmProgram);
    link.Pause(kAfterNvmCommandMs);
  } else if (direction == 0) {
    Command(link, CommandCode::kNvmReadBack);
    link.Pause(kAfterNvmCommandMs);
    NvmReadBack got;
    for (int n = 0; n <= kLastNvmReadRegister; ++n) {
      const RegisterRead read = link.TryReadRegister(static_cast<unsigned>(n));
      link.Pause(kAfterRegisterMs);
      std::uint32_t compared = static_cast<std::uint32_t>(DataMask(n));
      if (n == kSav.reg) compared &= ~kSav.mask;
      const bool sameAsLive = read.ok() && s.ChipKnown(n) &&
                              ((read.value ^ static_cast<std::uint32_t>(s.configWritten[n])) & compared) == 0;
      if (!sameAsLive) s.chipKnown &= ~Bit(n);
      if (!read.ok()) continue;
      got.memory[n] = static_cast<std::int32_t>(read.value);
      got.read |= Bit(n);
    }
    sav = (got.read & Bit(kSav.reg)) != 0 ? static_cast<int>(kSav.Get(got.memory)) : 0;
    if (memory) *memory = got;
  }
}

void SendTestCommand(BoardLink& link) { Command(link, CommandCode::kTest); }

RegisterRead ReadBoardId(BoardLink& link) { return link.TryReadRegister(address::kBoardId); }

}  // namespace motavik
