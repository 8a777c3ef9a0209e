// Why a limit or a spread is NaN: a short code for the tables and a sentence for the summary.
// The percentile rule cannot read a level beyond its runs (1 / (R + 1) to R / (R + 1)); BCa
// reads at a corrected level, which runs off that range, or has no terms at all, when every
// refit lies on one side of an estimate (an estimate on a bound of its prior, typically).
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace kelvora::jobs {

enum class NanReason {
  kNone,          // not NaN
  kNoEstimate,    // "no-estimate": the fit gave no value to bootstrap
  kNoRuns,        // "no-runs": #runs 0, or too few runs for a spread
  kRefitsFailed,  // "refits-failed": no refit gave a value
  kBeyondRuns,    // "beyond-runs": the level (after the BCa correction) lies beyond the runs
  kBcaUndefined,  // "bca-undefined": bias correction or acceleration not finite
  kCalibratedBeyondRuns,  // "calibrated-beyond-runs": the calibrated level lies beyond the runs
  kSingularInformation,   // "singular-information": no bootstrap-t value, the information at
                          // the estimate or at every refit being singular
  kNotFitted,     // "not-fitted": the group could not be fitted (its status says why)
  kOutsidePsi,    // "outside-psi-range": the fitted psi never reaches the level (psi cuts)
  kUndefined,     // "undefined": a correlation of blocks that do not vary, or too few of them
  kUnexplained,   // "nan": none of the above (a NaN among the refits' values, say)
};

const char* ReasonCode(NanReason reason);

// One bundle column: the estimate and the refits' values, and the BCa terms.
struct LimitInputs {
  double est;
  const double* sim;  // one value per run; null or `runs` 0 without runs
  size_t runs;
  double z0;  // bias correction (bc) and acceleration (acc)
  double a;
  // A threshold or slope on psi (AddPsiLevel): its level, the fitted psi range [gamma,
  // 1 - lambda], and the runs whose refit worked but whose curve never reaches the level.
  double psiLevel = std::numeric_limits<double>::quiet_NaN();
  double psiLow = 0, psiHigh = 1;
  size_t unreached = 0;
};

// Makes `in` a column on psi at `level`, for a fit with guess rate `gamma` and lapse rate
// `lambda`; `alphaSim` holds the refits' alpha (NaN where a refit failed), one per run.
void AddPsiLevel(LimitInputs* in, double level, double gamma, double lambda,
                 const double* alphaSim);

// What the summary says of the runs a level of psi was out of reach in, when the others still
// give limits: "level 0.97 outside the refitted psi range in 12 of 120 runs: the limits rest
// on the 108 that reach it"; empty otherwise.
std::string UnreachedText(const LimitInputs& in);

// The reason of a NaN limit at confidence level `level` (percentile, or BCa when `bca`), and
// in `text` what the summary says of it ("level 0.9991 beyond what 999 runs resolve");
// kNone for a limit that is a number.
NanReason LimitReason(double value, double level, bool bca, const LimitInputs& in,
                      std::string* text);

// The reason of a NaN bootstrap-t limit (#do_bootstrap_t) at confidence level `level`, read from
// the bootstrap-t values `t` (in.runs of them, NaN where a refit failed or its information is
// singular).
NanReason BootstrapTReason(double value, double level, const double* t, const LimitInputs& in,
                           std::string* text);

// The reason of a NaN calibrated limit (#calibrate) read at calibrated level `level` (NaN
// when no run has inner shares: the inner refits failed).
NanReason CalibratedReason(double value, double level, const LimitInputs& in, std::string* text);

// A calibrated limit read at a level beyond what the runs resolve is the extreme simulation,
// a one-sided limit: true, with the reason in `text` ("calibrated level 0.003 below 1/(R+1) =
// 0.005: raise #runs"); false for a limit read within the runs.
bool OneSidedCalibrated(double value, double level, const LimitInputs& in, std::string* text);

// The reason of a NaN bootstrap s.d. (fewer than two refits with a value).
NanReason SpreadReason(double value, const LimitInputs& in, std::string* text);

// Gathers "code: column, column" per reason, in the order reasons first occur, for a table's
// `nan` column: "beyond-runs: lims_0.977; bca-undefined: lims_0.023".
class NanNotes {
 public:
  void Add(NanReason reason, const std::string& column);
  std::string Text() const;

 private:
  std::vector<std::pair<NanReason, std::string>> notes_;
};

}  // namespace kelvora::jobs
