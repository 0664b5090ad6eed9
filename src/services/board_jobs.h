// The board jobs both faces run (q7215ctl's commands, the Python module's
// calls), over one BoardSession: the one-pass set, the tuned fields
// applied, the whole image written as a load writes it (the chip's run bit
// kept), the status read and its report, the readback sampling of a
// monitor, and the non-volatile write with its check. A job tells its
// failures to the session's notices and returns what it did; the face
// prints it, or hands it to a script.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_sequences.h"
#include "board/nvm_write.h"
#include "model/config_diff.h"
#include "services/board_session.h"
#include "services/field_values.h"
#include "readbacks/readback_record.h"
#include "readbacks/readbacks.h"
#include "tuning/tuning.h"

namespace motavik::services {

// ---- writing the chip --------------------------------------------------------

/// How a job that writes to the chip ended.
enum class WriteEnd {
  kNotWritten,  // before anything was written: a failure (told) or a stop request
  kFailed,      // the write ran to its end, but failed or did not read back (told)
  kDone,        // written, and read back where the job reads back
};

struct WriteOutcome {
  WriteEnd end = WriteEnd::kNotWritten;
  /// The registers sent, bit n for Reg n (the one-pass writes).
  std::uint32_t written = 0;
  /// The chip's image as the job left it.
  BoardState state;
};

/// The one-pass set: reads the registers of the fields edited (command 1,
/// its pause, those reads), stores each edit with the
/// field update (the other bits keep the chip's word), sends the registers
/// whose words changed, each once, and reads each back. A stop request
/// before the write ends the job there; once the write has begun it runs to
/// its end with its read-back.
WriteOutcome SetFields(BoardSession& session, const std::vector<FieldEdit>& edits);

/// The tuned fields written as the panel's tuning leaves the chip: as
/// SetFields (only the registers of its fields read), every store of the plan going into the image in its order.
WriteOutcome ApplyTuningPlan(BoardSession& session, const TuningPlan& plan);

/// Keeps the chip's run bit in `image`, about to be loaded onto a chip that
/// holds `chip`: a load never starts or stops the motor. Returns the run bit
/// `image` held when it differed from the chip's.
std::optional<std::uint32_t> KeepRunBit(const Config& chip, Config& image);

/// The full write of `image` onto the chip whose image `s` holds (read
/// whole): all 31 registers and command 2, then the two status reads, then
/// the read-back of every register (Reg30 through the demand readback):
/// done only when the chip holds every word written (told otherwise). Runs
/// to its end on a stop request.
WriteOutcome WriteImage(BoardSession& session, BoardState s, const Config& image);

/// The registers of `given` a settings file (or a script's Config) gave.
inline constexpr std::uint32_t kEveryRegister = BoardState::kAllRegisters;

/// `file` over the chip's `chip` as a load takes it: the registers of
/// `given` take the file's words, the others keep the chip's, and the run
/// bit stays the chip's (a load never starts or stops the motor). Returns
/// the run bit the file held when it differed from the chip's.
std::optional<std::uint32_t> LoadedOver(const Config& chip, const Config& file, std::uint32_t given, Config& image);

/// Writes a load onto the chip whose image `s` holds (read whole): the
/// image LoadedOver gives. A file that gave every register goes as the full
/// write (WriteImage); one that gave only some writes only those, each
/// whose word differs, in one pass and reads them back, and says so (a
/// kNote naming the registers `source` gave). Done only when the chip holds
/// every word written.
WriteOutcome WriteLoad(BoardSession& session, BoardState s, const Config& file, std::uint32_t given,
                       const std::string& source);

/// A load: reads the chip, then WriteLoad. A stop request before the write
/// ends the job with nothing written.
WriteOutcome LoadImage(BoardSession& session, const Config& file, std::uint32_t given = kEveryRegister,
                       const std::string& source = "the configuration");

/// What a load of the registers `given` of `file` onto a chip holding
/// `chip` would change, field by field (as LoadedOver takes it); `runKept`
/// receives the run bit of `file` that the load would not take.
ConfigDifferences DiffForLoad(const Config& chip, const Config& file, std::optional<std::uint32_t>* runKept = nullptr,
                              std::uint32_t given = kEveryRegister);

/// What a load says of a file that gave only the registers `given`: those
/// are the only ones written. Empty when it gave every register.
std::string PartialLoadNote(const std::string& source, std::uint32_t given);

// ---- status ---------------------------------------------------------------------

/// What the status report needs of the chip besides the status poll: the
/// registers of SR, MIT and PAM (the readbacks' conversions) and the mask
/// register, and the readback words at 32..39.
ChipPart StatusPart();

/// Reads StatusPart() (command 1, 100 ms, those reads), then polls the
/// status (40, 43, 41). False when a transfer failed (told).
bool ReadStatus(BoardSession& session, BoardState& s);

struct FlagReport {
  std::string_view name;  // "POR"
  int bit;
  bool set;
  bool masked;  // a maskable status flag whose Reg28 bit is set
  std::string_view fullName;
  std::string_view meaning;
};

struct ReadbackReport {
  const ReadbackQuantity* quantity;
  std::uint32_t count;  // its word's count, as the main window shows it in hexadecimal
  std::string hex;      // "0x1F4"
  /// In its unit, at its resolution (every digit a readback step can
  /// produce, none of the arithmetic's noise); empty when it cannot be
  /// computed.
  std::optional<double> value;
  std::string text;  // as the Data Acquisition window shows it ("---": none)
};

struct StatusReport {
  std::uint32_t statusWord = 0;      // address 40
  std::uint32_t diagnosticWord = 0;  // address 32
  std::uint32_t latched41 = 0;
  std::uint32_t latched43 = 0;
  std::vector<FlagReport> statusFlags;
  FlagReport currentLimiting{};  // bit 11 of the status word
  std::vector<FlagReport> diagnosticFlags;
  std::vector<ReadbackReport> readbacks;
  std::int32_t npp = 0;
  std::int32_t rShunt = 0;
};

/// The flags and readbacks of a status read, converted with SR, MIT and PAM
/// as `s` holds them, `npp` pole pairs and `rShunt` milliohm.
StatusReport MakeStatusReport(const BoardState& s, std::int32_t npp, std::int32_t rShunt);

/// What the link can check of a board's replies, and what its checks
/// refused so far.
struct ReplyChecks {
  BlockCheck blockCheck = BlockCheck::kLearning;
  bool blockCheckDropped = false;  // a checksum learnt refused most replies and was dropped
  std::size_t blockRepliesRefused = 0;
  /// The block values cannot be checked beyond their tags.
  bool blockValuesUnchecked() const { return blockCheck == BlockCheck::kUnchecked; }
};

/// Reads block replies (command 3) until the link knows whether this board's
/// carry a checksum, at most BoardLink::kBlockLearningReplies of them, and
/// tells what the link can check. The blocks' values are not kept; a reply
/// that fails its check is counted, not told. Stops at a transfer that failed
/// otherwise: what is not learnt stays kLearning.
ReplyChecks LearnReplyChecks(BoardSession& session);

/// A readback's value rounded to its resolution: the number its CSV text
/// shows ("1051.5", not 1051.5000000000002).
double AtResolution(const ReadbackQuantity& q, double value);

// ---- monitor ---------------------------------------------------------------------

/// How the samples of a monitor that did not come were lost.
struct SampleLosses {
  std::uint64_t missing = 0;  // the block reply did not come, or came cut short
  std::uint64_t damaged = 0;  // it came whole but failed its check (any other refusal too)
  std::uint64_t total() const { return missing + damaged; }
};

/// "2 of 300 samples lost: 1 block reply missing or cut short, 1 damaged
/// (it failed its check)"; `taken` counts the lost samples too.
std::string LostSamplesText(const SampleLosses& losses, std::uint64_t taken);

/// The sampling of a monitor: one full read for the conversions' registers,
/// then one block read of the eleven board words per sample, samples
/// starting one interval apart (after an overrun the next starts at once
/// and the missed ones are not made up).
///
/// A capture survives a sample lost on the line: a block reply that went
/// missing, came short or failed its check is no sample, is counted
/// (losses()) and the stream goes on, unless the face asked to stop at the
/// first loss (OnLoss::kStop). A reply that got no byte at all makes the
/// sampler ask the board for its identification (up to
/// kIdentificationTries reads): a board that sends not one byte back to any
/// of them answers no more, and the stream ends there (told). A port that
/// fails ends it too.
class ReadbackSampler {
 public:
  enum class OnLoss { kGoOn, kStop };
  static constexpr int kIdentificationTries = 3;

