#include "services/board_jobs.h"

#include <algorithm>
#include <cstdlib>

#include "model/field_catalogue.h"
#include "model/flag_names.h"
#include "services/chip_steps.h"
#include "readbacks/number_text.h"

namespace motavik::services {
namespace {

/// Writes the registers of `s` whose words changed in one pass and reads
/// them back: the end of a one-pass job after its image was edited.
WriteOutcome WriteAndCheck(BoardSession& session, BoardState& s) {
  WriteOutcome out;
  bool clean = false;
  out.written = WriteChangedWords(session, s, clean);
  // The read-back is skipped when the write pass was not clean. The mask in `written` is set
  // before this verdict, so a failed outcome still tells which registers it concerns.
  const bool checked = clean && CheckWrittenWords(session, s, out.written);
  out.end = checked ? WriteEnd::kDone : WriteEnd::kFailed;
  out.state = s;
  return out;
}

}  // namespace

WriteOutcome SetFields(BoardSession& session, const std::vector<FieldEdit>& edits) {
  std::vector<const Field*> fields;
  for (const FieldEdit& e : edits) fields.push_back(e.field);
  BoardState s;
  if (!ReadChipPart(session, s, RegistersOf(fields), kFieldsRead) ||
      session.StopRequested())
    return {};
  // The chip holds the words just read: each field goes in with the field
  // update, and only the registers whose words changed are sent (a register
  // not read has no word to send).
  const Config chip = s.config;
  for (const FieldEdit& e : edits) e.field->Set(s.config, e.code);
  s.MarkUserChange(chip);
  return WriteAndCheck(session, s);
}

WriteOutcome ApplyTuningPlan(BoardSession& session, const TuningPlan& plan) {
  std::vector<const Field*> fields;
  for (const TunedField& f : plan.stores) fields.push_back(&FieldByName(f.name));
  BoardState s;
  if (!ReadChipPart(session, s, RegistersOf(fields), kFieldsRead) || session.StopRequested()) return {};
  std::int32_t npp = kDefaultPolePairs;
  const Config chip = s.config;
  ApplyTuning(plan, s.config, npp);
  s.MarkUserChange(chip);
  return WriteAndCheck(session, s);
}

std::optional<std::uint32_t> KeepRunBit(const Config& chip, Config& image) {
  const Field& run = kRunField;
  std::optional<std::uint32_t> kept;
  if (run.Get(image) != run.Get(chip)) kept = run.Get(image);
  image[run.reg] = Reg27AfterChange(BulkSource::kLoad, image[run.reg], chip[run.reg]);
  return kept;
}

WriteOutcome WriteImage(BoardSession& session, BoardState s, const Config& image) {
  // The writes get no answer: the status reads after command 2 show the
  // board there, the read-back of every register that the chip took them.
  const Config chipWords = s.config;
  s.config = image;
  s.MarkUserChange(chipWords);
  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  const FullWrite write = UpdateGuiToIc(session.link(), s);
  const bool clean = session.SequenceRanCleanly(before, "the full write");
  const bool held = TellWriteCheck(session.notices(), write.check, s);
  WriteOutcome out;
  out.end = clean && held && write.check.sent == kEveryRegister ? WriteEnd::kDone : WriteEnd::kFailed;
  out.written = write.check.sent;
  out.state = s;
  return out;
}

std::optional<std::uint32_t> LoadedOver(const Config& chip, const Config& file, std::uint32_t given, Config& image) {
  image = chip;
  for (int n = 0; n < kRegisterCount; ++n)
    if ((given >> n) & 1u) image[n] = file[n];
  return KeepRunBit(chip, image);
}

std::string PartialLoadNote(const std::string& source, std::uint32_t given) {
  if ((given & kEveryRegister) == kEveryRegister) return {};
  if (given == 0) return source + " gave no register: nothing is written";
  return source + " gave only " + RegistersWritten(given) +
         ": only those are written, the other registers keep the chip's words";
}

WriteOutcome WriteLoad(BoardSession& session, BoardState s, const Config& file, std::uint32_t given,
                       const std::string& source) {
  Config image;
  LoadedOver(s.config, file, given, image);
  if ((given & kEveryRegister) == kEveryRegister) return WriteImage(session, s, image);
  // Only the registers given are the load's: the one-pass write sends those
  // whose words differ and reads them back; no other register is touched.
  session.notices().Tell({Problem::kNote, PartialLoadNote(source, given), {}, given});
  const Config chip = s.config;
  s.config = image;
  s.MarkUserChange(chip);
  return WriteAndCheck(session, s);
}

WriteOutcome LoadImage(BoardSession& session, const Config& file, std::uint32_t given, const std::string& source) {
  BoardState s;
  if (!ReadChip(session, s) || session.StopRequested()) return {};
  return WriteLoad(session, s, file, given, source);
}

ConfigDifferences DiffForLoad(const Config& chip, const Config& file, std::optional<std::uint32_t>* runKept,
                              std::uint32_t given) {
  Config image;
  const std::optional<std::uint32_t> kept = LoadedOver(chip, file, given, image);
  if (runKept) *runKept = kept;
  return DiffConfigs(chip, image);
}

// ---- status ---------------------------------------------------------------------

ChipPart StatusPart() {
  ChipPart part;
  for (const Field* f : {&kMitField, &CatalogueField("SR"), &CatalogueField("PAM")}) part.registers |= 1u << f->reg;
  part.registers |= 1u << kStatusMaskRegister;
  // The readbacks (the diagnostic word among them) at 32..39; the status
  // poll brings 40, 43 and 41.
  for (int k = 0; k < slot::kStatus40; ++k) part.boardWords |= 1u << k;
  return part;
}

bool ReadStatus(BoardSession& session, BoardState& s) {
  const std::size_t before = session.BeginSequence();
  PartReadBoardSteps(session.link(), s, StatusPart());
  PollStatus(session.link(), s);
  return session.SequenceRanCleanly(before, "the status read");
}

ReplyChecks LearnReplyChecks(BoardSession& session) {
  BoardLink& link = session.link();
  BoardState scratch;  // the blocks' values are not the report's
  for (int i = 0; i < BoardLink::kBlockLearningReplies && link.blockCheck() == BlockCheck::kLearning; ++i) {
    if (!link.IsPortHandleOpen() || session.StopRequested()) break;
    const TransferResult r = ReadAcquisitionBlock(link, scratch);
    if (r != TransferResult::kOk && r != TransferResult::kBadReply) break;
  }
  return {link.blockCheck(), link.blockCheckDropped(), link.blockRepliesRefused()};
}

double AtResolution(const ReadbackQuantity& q, double value) {
  // The round trip through text drops digits the format does not show: with two decimals, 1.23456
  // becomes 1.23, so the number agrees with its printed form.
  return std::strtod(FormatNumber(q.csvFormat, value).c_str(), nullptr);
}

StatusReport MakeStatusReport(const BoardState& s, std::int32_t npp, std::int32_t rShunt) {
  StatusReport r;
  const std::int32_t status = s.boardWords[slot::kStatus40];
  const std::int32_t mask = s.config[kStatusMaskRegister];
  const std::int32_t diagnostic = s.boardWords[slot::kDiagnostic];
  r.statusWord = static_cast<std::uint32_t>(status);
  r.diagnosticWord = static_cast<std::uint32_t>(diagnostic);
  r.latched41 = static_cast<std::uint32_t>(s.boardWords[slot::kStatus41]);
  r.latched43 = static_cast<std::uint32_t>(s.boardWords[slot::kStatus43]);
  // A flag counts as masked only if it is maskable at all; a set mask bit under any other flag is
  // ignored.
  for (const StatusFlagName& f : kStatusFlagNames)
    r.statusFlags.push_back(
        {f.text, f.bit, FlagSet(status, f.bit), f.maskable && FlagSet(mask, f.bit), f.fullName, f.meaning});
  r.currentLimiting = {"currentLimiting", kCurrentLimitingBit, FlagSet(status, kCurrentLimitingBit), false, kCurrentLimitingName,
                       kCurrentLimitingMeaning};
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    r.diagnosticFlags.push_back({f.text, f.bit, FlagSet(diagnostic, f.bit), false, f.fullName, f.meaning});

  r.npp = npp;
  r.rShunt = rShunt;
  const PhysicalReadbacks values = ComputeReadbacks(s.boardWords, s.config, npp, rShunt);
  const std::array<ShownReadback, kReadbackCount> shown = ShownReadbacks(s.boardWords, s.config, npp, rShunt);
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const std::optional<double>& v = values[q.id];
    // The quantity's id doubles as the array index, so ids must stay within 0 to kReadbackCount -
    // 1. The report keeps a pointer to the catalogue entry, which must outlive it.
    const ShownReadback& text = shown[static_cast<std::size_t>(q.id)];
    r.readbacks.push_back({&q, ReadbackCount(q, s.boardWords), text.hex,
                           v ? std::optional<double>(AtResolution(q, *v)) : std::nullopt, text.physical});
  }
  return r;
}

