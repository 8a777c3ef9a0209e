#include "coverage/tally.h"

#include <cmath>
#include <limits>

namespace kelvora::coverage {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kParamNames[4] = {"alpha", "beta", "gamma", "lambda"};

struct Quantity {
  std::string name;
  double cut;
  size_t index;
};

// The reported quantities: the free parameters, then thresholds and slopes at every cut.
std::vector<Quantity> Quantities(const JobDesign& design) {
  std::vector<Quantity> list;
  for (size_t i = 0; i < 4; i++)
    if (design.free[i]) list.push_back({kParamNames[i], kNaN, i});
  const size_t nCuts = design.cuts.size();
  for (size_t j = 0; j < nCuts; j++) list.push_back({"threshold", design.cuts[j], 4 + j});
  for (size_t j = 0; j < nCuts; j++) list.push_back({"slope", design.cuts[j], 4 + nCuts + j});
  return list;
}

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

void Tally(const JobDesign& design, const Truth& truth,
           const std::vector<ExperimentResult>& results, CoverageReport* report) {
  report->failed = 0;
  report->failures.clear();
  uint32_t used = 0;
  for (const ExperimentResult& r : results) {
    if (r.ok) {
      used++;
      continue;
    }
    report->failed++;
    bool known = false;
    for (Failure& f : report->failures)
      if (f.message == r.error) {
        f.count++;
        known = true;
      }
    if (!known) report->failures.push_back({r.error, 1});
  }

  const size_t levels = design.conf.size();
  const auto pairs = SymmetricPairs(design.conf);
  std::vector<Kind> kinds{Kind::kPercentile, Kind::kBCa};
  if (design.bootstrapT) kinds.push_back(Kind::kBootstrapT);
  if (design.calibrated) kinds.push_back(Kind::kCalibrated);

  report->intervals.clear();
  report->estimates.clear();
  for (const Quantity& q : Quantities(design)) {
    const double t = truth.values[q.index];
    if (!std::isfinite(t)) continue;  // a quantity the truth does not have
    for (Kind kind : kinds) {
      for (auto [lo, hi] : pairs) {
        uint32_t covered = 0, below = 0, above = 0, nan = 0;
        for (const ExperimentResult& r : results) {
          if (!r.ok) continue;
          const std::vector<double>& l = r.limits[static_cast<int>(kind)];
          const double lower = l[q.index * levels + lo], upper = l[q.index * levels + hi];
          if (std::isnan(lower) || std::isnan(upper))
            nan++;
          else if (t < lower)
            below++;
          else if (t > upper)
            above++;
          else
            covered++;
        }
        IntervalRow row;
        row.quantity = q.name;
        row.cut = q.cut;
        row.kind = kind;
        row.lowerLevel = design.conf[lo];
        row.upperLevel = design.conf[hi];
        row.experiments = used;
        row.coverage = Share(covered, used);
        row.below = Share(below, used);
        row.above = Share(above, used);
        row.nan = Share(nan, used);
        row.coverageSe = ShareSe(row.coverage, used);
        row.belowSe = ShareSe(row.below, used);
        row.aboveSe = ShareSe(row.above, used);
        row.nanSe = ShareSe(row.nan, used);
        report->intervals.push_back(row);
      }
    }
    EstimateRow e;
    e.quantity = q.name;
    e.cut = q.cut;
    e.truth = t;
    double sum = 0, squares = 0;
    for (const ExperimentResult& r : results) {
      const double v = r.ok ? r.estimates[q.index] : kNaN;
      if (std::isnan(v)) continue;
      sum += v;
      squares += (v - t) * (v - t);
      e.experiments++;
    }
    e.mean = e.experiments == 0 ? kNaN : sum / e.experiments;
    e.bias = e.mean - t;
    e.rmse = e.experiments == 0 ? kNaN : std::sqrt(squares / e.experiments);
    report->estimates.push_back(e);
  }
}

}  // namespace kelvora::coverage
