#include "core/board_sequences.h"

#include <array>

#include "core/field_catalogue.h"
#include "core/frame_codec.h"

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

// One board read, stored as it comes (all 32 bits).
std::int32_t Read(BoardLink& link, unsigned address) {
  return static_cast<std::int32_t>(link.ReadRegister(address));
}

void Command(BoardLink& link, CommandCode code) {
  link.WriteCommand(static_cast<std::uint32_t>(code));
}

// Writes Reg0..Reg30 from the image with `Write`, 1 ms after each.
void WriteAllRegisters(BoardLink& link, const Config& config) {
  for (int n = 0; n < kRegisterCount; ++n) {
    link.WriteRegister(static_cast<unsigned>(n), static_cast<std::uint32_t>(config[n]));
    link.Pause(kAfterRegisterMs);
  }
}

// Reads Reg0..Reg`last` into the image, pausing `pauseMs` after each (0: none).
void ReadRegisters(BoardLink& link, Config& config, int last, int pauseMs) {
  for (int n = 0; n <= last; ++n) {
    config[n] = Read(link, static_cast<unsigned>(n));
    if (pauseMs > 0) link.Pause(pauseMs);
  }
}

// Reads addresses 32..40 into slots 0..8, then 41 into slot 9 and 43 into
// slot 10, pausing `pauseMs` after each but the last (0: none).
void ReadBoardWords(BoardLink& link, BoardWords& words, int pauseMs) {
  const auto pause = [&] {
    if (pauseMs > 0) link.Pause(pauseMs);
  };
  for (int k = 0; k <= kLastReadbackSlot; ++k) {
    words[k] = Read(link, address::kFirstReadback + static_cast<unsigned>(k));
    pause();
  }
  words[slot::kStatus41] = Read(link, address::kStatus41);
  pause();
  words[slot::kStatus43] = Read(link, address::kStatus43);
}

// Reg30 is write-only: the demand value comes from the readback of address 37.
void TakeReg30FromReadback(BoardState& s) { s.config[30] = s.boardWords[slot::kDemand]; }

// Command 5, 10 ms, then the status words of 41 and 43.
void ClearOnce(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kClearStatus);
  link.Pause(kAfterClearCommandMs);
  s.boardWords[slot::kStatus41] = Read(link, address::kStatus41);
  s.boardWords[slot::kStatus43] = Read(link, address::kStatus43);
}

bool SentBefore(const BoardState& s, int n) { return (s.writtenOnce >> n) & 1u; }

}  // namespace

void WriteChangedRegisters(BoardLink& link, BoardState& s) {
  for (int n = 0; n < kRegisterCount; ++n) {
    if (SentBefore(s, n) && s.config[n] == s.configWritten[n]) continue;
    // A register counts as sent only when its frame reached the port: one
    // whose send failed (link down) stays changed and goes out with the next
    // pass once the link is back, so an edit made meanwhile is not lost.
    const int failed =
        link.WriteRegisterLive(static_cast<unsigned>(n), static_cast<std::uint32_t>(s.config[n]));
    link.Pause(kAfterRegisterMs);
    if (failed) continue;
    s.configWritten[n] = s.config[n];
    s.writtenOnce |= 1u << n;
  }
}

void PollStatus(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kStatusPoll);
  link.Pause(kAfterPollCommandMs);
  s.boardWords[slot::kStatus40] = Read(link, address::kStatus40);
  s.boardWords[slot::kStatus43] = Read(link, address::kStatus43);
  s.boardWords[slot::kStatus41] = Read(link, address::kStatus41);
}

void ClearStatusBoardSteps(BoardLink& link, BoardState& s) {
  // While a latch is being taken the latched copies stay.
  if (s.statusLatched != 1) {
    s.boardWords[slot::kLatched41] = 0;
    s.boardWords[slot::kLatched43] = 0;
  }
  ClearOnce(link, s);
  ClearOnce(link, s);
  s.boardWords[slot::kDiagnostic] = Read(link, address::kFirstReadback);
  s.boardWords[slot::kStatus40] = Read(link, address::kStatus40);
  s.statusLatched = 0;
}

void FullReadBoardSteps(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kFullRead);
  link.Pause(kAfterFullReadCommandMs);
  ReadRegisters(link, s.config, kRegisterCount - 1, 0);
  ReadBoardWords(link, s.boardWords, 0);
  TakeReg30FromReadback(s);
}

void UpdateGuiToIc(BoardLink& link, BoardState& s) {
  WriteAllRegisters(link, s.config);
  Command(link, CommandCode::kFullWrite);
  link.Pause(kAfterFullWriteCommandMs);
  s.boardWords[slot::kStatus41] = Read(link, address::kStatus41);
  s.boardWords[slot::kStatus43] = Read(link, address::kStatus43);
}

void ReadAcquisitionBlock(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kAcquisitionBlock);
  link.Pause(kAfterAcquisitionCommandMs);
  const BoardFrame request = EncodeFrame(FrameCommand::kBlockRead, kBlockReadAddress, 0);
  (void)link.SendBytes(request.data(), request.size());
  // The receive clears the buffer first: words that did not arrive read 0.
  std::array<std::uint8_t, kBlockReplySize + 1> reply{};
  (void)link.ReceiveBytes(reply.data(), kBlockReplySize);
  std::array<std::uint16_t, kBlockWordCount> words{};
  DecodeBlock(std::span<const std::uint8_t, kBlockReplySize>(reply.data(), kBlockReplySize), words);
  for (std::size_t k = 0; k < kBlockWordCount; ++k) s.boardWords[k] = words[k];
}

void SingleCaptureBoardSteps(BoardLink& link, BoardState& s) {
  Command(link, CommandCode::kFullRead);
  link.Pause(kAfterFullReadCommandMs);
  ReadRegisters(link, s.config, kLastCaptureReadRegister, kAfterRegisterMs);
  ReadBoardWords(link, s.boardWords, kAfterRegisterMs);
  TakeReg30FromReadback(s);
}

void NvmStep(BoardLink& link, BoardState& s, int direction, int dsr, int& sav) {
  static const Field& kDsr = FieldByName("DSR");
  static const Field& kSav = FieldByName("SAV");
  if (direction == 1) {
    kDsr.Set(s.config, dsr);
    kSav.Set(s.config, sav);
    WriteAllRegisters(link, s.config);
    Command(link, CommandCode::kNvmProgram);
    link.Pause(kAfterNvmCommandMs);
  } else if (direction == 0) {
    Command(link, CommandCode::kNvmReadBack);
    link.Pause(kAfterNvmCommandMs);
    ReadRegisters(link, s.config, kLastNvmReadRegister, kAfterRegisterMs);
    sav = static_cast<int>(kSav.Get(s.config));
  }
}

void SendTestCommand(BoardLink& link) { Command(link, CommandCode::kTest); }

std::uint32_t ReadBoardId(BoardLink& link) { return link.ReadRegister(address::kBoardId); }

}  // namespace motavik
