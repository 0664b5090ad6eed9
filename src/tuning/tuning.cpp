#include "tuning/tuning.h"

#include <array>
#include <cmath>

#include "model/field_catalogue.h"
#include "readbacks/fp_rounding.h"

namespace motavik {
namespace {

constexpr int kLargestSglCode = 31;
constexpr int kLargestSgCode = 15;
constexpr int kLargestSrCode = 7;
constexpr int kLargestStsCode = 15;
constexpr int kSmallestSf2Code = 4;
constexpr int kLargestSf2Code = 15;

/// SGL entry i stands for kSglBaseHz + kSglStepHz * i.
constexpr double kSglBaseHz = 6.3;
constexpr double kSglStepHz = 6.4;
constexpr double kSglHalfStepHz = 3.2;

/// Electrical frequency in Hz at the maximum speed: ((index + 1) * S) / 60.
double ElectricalFrequency(double maxSpeed, int polePairIndex) {
  return ((polePairIndex + 1.0) * maxSpeed) / 60.0;
}

/// Truncation toward zero, limited to [lo, hi] (NaN gives lo). Limiting the
/// truncated double before converting keeps the conversion defined for any
/// value; within the limits the result is the plain truncation.
int TruncWithin(double value, int lo, int hi) {
  const double t = std::trunc(value);
  if (!(t >= lo)) return lo;  // also NaN
  if (t > hi) return hi;
  return static_cast<int>(t);
}

bool UsableSpeed(double maxSpeed) { return maxSpeed > 0 && std::isfinite(maxSpeed); }

/// Speed-loop and commutation gains by the first row whose bound on the
/// acceleration A (Hz per second) holds; the last row has no bound.
struct GainRow {
  double maxAccel;
  int cp, ci, cpt, cit;
};
constexpr std::array<GainRow, 10> kGainRows = {{
    {1.5, 1, 1, 2, 1},
    {3.0, 4, 2, 4, 2},
    {10.0, 5, 3, 5, 3},
    {15.0, 6, 4, 6, 4},
    {20.0, 7, 5, 7, 5},
    {25.0, 8, 6, 8, 6},
    {35.0, 9, 7, 9, 7},
    {55.0, 10, 8, 10, 8},
    {85.0, 11, 9, 11, 9},
    {115.0, 12, 10, 12, 10},
}};
constexpr GainRow kGainsAbove115 = {0, 13, 11, 13, 11};

const GainRow& GainsFor(double accel) {
  for (const GainRow& row : kGainRows)
    if (accel <= row.maxAccel) return row;
  return kGainsAbove115;
}

/// SFS code = index of the first bound that the start-up frequency step M
/// (Hz) does not exceed; 15 ("15 Hz") above the last bound.
constexpr std::array<double, 15> kSfsBounds = {0.0188, 0.0375, 0.075, 0.15, 0.3, 0.6, 0.9, 1.25,
                                               1.75,   2.25,   2.75,  4.0,  6.5, 9.0, 12.5};
constexpr int kSfsAboveBounds = 15;

int SfsFor(double step) {
  for (std::size_t i = 0; i < kSfsBounds.size(); ++i)
    if (step <= kSfsBounds[i]) return static_cast<int>(i);
  return kSfsAboveBounds;
}

/// BEMF sampling choices and the BS code of the list entry naming each
/// (entries "1", "2", "3", "6").
struct BsEntry {
  int choice;
  int code;
};
constexpr std::array<BsEntry, 4> kBsEntries = {{{1, 0}, {2, 1}, {3, 2}, {6, 3}}};

/// Fixed values that tuning always stores, by name.
constexpr std::int64_t kSf1 = 0;   // "0.5 Hz"
constexpr std::int64_t kSd1 = 2;   // "18.75 %"
constexpr std::int64_t kSd2 = 3;   // "25.00 %"
constexpr std::int64_t kSl = 0;    // " 0 x SR"
constexpr std::int64_t kSh = 7;    // "1023 x SR"
constexpr std::int64_t kDv = 0;    // "Disabled"
constexpr std::int64_t kStm = 0;   // "Disabled"
constexpr std::int64_t kHt = 10;   // "2.00 s"
constexpr std::int64_t kHd = 1;    // "6.250 %"
constexpr std::int64_t kHr = 0;    // "0"
constexpr std::int64_t kBf = 1;    // "200 us"
constexpr std::int64_t kDil = 0;   // "Enabled"
constexpr std::int64_t kVil = 15;  // "16/16"

bool IndexWithin(int index, int count) { return index >= 0 && index < count; }

int PwCodeCount() { return static_cast<int>(kPwField.CodeCount()); }

}  // namespace

int ComputeInitialSgl(double maxSpeed, int polePairIndex) {
  double x = ElectricalFrequency(maxSpeed, polePairIndex);
  x = RoundedToDouble(x / 10.0) - kSglBaseHz;
  int d = x < 0 ? 0 : TruncWithin(x / kSglStepHz, 0, kLargestSglCode);
  if (x > 0) x = std::fmod(x, kSglStepHz);
  if (x > kSglHalfStepHz) d = d + 1;
  return d > kLargestSglCode ? kLargestSglCode : d;
}

std::optional<SgAndSgl> ComputeSgAndSgl(double maxSpeed, int polePairIndex, int pwCode,
                                        int accelIndex, int startSgl) {
  if (!UsableSpeed(maxSpeed) || !IndexWithin(polePairIndex, PolePairField::kListEntries) ||
      !IndexWithin(accelIndex, kAccelerationPercentMax) || !IndexWithin(pwCode, PwCodeCount()))
    return std::nullopt;
  const double period = RoundedToDouble(pwCode * 8e-07) + 2.005e-05;  // seconds
  double sglHz = RoundedToDouble(startSgl * kSglStepHz) + kSglBaseHz;
  const int a = accelIndex + 1;

  // Gain v = ((a * 2^20) * T) / E; SG entry i stands for the gain 2i + 1.
  const auto gainEntry = [&] {
    const double v = ((a * 1048576.0) * period) / sglHz;
    return std::trunc((v - 1.0) / 2.0);
  };
  double g = gainEntry();
  int raises = 0;
  while (g > 16) {
    sglHz = sglHz + kSglStepHz;
    ++raises;
    g = gainEntry();
  }
  SgAndSgl out;
  out.sg = g > kLargestSgCode ? kLargestSgCode : g < 0 ? 0 : static_cast<int>(g);
  out.sgl = startSgl + raises;
  return out;
}

std::optional<TuningFields> ComputeTuningFields(double maxSpeed, int polePairIndex,
                                                int accelIndex) {
  if (!UsableSpeed(maxSpeed) || !IndexWithin(polePairIndex, PolePairField::kListEntries) ||
      !IndexWithin(accelIndex, kAccelerationPercentMax))
    return std::nullopt;
  const double fe = ElectricalFrequency(maxSpeed, polePairIndex);
  const double accel = (fe / 100.0) * (accelIndex + 1);  // Hz per second

  TuningFields t;
  t.bw = fe > 250.0 ? 6 : 3;
  t.bsChoice = accel >= 40.0 ? 3 : 6;

  const GainRow& gains = GainsFor(accel);
  t.cp = gains.cp;
  t.ci = gains.ci;
  t.cpt = gains.cpt;
  t.cit = gains.cit;

  // Speed resolution: the smallest step r = 0.1 * 2^n whose 1023 counts
  // reach fe. SR is limited to its largest code; DI uses the full r.
  int n = 0;
  double r = 0.1;
  while (fe > r * 1023.0) {
    n = n + 1;
    r = r + r;
  }
  t.sr = n > kLargestSrCode ? kLargestSrCode : n;

  // SF2 entry i stands for 10 + 2.5 i Hz; the entry at or below fe / 20.
  t.sf2 = TruncWithin((fe / 20.0 - 10.0) / 2.5, kSmallestSf2Code, kLargestSf2Code);
  t.di = TruncWithin(fe / (2.0 * r), 0, 0x3FF);

  // Start-up ramp: the number k of 20 ms steps (L = 0.02 k seconds, formed by
  // repeated addition) until one step raises the frequency by 0.0125 Hz.
  // Past the largest STS code the loop stops: every longer ramp also ends
  // with a step M below the first SFS bound, so SFS is 0 either way.
  const double q = accel / 4.0;
  double length = 0.02;
  int k = 1;
  while (length * q < 0.0125 && k <= kLargestStsCode) {
    length = length + 0.02;
    k = k + 1;
  }
  t.sts = k > kLargestStsCode ? kLargestStsCode : k;
  t.sfs = SfsFor(q * length);
  return t;
}

int BsCodeForChoice(int choice) {
  for (const BsEntry& e : kBsEntries)
    if (e.choice == choice) return e.code;
  return 0;
}

std::vector<TuningFact> MissingTuningFacts(const TuningInput& in) {
  std::vector<TuningFact> missing;
  if (in.maxSpeed <= 0) missing.push_back(TuningFact::kMaxSpeed);
  if (!IndexWithin(in.polePairIndex, PolePairField::kListEntries)) missing.push_back(TuningFact::kPolePairs);
  if (!IndexWithin(in.accelIndex, kAccelerationPercentMax)) missing.push_back(TuningFact::kAcceleration);
  if (!IndexWithin(in.pwCode, PwCodeCount())) missing.push_back(TuningFact::kPwmPeriod);
  return missing;
}

std::optional<std::string> TuningInputProblem(const TuningInput& in) {
  const std::vector<TuningFact> missing = MissingTuningFacts(in);
  if (missing.empty()) return std::nullopt;
  switch (missing.front()) {
    case TuningFact::kMaxSpeed: return "Set a maximum motor speed above 0 first.";
    case TuningFact::kPolePairs: return "Select the number of pole pairs.";
    case TuningFact::kAcceleration: return "Select the desired acceleration.";
    case TuningFact::kPwmPeriod: return "Select the PWM switching period.";
  }
  return "The tuning input is incomplete.";
}

std::optional<TuningPlan> PlanTuning(const TuningInput& in) {
  if (TuningInputProblem(in)) return std::nullopt;
  const auto speed = static_cast<double>(in.maxSpeed);
  const int initialSgl = ComputeInitialSgl(speed, in.polePairIndex);
  const std::optional<SgAndSgl> sg =
      ComputeSgAndSgl(speed, in.polePairIndex, in.pwCode, in.accelIndex, initialSgl);
  const std::optional<TuningFields> t = ComputeTuningFields(speed, in.polePairIndex, in.accelIndex);
  if (!sg || !t) return std::nullopt;

  TuningPlan plan;
  plan.stores = {
      {"PW", in.pwCode},
      {"SGL", initialSgl},
      {"SGL", sg->sgl},
      {"SG", sg->sg},
      {"SR", t->sr},
      {"CPT", t->cpt},
      {"CIT", t->cit},
      {"CP", t->cp},
      {"CI", t->ci},
      {"SR", t->sr},
      {"SF2", t->sf2},
      {"STS", t->sts},
      {"SFS", t->sfs},
      {"SF1", kSf1},
      {"SD1", kSd1},
      {"SD2", kSd2},
      {"SL", kSl},
      {"SH", kSh},
      {"BS", BsCodeForChoice(t->bsChoice)},
      {"BW", t->bw},
      {"DV", kDv},
      {"STM", kStm},
      {"HT", kHt},
      {"HD", kHd},
      {"HR", kHr},
      {"DI", t->di},
      {"BF", kBf},
      {"DIL", kDil},
      {"VIL", kVil},
  };
  plan.polePairs = in.polePairIndex + 1;
  return plan;
}

std::vector<TunedField> FinalStores(const TuningPlan& plan) {
  std::vector<TunedField> out;
  for (const TunedField& store : plan.stores) {
    bool seen = false;
    for (TunedField& kept : out) {
      if (kept.name == store.name) {
        kept.code = store.code;
        seen = true;
      }
    }
    if (!seen) out.push_back(store);
  }
  return out;
}

void ApplyTuning(const TuningPlan& plan, Config& config, std::int32_t& npp) {
  for (const TunedField& store : plan.stores) FieldByName(store.name).Set(config, store.code);
  npp = PolePairField::FromIndex(npp, plan.polePairs - 1);
}

}  // namespace motavik