  ReadbackSampler(BoardSession& session, std::int32_t npp, std::int32_t rShunt, std::chrono::milliseconds interval,
                  OnLoss onLoss = OnLoss::kGoOn);

  /// The full read. False when it failed (told).
  bool Begin();

  /// When the next sample is due; the face waits for it (the first is due
  /// at once), and may stop meanwhile.
  std::chrono::steady_clock::time_point NextAt() const { return deadline_; }

  enum class Next {
    kSample,   // `record` holds it
    kLost,     // no sample: counted in losses(); the stream goes on
    kStopped,  // a stop request held the read back: nothing was read
    kFailed,   // the stream ends: the port failed, the board answers no more,
               // or a loss under OnLoss::kStop (told)
  };
  /// Reads the block of the sample due (without waiting for NextAt()) into
  /// `record`.
  Next Take(ReadbackRecord& record);

  const BoardState& state() const { return s_; }
  /// Samples taken so far, lost ones included.
  std::uint64_t taken() const { return taken_; }
  /// Samples lost so far, by how.
  const SampleLosses& losses() const { return losses_; }

 private:
  /// After a block read that got no byte: whether the board still answers
  /// its identification (kSilent and kPortFailed told).
  enum class Answer { kAnswers, kSilent, kPortFailed, kStopped };
  Answer AskBoard();

