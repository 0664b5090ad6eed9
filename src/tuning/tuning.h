// Automatic tuning: register fields computed from four facts about the motor
// (maximum speed, pole pairs, acceleration, PWM period). Pure functions in
// IEEE double precision, in the order the formulas are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/register_model.h"

namespace motavik {

/// Acceleration list: index i means i + 1 percent of the maximum speed per
/// second, up to this many percent.
inline constexpr int kAccelerationPercentMax = 40;

/// SGL code of the entry nearest one tenth of the electrical frequency.
int ComputeInitialSgl(double maxSpeed, int polePairIndex);

struct SgAndSgl {
  int sg = 0;
  int sgl = 0;
};
/// Nothing when maxSpeed <= 0 (or not finite) or any index is outside its
/// list (below 0: nothing selected).
std::optional<SgAndSgl> ComputeSgAndSgl(double maxSpeed, int polePairIndex, int pwCode,
                                        int accelIndex, int startSgl);

struct TuningFields {
  int cp = 0, ci = 0, cpt = 0, cit = 0;
  int bw = 0;
  int bsChoice = 0;  // 3 or 6: the BEMF sampling the entry names
  int sr = 0;        // limited to 7
  int sf2 = 0;
  int di = 0;
  int sts = 0;       // limited to 15
  int sfs = 0;
};
/// Nothing when maxSpeed <= 0 (or not finite) or any index is outside its
/// list (below 0: nothing selected).
std::optional<TuningFields> ComputeTuningFields(double maxSpeed, int polePairIndex, int accelIndex);

/// BS code of the list entry that names a choice: 3 -> code 2 ("3"), 6 -> code 3 ("6");
/// 1 -> 0, 2 -> 1; 0 for a choice no entry names.
int BsCodeForChoice(int choice);

struct TuningInput {
  std::int64_t maxSpeed = 0;  // rpm
  int polePairIndex = -1;     // list index: pole pairs - 1
  int accelIndex = -1;        // list index: percent - 1
  int pwCode = -1;            // PW code = period list index
};

/// One stored field, in store order.
struct TunedField {
  std::string_view name;
  std::int64_t code;
};

struct TuningPlan {
  std::vector<TunedField> stores;  // the 29 stores in order (SGL and SR twice)
  int polePairs = 0;               // the new Npp low byte
};

/// The four facts tuning computes from, in the order the tuning window asks
/// for them.
enum class TuningFact { kMaxSpeed, kPolePairs, kAcceleration, kPwmPeriod };

/// Every fact the input lacks, in that order: a speed not above 0, an index
/// outside its list (below 0: nothing selected). Empty when tuning can run.
std::vector<TuningFact> MissingTuningFacts(const TuningInput& in);

/// Why tuning cannot run (the first fact missing), or nothing when it can:
/// "" never returned.
std::optional<std::string> TuningInputProblem(const TuningInput& in);

/// The full plan, or nothing when TuningInputProblem reports a problem.
std::optional<TuningPlan> PlanTuning(const TuningInput& in);

/// The stores of a plan with each field once, at its first position, holding
/// the code it ends with (SGL's final code, not its starting one).
std::vector<TunedField> FinalStores(const TuningPlan& plan);

/// Applies a plan: each store with the field update, then Npp's low byte.
void ApplyTuning(const TuningPlan& plan, Config& config, std::int32_t& npp);

}  // namespace motavik
