/*
 * Counts, for each quantity, kind of limits and pair of levels, how often the truth lies inside,
 * below or above the interval, and sums the estimates for their mean, bias and rmse. The
 * constructor fixes the layout; Add and Report walk the counts with one running pointer, so their
 * nested loops must keep the same order. Write puts the raw estimates of a share into bytes in
 * place of its sums, and Read and Append make the sums anew through AddEstimates. Append adds
 * counts cell by cell, so it first asks SameCheck whether the layouts agree.
 */
#include "coverage/tally.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvora::coverage {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kParamNames[4] = {"alpha", "beta", "gamma", "lambda"};

// NaN rather than 0 when no experiment was used, so that an empty check does not read as one that
// never covers.
double Share(uint32_t count, uint32_t total) { return total == 0 ? kNaN : double(count) / total; }
// The binomial standard error: p = 0.95 over 1000 experiments gives sqrt(0.95 * 0.05 / 1000),
// about 0.0069. It is 0 when p is 0 or 1.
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
    case Kind::kPosterior:
      return "posterior";
    case Kind::kProfile:
      return "profile";
  }
  return "";
}

// Levels 0.025, 0.05, 0.5, 0.95, 0.975 give the pairs (0, 4) and (1, 3); 0.5 and a level without
// its mirror give none. The levels must ascend, since a partner is sought only after i.
std::vector<std::pair<size_t, size_t>> SymmetricPairs(const std::vector<double>& conf) {
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0; i < conf.size(); i++) {
    if (!(conf[i] < 0.5)) continue;
    // The test compares before it decrements, so j runs from the last index down to i + 1 and
    // cannot wrap below zero.
    for (size_t j = conf.size(); j-- > i + 1;)
      if (std::fabs(conf[i] + conf[j] - 1) < 1e-9) {
        pairs.emplace_back(i, j);
        break;
      }
  }
  return pairs;
}

