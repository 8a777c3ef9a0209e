/*
 * Explains a NaN in bootstrap results by elimination. The public functions that return a NanReason
 * clear the text, give kNone for a number, and let Missing rule out the causes they share (no
 * estimate, no runs, no usable refit) before testing their own. Their input is LimitInputs, whose
 * sim must hold one entry per run when it is not null. For a level on psi, AddPsiLevel has to
 * complete that struct first, or an unreached level looks like a missing estimate or a failed
 * refit. NanNotes gathers the resulting reasons by code for a table.
 */
#include "jobs/nan_reasons.h"

#include <cmath>
#include <cstdint>

#include "jobs/summary.h"
#include "stats/limits.h"

namespace kelvora::jobs {

namespace {

// Counts the refits that gave a value. This count, not in.runs, is the R that decides which levels
// can be resolved. A null sim counts as 0.
size_t Valid(const LimitInputs& in) {
  size_t m = 0;
  for (size_t r = 0; in.sim != nullptr && r < in.runs; ++r) m += !std::isnan(in.sim[r]);
  return m;
}

std::string Number(double v) { return SummaryNumber(v); }

// psiLevel stays NaN until AddPsiLevel sets it, so NaN marks a column that is not on psi.
bool OnPsi(const LimitInputs& in) { return !std::isnan(in.psiLevel); }

// What precedes the reason: no estimate, no runs, no refit that worked.
NanReason Missing(const LimitInputs& in, size_t valid, std::string* text) {
  if (std::isnan(in.est)) {
    // The range is open: with gamma 0.02 and lambda 0.25 it runs from 0.02 to 0.75, and a level of
    // exactly 0.75 is outside. The negated test also takes this branch when a bound is NaN.
    if (OnPsi(in) && !(in.psiLevel > in.psiLow && in.psiLevel < in.psiHigh)) {
      *text = "level " + Number(in.psiLevel) + " outside the fitted psi range [" +
              Number(in.psiLow) + ", " + Number(in.psiHigh) + "]";
      return NanReason::kOutsidePsi;
    }
    *text = "no estimate to bootstrap";
    return NanReason::kNoEstimate;
  }
  if (in.runs == 0 || in.sim == nullptr) {
    *text = "no bootstrap runs (#runs 0)";
    return NanReason::kNoRuns;
  }
  // Has to come before the plain test for valid == 0, which also holds here: an unreached run is
  // one whose refit did work, so "refits failed" would mislead.
  if (valid == 0 && in.unreached > 0) {
    *text = "level " + Number(in.psiLevel) + " outside the refitted psi range in every run";
    return NanReason::kOutsidePsi;
  }
  if (valid == 0) {
    *text = "refits failed: none of " + std::to_string(in.runs) + " gave a value";
    return NanReason::kRefitsFailed;
  }
  return NanReason::kNone;
}

}  // namespace

const char* ReasonCode(NanReason reason) {
  switch (reason) {
    case NanReason::kNone: return "";
    case NanReason::kNoEstimate: return "no-estimate";
    case NanReason::kNoRuns: return "no-runs";
    case NanReason::kRefitsFailed: return "refits-failed";
    case NanReason::kBeyondRuns: return "beyond-runs";
    case NanReason::kBcaUndefined: return "bca-undefined";
    case NanReason::kCalibratedBeyondRuns: return "calibrated-beyond-runs";
    case NanReason::kSingularInformation: return "singular-information";
    case NanReason::kNotFitted: return "not-fitted";
    case NanReason::kOutsidePsi: return "outside-psi-range";
    case NanReason::kUndefined: return "undefined";
    case NanReason::kUnexplained: return "nan";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default label, so
  // compilers that check enum switches can point out a new enumerator without a code.
  return "nan";
}

NanReason LimitReason(double value, double level, bool bca, const LimitInputs& in,
                      std::string* text) {
  text->clear();
  if (!std::isnan(value)) return NanReason::kNone;
  const size_t valid = Valid(in);
  const NanReason missing = Missing(in, valid, text);
  if (missing != NanReason::kNone) return missing;
  const std::string runs = std::to_string(valid) + " runs";
  if (bca) {
    // Tested before BcaLevel, since no corrected level can be worked out from terms that are not
    // finite.
    if (!std::isfinite(in.z0) || !std::isfinite(in.a)) {
      *text = "BCa terms undefined: the estimate sits on a bound (every refit on one side of it)";
      return NanReason::kBcaUndefined;
    }
    // BCa reads at the corrected level, so that one is checked against the runs: with 39 valid
    // refits the lowest readable level is 1/40 = 0.025, and a requested 0.05 corrected to 0.01 is
    // out of reach.
    const double corrected = BcaLevel(level, in.z0, in.a);
    if (!LevelResolved(corrected, static_cast<uint32_t>(valid))) {
      *text = "corrected level " + Number(corrected) + " beyond what " + runs + " resolve";
      return NanReason::kBeyondRuns;
    }
  } else if (!LevelResolved(level, static_cast<uint32_t>(valid))) {
    *text = "level " + Number(level) + " beyond what " + runs + " resolve";
    return NanReason::kBeyondRuns;
  }
  *text = "not a number";
  return NanReason::kUnexplained;
}

NanReason BootstrapTReason(double value, double level, const double* t, const LimitInputs& in,
                           std::string* text) {
  text->clear();
  if (!std::isnan(value)) return NanReason::kNone;
  const NanReason missing = Missing(in, Valid(in), text);
  if (missing != NanReason::kNone) return missing;
  // Bootstrap-t values are counted apart from the refits, because a refit can give a value and
  // still have singular information. Like sim, t must hold in.runs entries.
  size_t m = 0;
  for (size_t r = 0; t != nullptr && r < in.runs; ++r) m += !std::isnan(t[r]);
  if (m == 0) {
    *text = "no bootstrap-t values: the Fisher information is singular at the estimate or at "
            "every refit";
    return NanReason::kSingularInformation;
  }
  // The limit at p reads the values' quantile at 1 - p, resolved as p is.
  if (!LevelResolved(level, static_cast<uint32_t>(m))) {
    *text = "level " + Number(level) + " beyond what " + std::to_string(m) +
            " bootstrap-t values resolve";
    return NanReason::kBeyondRuns;
  }
  *text = "not a number";
  return NanReason::kUnexplained;
}

NanReason CalibratedReason(double value, double level, const LimitInputs& in,
                           std::string* text) {
  text->clear();
  if (!std::isnan(value)) return NanReason::kNone;
  const NanReason missing = Missing(in, Valid(in), text);
  if (missing != NanReason::kNone) return missing;
  // Here level is the calibrated one, itself NaN without inner shares, so it is tested before it
  // is compared with the runs.
  if (std::isnan(level)) {
    *text = "no calibration shares: the inner refits failed in every run";
    return NanReason::kRefitsFailed;
  }
  // A quantity that does not vary keeps its percentile limit, NaN beyond the runs.
  if (!LevelResolved(level, static_cast<uint32_t>(Valid(in)))) {
    *text = "level " + Number(level) + " beyond what " + std::to_string(Valid(in)) +
            " runs resolve";
    return NanReason::kCalibratedBeyondRuns;
  }
  *text = "not a number";
  return NanReason::kUnexplained;
}

bool OneSidedCalibrated(double value, double level, const LimitInputs& in, std::string* text) {
  text->clear();
  const size_t valid = Valid(in);
  // Unlike the functions above, this one speaks only about a value that is a number; in each other
  // case the text stays empty.
  if (std::isnan(value) || std::isnan(level) || valid == 0 ||
      LevelResolved(level, static_cast<uint32_t>(valid)))
    return false;
  // With R at least 1, 1/(R+1) is at most 0.5 and R/(R+1) at least 0.5, so comparing with 0.5
  // tells which end was passed. For 99 refits, 0.995 lies above 99/100 = 0.99.
  const double r = static_cast<double>(valid);
  *text = level < 0.5 ? "calibrated level " + Number(level) + " below 1/(R+1) = " +
                            Number(1 / (r + 1)) + ": raise #runs"
                      : "calibrated level " + Number(level) + " above R/(R+1) = " +
                            Number(r / (r + 1)) + ": raise #runs";
  return true;
}

NanReason SpreadReason(double value, const LimitInputs& in, std::string* text) {
  text->clear();
  if (!std::isnan(value)) return NanReason::kNone;
  const size_t valid = Valid(in);
  const NanReason missing = Missing(in, valid, text);
  if (missing != NanReason::kNone) return missing;
  // Missing has already dealt with 0 valid refits, so exactly one is left here.
  if (valid < 2) {
    *text = "a spread needs two refits with a value; " + std::to_string(valid) + " gave one";
    return NanReason::kNoRuns;
  }
  *text = "not a number";
  return NanReason::kUnexplained;
}

void AddPsiLevel(LimitInputs* in, double level, double gamma, double lambda,
                 const double* alphaSim) {
  // Needs in->sim and in->runs to be set already. The count restarts at 0, so a second call with
  // another level does not add to the first. A run counts when sim is NaN but alpha is not: sim
  // {0.4, NaN, NaN} with alpha {1.2, 1.3, NaN} gives 1.
  in->psiLevel = level;
  in->psiLow = gamma;
  in->psiHigh = 1 - lambda;
  in->unreached = 0;
  for (size_t r = 0; in->sim != nullptr && alphaSim != nullptr && r < in->runs; ++r)
    in->unreached += std::isnan(in->sim[r]) && !std::isnan(alphaSim[r]);
}

std::string UnreachedText(const LimitInputs& in) {
  const size_t valid = Valid(in);
  // With no estimate or no valid refit there are no limits to qualify, and Missing gives the
  // reason instead. Failed refits are in neither figure: of 10 runs, 7 valid, 2 unreached and 1
  // failed read as "2 of 10" and "the 7".
  if (in.unreached == 0 || valid == 0 || std::isnan(in.est)) return "";
  return "level " + Number(in.psiLevel) + " outside the refitted psi range in " +
         std::to_string(in.unreached) + " of " + std::to_string(in.runs) +
         " runs: the limits rest on the " + std::to_string(valid) + " that reach it";
}

void NanNotes::Add(NanReason reason, const std::string& column) {
  if (reason == NanReason::kNone) return;
  // A linear search through a vector keeps the reasons in order of first occurrence, which a
  // sorted map would lose.
  for (auto& [known, columns] : notes_)
    if (known == reason) {
      columns += ", " + column;
      return;
    }
  notes_.emplace_back(reason, column);
}

// Adding kBeyondRuns for a, kBcaUndefined for b and kBeyondRuns for c gives "beyond-runs: a, c;
// bca-undefined: b".
std::string NanNotes::Text() const {
  std::string out;
  for (const auto& [reason, columns] : notes_)
    out += (out.empty() ? "" : "; ") + std::string(ReasonCode(reason)) + ": " + columns;
  return out;
}

}  // namespace kelvora::jobs