// ---- monitor ---------------------------------------------------------------------

std::string LostSamplesText(const SampleLosses& losses, std::uint64_t taken) {
  const auto count = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = std::to_string(losses.total()) + " of " + count(taken, "sample", "samples") + " lost: ";
  if (losses.missing != 0)
    text += count(losses.missing, "block reply missing or cut short", "block replies missing or cut short");
  if (losses.missing == 0 && losses.damaged != 0)
    text += count(losses.damaged, "block reply damaged (it failed its check)",
                  "block replies damaged (they failed their check)");
  else if (losses.damaged != 0)
    text += ", " + count(losses.damaged, "damaged (it failed its check)", "damaged (they failed their check)");
  return text;
}

namespace {

/// How a sample's failed transfers end it.
enum class SampleFault { kNone, kPort, kStopped, kMissing, kDamaged };

bool IsPortFailure(TransferResult r) {
  return r == TransferResult::kNoPort || r == TransferResult::kWriteFailed || r == TransferResult::kReadFailed;
}

SampleFault FaultOf(std::span<const TransferResult> failed, bool stopRequested) {
  if (failed.empty()) return SampleFault::kNone;
  if (std::any_of(failed.begin(), failed.end(), IsPortFailure)) return SampleFault::kPort;
  if (stopRequested && std::any_of(failed.begin(), failed.end(), [](TransferResult r) {
        return r == TransferResult::kHeldBack;
      }))
    return SampleFault::kStopped;
  // The block reply is the sample's one read: it went missing or came short,
  // or it came whole and was refused.
  const bool missing = std::any_of(failed.begin(), failed.end(),
                                   [](TransferResult r) { return r == TransferResult::kShortReply; });
  return missing ? SampleFault::kMissing : SampleFault::kDamaged;
}

}  // namespace