Tallies::Tallies(const JobDesign& design, const Truth& truth)
    : pairs_(SymmetricPairs(design.conf)), conf_(design.conf), truth_(truth.values) {
  // The bootstrap's kinds need its runs; a job without runs has only its posterior and its
  // profile limits.
  if (design.runs > 0) kinds_ = {Kind::kPercentile, Kind::kBCa};
  if (design.runs > 0 && design.bootstrapT) kinds_.push_back(Kind::kBootstrapT);
  if (design.runs > 0 && design.calibrated) kinds_.push_back(Kind::kCalibrated);
  if (design.posterior) kinds_.push_back(Kind::kPosterior);
  if (design.profile) kinds_.push_back(Kind::kProfile);
  // The free parameters, then thresholds and slopes at every cut; a quantity the truth does
  // not have is left out.
  std::vector<Quantity> all;
  // The index is the quantity's place in the truth, the estimates and the limits: with 3 cuts,
  // parameters have 0 to 3, thresholds 4 to 6, slopes 7 to 9. Leaving a quantity out does not
  // renumber the others.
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

// Keeps one entry for each distinct message, in order of first appearance. failed_ stays the sum
// of the entries' counts, which Read relies on as a check.
void Tallies::AddFailure(const std::string& message, uint32_t count) {
  failed_ += count;
  for (Failure& f : failures_)
    if (f.message == message) {
      f.count += count;
      return;
    }
  failures_.push_back({message, count});
}

// A failed part with an empty range must not leave an entry with a count of 0.
void Tallies::AddFailures(uint32_t count, const std::string& message) {
  if (count > 0) AddFailure(message, count);
}

void Tallies::AddEstimates(const double* estimates) {
  for (size_t qi = 0; qi < quantities_.size(); ++qi) {
    const double v = estimates[quantities_[qi].index];
    // A NaN is skipped for its own quantity only, so a quantity's count can be smaller than used_.
    if (std::isnan(v)) continue;
    const double t = truth_[quantities_[qi].index];
    sums_[qi].sum += v;
    // The squares are taken about the truth, not about the mean, so the rmse includes the bias.
    sums_[qi].squares += (v - t) * (v - t);
    sums_[qi].count++;
  }
}

void Tallies::Add(const ExperimentResult& r) {
  if (!r.ok) {
    AddFailure(r.error, 1);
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
        // Limits lie by quantity, then level: with 5 levels those of index 4 start at 20. NaN is
        // tested first because its comparisons are false and would end up as covered. A truth
        // equal to a limit counts as covered.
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
  }
  AddEstimates(r.estimates.data());
  // The whole row is kept, with quantities that were left out, because Read expects truth_.size()
  // numbers for each experiment used.
  if (keep_) estimates_.insert(estimates_.end(), r.estimates.begin(), r.estimates.end());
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
        // Failed experiments are not in this denominator but NaN intervals are, so covered, below,
        // above and nan add up to 1.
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

namespace kelvora::coverage {

// The order of these writes is the format that Read follows. The counts carry no length, as it
// follows from the three sizes written before them.
void Tallies::Write(jobs::WireWriter* w) const {
  w->U64(quantities_.size());
  for (const Quantity& q : quantities_) {
    w->Text(q.name);
    w->F64(q.cut);
    w->U64(q.index);
  }
  w->U64(kinds_.size());
  for (Kind k : kinds_) w->U8(static_cast<uint8_t>(k));
  w->U64(pairs_.size());
  for (auto [lo, hi] : pairs_) {
    w->U64(lo);
    w->U64(hi);
  }
  w->Numbers(conf_);
  w->Numbers(truth_);
  for (const Counts& c : counts_) {
    w->U32(c.covered);
    w->U32(c.below);
    w->U32(c.above);
    w->U32(c.nan);
  }
  w->U32(used_);
  w->U32(failed_);
  w->U64(failures_.size());
  for (const Failure& f : failures_) {
    w->Text(f.message);
    w->U32(f.count);
  }
  w->Numbers(estimates_);
}

// Starts from empty tallies and returns to them on failure, so a caller never sees half-read
// contents. Estimates are not kept from here on unless KeepEstimates is called again.
bool Tallies::Read(jobs::WireReader* r) {
  *this = Tallies();
  quantities_.resize(r->Count(24));
  for (Quantity& q : quantities_) {
    q.name = r->Text();
    q.cut = r->F64();
    q.index = r->U64();
  }
  kinds_.resize(r->Count(1));
  for (Kind& k : kinds_) {
    const uint8_t v = r->U8();
    if (v > static_cast<uint8_t>(Kind::kCalibrated)) r->Fail();
    k = static_cast<Kind>(v);
  }
  pairs_.resize(r->Count(16));
  for (auto& [lo, hi] : pairs_) {
    lo = r->U64();
    hi = r->U64();
  }
  conf_ = r->Numbers();
  truth_ = r->Numbers();
  // The counts follow without a count of their own: 16 bytes for each cell.
  uint64_t cells = quantities_.size();
  // Dividing first keeps the product from overflowing; one larger than the bytes left becomes
  // UINT64_MAX. For 3 quantities, 2 kinds and 2 pairs there are 12 cells, which need 192 bytes.
  for (size_t factor : {kinds_.size(), pairs_.size()})
    cells = factor == 0 || cells <= r->Remaining() / factor ? cells * factor : UINT64_MAX;
  if (cells > r->Remaining() / 16) r->Fail();
  counts_.resize(r->ok() ? cells : 0);
  for (Counts& c : counts_) {
    c.covered = r->U32();
    c.below = r->U32();
    c.above = r->U32();
    c.nan = r->U32();
  }
  used_ = r->U32();
  failed_ = r->U32();
  failures_.resize(r->Count(12));
  for (Failure& f : failures_) {
    f.message = r->Text();
    f.count = r->U32();
  }
  estimates_ = r->Numbers();
  // Summed in 64 bits, so that large 32-bit counts cannot wrap round to match failed_.
  uint64_t failures = 0;
  for (const Failure& f : failures_) failures += f.count;
  if (failures != failed_) r->Fail();
  // These indexes are later used on truth_ and conf_ without a check, so they must be tested
  // before the estimates are replayed below.
  for (const Quantity& q : quantities_)
    if (q.index >= truth_.size()) r->Fail();
  for (auto [lo, hi] : pairs_)
    if (lo >= conf_.size() || hi >= conf_.size()) r->Fail();
  // Every experiment's estimates hold the four parameters at least, so the experiments
  // counted are bounded by the bytes that hold their estimates.
  if (truth_.size() < 4 || estimates_.size() != uint64_t{used_} * truth_.size()) r->Fail();
  if (!r->ok()) {
    *this = Tallies();
    return false;
  }
  sums_.resize(quantities_.size());
  for (size_t e = 0; e < used_; ++e) AddEstimates(estimates_.data() + e * truth_.size());
  return true;
}

// The layout stays, and counts_ and sums_ keep their sizes, because Append and AddEstimates index
// them without resizing.
void Tallies::Clear() {
  counts_.assign(counts_.size(), Counts());
  sums_.assign(sums_.size(), Sums());
  used_ = failed_ = 0;
  failures_.clear();
  estimates_.clear();
}

bool Tallies::SameCheck(const Tallies& o) const {
  if (quantities_.size() != o.quantities_.size() || kinds_ != o.kinds_ || pairs_ != o.pairs_ ||
      conf_ != o.conf_ || truth_ != o.truth_)
    return false;
  // The cut is not compared: a parameter's cut is NaN, which never equals itself.
  for (size_t i = 0; i < quantities_.size(); ++i)
    if (quantities_[i].name != o.quantities_[i].name ||
        quantities_[i].index != o.quantities_[i].index)
      return false;
  return true;
}

bool Tallies::Append(const Tallies& later) {
  if (!SameCheck(later)) return false;
  for (size_t i = 0; i < counts_.size(); ++i) {
    counts_[i].covered += later.counts_[i].covered;
    counts_[i].below += later.counts_[i].below;
    counts_[i].above += later.counts_[i].above;
    counts_[i].nan += later.counts_[i].nan;
  }
  used_ += later.used_;
  for (const Failure& f : later.failures_) AddFailure(f.message, f.count);
  // Adding later.sums_ instead would round differently, since floating-point addition is not
  // associative.
  for (size_t e = 0; e < later.used_; ++e)
    AddEstimates(later.estimates_.data() + e * truth_.size());
  return true;
}

}  // namespace kelvora::coverage