  BoardSession& session_;
  std::int32_t npp_;
  std::int32_t rShunt_;
  std::chrono::milliseconds interval_;
  OnLoss onLoss_;
  BoardState s_;
  std::uint64_t taken_ = 0;
  SampleLosses losses_;
  std::chrono::steady_clock::time_point deadline_{};
};

// ---- the non-volatile memory --------------------------------------------------------

struct NvmOutcome {
  enum class End {
    kNotWritten,  // before any program step: a failure (told) or a stop request
    kStopped,     // at a safe point of the write, on a stop request
    kDone,        // programmed and read back: `succeeded` tells the verdict
  };
  End end = End::kNotWritten;
  NvmWriteResult result;
  /// Every transfer ran cleanly, from the program steps to the restore.
  bool linkClean = false;
  bool succeeded = false;
};

/// Reads the whole chip and programs that configuration into the chip's
/// non-volatile memory with `dsr`, reads it back and compares, then leaves
/// the chip holding the image that was programmed (registers the memory's
/// contents changed are written again). A stop request is honoured before
/// each program step and before the read-back. Link failures are told; the
/// verdict is for TellNvmVerdict.
NvmOutcome ProgramNvm(BoardSession& session, int dsr);

/// The memory's verdict as kNvmVerify notices: the registers that differ,
/// those that did not come back, a SAV that did not read back as 1.
void TellNvmVerdict(Notices& notices, const NvmWriteResult& result);

/// What a write that stopped at a safe point left: the program steps that
/// went out, and whether the memory took them.
std::string StoppedNvmWriteState(const NvmWriteResult& result, int dsr);

}  // namespace motavik::services
