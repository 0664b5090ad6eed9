// Automatic tuning: register fields computed from four facts about the motor
// (maximum speed, pole pairs, acceleration, PWM period). Pure functions in
// IEEE double precision, in the order the formulas are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/register_model.h"

namespace motavik {

/// SGL code of the entry nearest one tenth of the electrical frequency.
int ComputeInitialSgl(double maxSpeed, int polePairIndex);

struct SgAndSgl {
  int sg = 0;
  int sgl = 0;
};
/// Nothing when maxSpeed <= 0 or any index is below 0.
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
/// Nothing when maxSpeed <= 0 or any index is below 0.
std::optional<TuningFields> ComputeTuningFields(double maxSpeed, int polePairIndex, int accelIndex);

/// BS code of the list entry that names a choice: 3 -> code 2 ("3"), 6 -> code 3 ("6").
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

/// Why tuning cannot run, or nothing when it can: "" never returned.
std::optional<std::string> TuningInputProblem(const TuningInput& in);

/// The full plan, or nothing when TuningInputProblem reports a problem.
std::optional<TuningPlan> PlanTuning(const TuningInput& in);

/// Applies a plan: each store with the field update, then Npp's low byte.
void ApplyTuning(const TuningPlan& plan, Config& config, std::int32_t& npp);

}  // namespace motavik