ReadbackSampler::ReadbackSampler(BoardSession& session, std::int32_t npp, std::int32_t rShunt,
                                 std::chrono::milliseconds interval, OnLoss onLoss)
    : session_(session), npp_(npp), rShunt_(rShunt), interval_(interval), onLoss_(onLoss) {}

bool ReadbackSampler::Begin() {
  // The register image (SR, MIT, PAM) the conversions need, read once.
  const std::size_t before = session_.BeginSequence();
  FullReadBoardSteps(session_.link(), s_);
  deadline_ = std::chrono::steady_clock::now();
  return session_.SequenceRanCleanly(before, "the full read");
}

ReadbackSampler::Answer ReadbackSampler::AskBoard() {
  // Any byte of a reply shows a board that answers.
  for (int i = 0; i < kIdentificationTries; ++i) {
    const std::size_t before = session_.BeginSequence();
    ReadBoardId(session_.link());
    const std::span<const TransferResult> failed = session_.FailuresSince(before);
    if (session_.StopRequested()) return Answer::kStopped;
    if (std::any_of(failed.begin(), failed.end(), IsPortFailure)) {
      session_.SequenceRanCleanly(before, "the identification read");
      return Answer::kPortFailed;
    }
    if (!session_.SequenceFellSilent()) return Answer::kAnswers;
  }
  session_.notices().Tell({Problem::kLink,
                           "the board on " + session_.portPath() +
                               " answers no more: a block read and then its identification got no reply",
                           {}, 0});
  return Answer::kSilent;
}

