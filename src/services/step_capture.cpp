#include "services/step_capture.h"

#include <algorithm>

#include "board/board_sequences.h"
#include "model/field_catalogue.h"
#include "services/chip_steps.h"

namespace motavik::services {
namespace {


/// Sets `field` to `code` in the image and, when that changed its word,
/// sends it and reads it back (Reg30, which is write-only, through the
/// demand readback).
bool WriteFieldAndCheck(BoardSession& session, BoardState& s, const Field& field, std::uint32_t code) {
  const Config before = s.config;
  field.Set(s.config, code);
  if (s.config == before) return true;
  s.MarkUserChange(before);
  bool clean = false;
  const std::uint32_t written = WriteChangedWords(session, s, clean);
  return clean && CheckWrittenWords(session, s, written);
}

/// Stops a motor the capture started: the stop is sent and read back, and
/// sent again while the chip is not seen to hold it (a write the board did
/// not take, a read-back that did not come), up to kStopTries times.
constexpr int kStopTries = 3;
bool StopMotor(BoardSession& session, BoardState& s, const Field& run) {
  for (int i = 0; i < kStopTries; ++i) {
    const Config before = s.config;
    run.Set(s.config, 0);
    if (s.config != before) s.MarkUserChange(before);
    bool clean = false;
    const std::uint32_t written = WriteChangedWords(session, s, clean);
    if (clean && CheckWrittenWords(session, s, written) && written != 0) return true;
    // Nothing sent: the image already held the stop; send it again from the
    // chip's word as the read-back left it.
    if (written == 0) s.configWritten[run.reg] = run.Update(s.configWritten[run.reg], 1);
  }
  // Never a quiet end with a motor that may turn: the user must know.
  session.notices().Tell({Problem::kReadBack,
                          "the motor may still be running: the chip did not take the capture's stop",
                          "stop it (q7215ctl set RUN=0, or the panel's STOP) before you touch the motor",
                          1u << run.reg});
  return false;
}

/// One sample: command 3 and the block read; false when no sample came.
bool TakeSample(BoardSession& session, BoardState& s, double t0, const StepRequest& request,
                std::vector<StepSample>& samples) {
  BoardLink& link = session.link();
  const std::size_t failuresBefore = session.BeginSequence();
  const double t = std::chrono::duration<double>(link.pauser().Now()).count() - t0;
  const TransferResult block = ReadAcquisitionBlock(link, s);
  if (block != TransferResult::kOk || session.TransferFailures() != failuresBefore) return false;
  samples.push_back({t, MakeReadbackRecord(std::chrono::system_clock::now(), s.boardWords, s.config, request.npp,
                                           request.rShunt)});
  return true;
}

/// Whether the speed of the samples of the last kSpinUpHold stayed within
/// kSpinUpBand of their mean (a motor at rest never holds still here: it has
/// not started yet).
bool HeldStill(const std::vector<StepSample>& recent) {
  if (recent.empty() || recent.back().time - recent.front().time < kSpinUpHold.count()) return false;
  const double from = recent.back().time - kSpinUpHold.count();
  double least = 0, most = 0, sum = 0;
  std::size_t n = 0;
  for (auto it = recent.rbegin(); it != recent.rend() && it->time >= from; ++it) {
    const std::optional<double>& v = it->record.values[Readback::kSpeed];
    if (!v) return false;
    least = n == 0 ? *v : std::min(least, *v);
    most = n == 0 ? *v : std::max(most, *v);
    sum += *v;
    ++n;
  }
  const double mean = sum / static_cast<double>(n);
  return n >= 2 && mean > 0 && most - least <= kSpinUpBand * mean;
}

/// Reads blocks until the motor's speed holds still (HeldStill) or
/// `request.spinUpLongest` has passed: the motor is at its start value
/// before the first sample. False when the board fell silent meanwhile.
bool AwaitSteadySpeed(BoardSession& session, BoardState& s, const StepRequest& request) {
  std::vector<StepSample> recent;
  std::size_t silentRun = 0;
  const double t0 = std::chrono::duration<double>(session.link().pauser().Now()).count();
  while (!session.StopRequested() &&
         std::chrono::duration<double>(session.link().pauser().Now()).count() - t0 < request.spinUpLongest.count()) {
    if (!TakeSample(session, s, t0, request, recent)) {
      if (++silentRun >= kStepSilentReads) return false;
      continue;
    }
    silentRun = 0;
    if (HeldStill(recent)) return true;
  }
  return true;
}

bool ResetReported(const BoardState& s) { return (s.boardWords[slot::kStatus43] >> 14) & 1; }

/// The capture once the chip's words it needs are in `s`.
StepCapture CaptureFrom(BoardSession& session, BoardState& s, const StepRequest& request);

}  // namespace

std::vector<TimedValue> TraceOf(const std::vector<StepSample>& samples, Readback id) {
  std::vector<TimedValue> trace;
  for (const StepSample& s : samples)
    if (const std::optional<double>& v = s.record.values[id]) trace.push_back({s.time, *v});
  return trace;
}

StepCapture CaptureStep(BoardSession& session, const StepRequest& request) {
  BoardState s;
  if (!ReadChip(session, s) || session.StopRequested()) return {};
  return CaptureFrom(session, s, request);
}

StepCapture CaptureStep(BoardSession& session, BoardState& s, const StepRequest& request) {
  const Field& field = request.field ? *request.field : FieldByName("DI");
  if (!ReadChipPart(session, s, RegistersOf({&field, &FieldByName("RUN")}), "the read of the step's registers") ||
      session.StopRequested())
    return {};
  return CaptureFrom(session, s, request);
}

namespace {

StepCapture CaptureFrom(BoardSession& session, BoardState& s, const StepRequest& request) {
  StepCapture out;
  const Field& field = request.field ? *request.field : FieldByName("DI");
  const Field& run = FieldByName("RUN");
  const bool running = run.Get(s.config) != 0;
  if (!running && !request.run) {
    session.notices().Tell({Problem::kBadValue, "the motor is not running: nothing was sent",
                            "start it first, or ask the capture to start it for the step (--run)"});
    return out;
  }

  // The start value first, then the motor, so it starts towards that value.
  {
    const std::size_t failuresBefore = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
    bool ok = WriteFieldAndCheck(session, s, field, request.startCode);
    if (ok && !running) {
      // Once the start has gone out the motor may turn, whether or not its
      // read-back came: the capture stops it again however it ends.
      out.motorStarted = true;
      ok = WriteFieldAndCheck(session, s, run, 1);
    }
    // The motor reaches the start value (a motor just started, or one that
    // ran at another speed) before the first sample.
    if (ok && !AwaitSteadySpeed(session, s, request)) {
      session.notices().Tell({Problem::kLink, "the board fell silent while the motor reached the start value", ""});
      ok = false;
    }
    if (!ok || !session.SequenceRanCleanly(failuresBefore, "the step's start")) {
      out.end = StepCapture::End::kFailed;
      if (out.motorStarted) {
        session.BeginSequence(BoardSession::OnStop::kRunToEnd);
        out.motorLeftRunning = !StopMotor(session, s, run);
      }
      return out;
    }
  }

  // A reset the chip reported before the capture (its power-on report, not
  // cleared yet) says nothing of one during it; a report that appears
  // during it means the chip's registers may be back at their defaults.
  // With the old report still standing, the read-back of the end value
  // after the capture is what shows a reset.
  const bool resetReportedBefore = ResetReported(s);
  const double t0 = std::chrono::duration<double>(session.link().pauser().Now()).count();
  const auto elapsed = [&] { return std::chrono::duration<double>(session.link().pauser().Now()).count() - t0; };
  const double beforeS = std::chrono::duration<double>(request.before).count();
  const double endS = beforeS + std::chrono::duration<double>(request.after).count();
  bool stepped = false;
  std::size_t silentRun = 0;
  // A reply that does not come costs one reply's wait on this line, not the
  // port's whole time-out: a lost sample is a gap, not a stall.
  BoardLink& link = session.link();
  const bool promptSilence = link.promptSilence();
  link.setPromptSilence(true);
  out.end = StepCapture::End::kDone;
  while (elapsed() < endS || !stepped) {
    if (session.StopRequested()) {
      out.end = StepCapture::End::kStopped;
      break;
    }
    if (!stepped && elapsed() >= beforeS) {
      // The step goes out between two samples; its moment is when its frame
      // was handed to the port.
      const Config before = s.config;
      field.Set(s.config, request.endCode);
      s.MarkUserChange(before);
      const std::size_t failuresBefore = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
      out.stepTime = elapsed();
      WriteChangedRegisters(session.link(), s);
      stepped = true;
      if (!session.SequenceRanCleanly(failuresBefore, "the step")) {
        out.end = StepCapture::End::kFailed;
        break;
      }
      continue;
    }
    if (TakeSample(session, s, t0, request, out.samples)) {
      silentRun = 0;
      if (!resetReportedBefore && ResetReported(s)) {
        session.notices().Tell({Problem::kLink, "the chip reported a reset during the capture",
                                "its registers may be back at their defaults: read the chip before going on"});
        out.end = StepCapture::End::kFailed;
        break;
      }
    } else {
      ++out.lost;
      if (++silentRun >= kStepSilentReads) {
        session.notices().Tell({Problem::kLink, "the board fell silent during the capture", ""});
        out.end = StepCapture::End::kFailed;
        break;
      }
    }
  }

  link.setPromptSilence(promptSilence);

  // The end value as the chip took it, and a motor the capture started
  // stopped again, whatever ended the sampling.
  const std::size_t failuresBefore = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  bool tidy = true;
  if (stepped) tidy = CheckWrittenWords(session, s, 1u << field.reg);
  // A sample may already have taken the chip's word from the block (the
  // demand readback), so the read-back above may have nothing left to
  // check: the end value counts only where the chip is known to hold it.
  if (stepped && tidy && (!s.ChipKnown(field.reg) || field.Get(s.configWritten) != request.endCode)) {
    session.notices().Tell({Problem::kReadBack,
                            "the chip does not hold the end value of the step: it did not take the step's write",
                            {}, 1u << field.reg});
    tidy = false;
  }
  if (out.motorStarted) {
    out.motorLeftRunning = !StopMotor(session, s, run);
    tidy = !out.motorLeftRunning && tidy;
  }
  if ((!session.SequenceRanCleanly(failuresBefore, "the step's end") || !tidy) && out.end == StepCapture::End::kDone)
    out.end = StepCapture::End::kFailed;

  const std::vector<TimedValue> speed = TraceOf(out.samples, Readback::kSpeed);
  const std::vector<TimedValue> current = TraceOf(out.samples, Readback::kCurrent);
  out.metrics = MeasureStep({speed, current, out.stepTime, out.lost});
  return out;
}

}  // namespace

}  // namespace motavik::services
