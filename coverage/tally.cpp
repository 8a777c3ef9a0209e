#include "coverage/tally.h"

#include <cmath>
#include <limits>

namespace kelvora::coverage {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kParamNames[4] = {"alpha", "beta", "gamma", "lambda"};

double Share(uint32_t count, uint32_t total) { return total == 0 ? kNaN : double(count) / total; }
double ShareSe(double p, uint32_t total) {
  return total == 0 ? kNaN : std::sqrt(p * (1 - p) / total);
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kPercentile:
      return "percentile";
    case Kind::kBCa:
      return "bca";
    case Kind::kBootstrapT:
      return "bootstrap_t";
    case Kind::kCalibrated:
      return "calibrated";
  }
  return "";
}

std::vector<std::pair<size_t, size_t>> SymmetricPairs(const std::vector<double>& conf) {
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0; i < conf.size(); i++) {
    if (!(conf[i] < 0.5)) continue;
    for (size_t j = conf.size(); j-- > i + 1;)
      if (std::fabs(conf[i] + conf[j] - 1) < 1e-9) {
        pairs.emplace_back(i, j);
        break;
      }
  }
  return pairs;
}

Tallies::Tallies(const JobDesign& design, const Truth& truth)
    : kinds_{Kind::kPercentile, Kind::kBCa},
      pairs_(SymmetricPairs(design.conf)),
      conf_(design.conf),
      truth_(truth.values) {
  if (design.bootstrapT) kinds_.push_back(Kind::kBootstrapT);
  if (design.calibrated) kinds_.push_back(Kind::kCalibrated);
  // The free parameters, then thresholds and slopes at every cut; a quantity the truth does
  // not have is left out.
  std::vector<Quantity> all;
  for (size_t i = 0; i < 4; i++)
    if (design.free[i]) all.push_back({kParamNames[i], kNaN, i});
  const size_t nCuts = design.cuts.size();
  for (size_t j = 0; j < nCuts; j++) all.push_back({"threshold", design.cuts[j], 4 + j});
  for (size_t j = 0; j < nCuts; j++) all.push_back({"slope", design.cuts[j], 4 + nCuts + j});
  for (const Quantity& q : all)
    if (std::isfinite(truth_[q.index])) quantities_.push_back(q);
  counts_.resize(quantities_.size() * kinds_.size() * pairs_.size());
  sums_.resize(quantities_.size());
}

void Tallies::Add(const ExperimentResult& r) {
  if (!r.ok) {
    failed_++;
    for (Failure& f : failures_)
      if (f.message == r.error) {
        f.count++;
        return;
      }
    failures_.push_back({r.error, 1});
    return;
  }
  used_++;
  const size_t levels = conf_.size();
  Counts* counts = counts_.data();
  for (size_t qi = 0; qi < quantities_.size(); ++qi) {
    const Quantity& q = quantities_[qi];
    const double t = truth_[q.index];
    for (Kind kind : kinds_) {
      const std::vector<double>& l = r.limits[static_cast<int>(kind)];
      for (auto [lo, hi] : pairs_) {
        Counts& c = *counts++;
        const double lower = l[q.index * levels + lo], upper = l[q.index * levels + hi];
        if (std::isnan(lower) || std::isnan(upper))
          c.nan++;
        else if (t < lower)
          c.below++;
        else if (t > upper)
          c.above++;
        else
          c.covered++;
      }
    }
    const double v = r.estimates[q.index];
    if (std::isnan(v)) continue;
    sums_[qi].sum += v;
    sums_[qi].squares += (v - t) * (v - t);
    sums_[qi].count++;
  }
}

void Tallies::Report(CoverageReport* report) const {
  report->failed = failed_;
  report->failures = failures_;
  report->intervals.clear();
  report->estimates.clear();
  const Counts* counts = counts_.data();
  for (size_t qi = 0; qi < quantities_.size(); ++qi) {
    const Quantity& q = quantities_[qi];
    for (Kind kind : kinds_) {
      for (auto [lo, hi] : pairs_) {
        const Counts& c = *counts++;
        IntervalRow row;
        row.quantity = q.name;
        row.cut = q.cut;
        row.kind = kind;
        row.lowerLevel = conf_[lo];
        row.upperLevel = conf_[hi];
        row.experiments = used_;
        row.coverage = Share(c.covered, used_);
        row.below = Share(c.below, used_);
        row.above = Share(c.above, used_);
        row.nan = Share(c.nan, used_);
        row.coverageSe = ShareSe(row.coverage, used_);
        row.belowSe = ShareSe(row.below, used_);
        row.aboveSe = ShareSe(row.above, used_);
        row.nanSe = ShareSe(row.nan, used_);
        report->intervals.push_back(row);
      }
    }
    EstimateRow e;
    e.quantity = q.name;
    e.cut = q.cut;
    e.truth = truth_[q.index];
    e.experiments = sums_[qi].count;
    e.mean = e.experiments == 0 ? kNaN : sums_[qi].sum / e.experiments;
    e.bias = e.mean - e.truth;
    e.rmse = e.experiments == 0 ? kNaN : std::sqrt(sums_[qi].squares / e.experiments);
    report->estimates.push_back(e);
  }
}

}  // namespace kelvora::coverage