ReadbackSampler::Next ReadbackSampler::Take(ReadbackRecord& record) {
  ++taken_;
  deadline_ = std::max(deadline_ + interval_, std::chrono::steady_clock::now());
  const auto time = std::chrono::system_clock::now();
  const std::size_t before = session_.BeginSequence();
  ReadAcquisitionBlock(session_.link(), s_);
  const bool silent = session_.SequenceFellSilent();
  switch (FaultOf(session_.FailuresSince(before), session_.StopRequested())) {
    case SampleFault::kNone:
      record = MakeReadbackRecord(time, s_.boardWords, s_.config, npp_, rShunt_);
      return Next::kSample;
    case SampleFault::kStopped:
      --taken_;
      return Next::kStopped;
    case SampleFault::kPort:
      session_.SequenceRanCleanly(before, "the block read");
      return Next::kFailed;
    case SampleFault::kMissing:
      ++losses_.missing;
      break;
    case SampleFault::kDamaged:
      ++losses_.damaged;
      break;
  }
  if (onLoss_ == OnLoss::kStop) {
    session_.SequenceRanCleanly(before, "the block read");
    return Next::kFailed;
  }
  if (!silent) return Next::kLost;
  switch (AskBoard()) {
    case Answer::kAnswers: return Next::kLost;
    case Answer::kStopped: return Next::kStopped;
    case Answer::kSilent:
    case Answer::kPortFailed: break;
  }
  return Next::kFailed;
}

// ---- the non-volatile memory --------------------------------------------------------

NvmOutcome ProgramNvm(BoardSession& session, int dsr) {
  NvmOutcome out;
  BoardState s;
  std::size_t before = session.BeginSequence();
  FullReadBoardSteps(session.link(), s);
  if (session.StopRequested() || !session.SequenceRanCleanly(before, "the full read")) return out;

  before = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  // The sequence itself runs to its end, so the stop request is handed to the write routine, which
  // reports through `stopped` whether it broke off.
  out.result = WriteNvmAndVerify(session.link(), s, dsr, [&session] { return session.StopRequested(); });
  if (out.result.stopped) {
    out.end = NvmOutcome::End::kStopped;
    out.linkClean = session.SequenceRanCleanly(before, "the non-volatile write");
    return out;
  }
  out.linkClean = session.SequenceRanCleanly(before, "the non-volatile write");
  // One verdict: a transfer that failed after the read-back (the final pass
  // that leaves the live registers as programmed) fails the write as much as
  // a wrong word does.
  out.succeeded = out.result.ok() && out.linkClean;
  // kDone says the procedure ran through, not that it worked; `succeeded` carries that.
  out.end = NvmOutcome::End::kDone;
  return out;
}

void TellNvmVerdict(Notices& notices, const NvmWriteResult& result) {
  const NvmVerdict v = VerdictOf(result);
  if (v.wrong != 0) notices.Tell({Problem::kNvmVerify, NvmDiffersText(v.wrong), {}, v.wrong});
  if (v.unread != 0) notices.Tell({Problem::kNvmVerify, NvmUncheckedText(v.unread), {}, v.unread});
  if (v.storeUnconfirmed()) notices.Tell({Problem::kNvmVerify, SavReadBackText(v.savReadBack) + ", expected 1", {}, 0});
}

std::string StoppedNvmWriteState(const NvmWriteResult& result, int dsr) {
  if (result.programSteps == 0) return "nothing was written";
  // Steps count from 1 and SAV from 0: after two steps the text says step 2 with SAV = 1, and that
  // the memory was not programmed, since only the last step does that.
  const int sav = result.programSteps - 1;  // SAV of the last step sent: 0, 1, 2
  std::string state = "program step " + std::to_string(result.programSteps) + " of " +
                      std::to_string(kNvmProgramSteps) + " was sent (every register written, SAV = " +
                      std::to_string(sav) + ", DSR = " + std::to_string(dsr) + "); ";
  if (result.programSteps < kNvmProgramSteps) return state + "the non-volatile memory was not programmed";
  return state + "the non-volatile memory was programmed but not read back to check it";
}

}  // namespace motavik::services
