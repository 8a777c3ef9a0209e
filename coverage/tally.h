// Counting how often the experiments' limits hold the truth.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "coverage/coverage.h"
#include "coverage/design.h"
#include "coverage/experiment.h"
#include "jobs/wire.h"

namespace kelvora::coverage {

// Index pairs (lower, upper) of the levels that are symmetric about 0.5, outermost first.
std::vector<std::pair<size_t, size_t>> SymmetricPairs(const std::vector<double>& conf);

// The running counts and sums of a check: experiments are added one by one as they finish,
// so memory does not grow with their number. They must be added in the order of the
// experiments (sums of doubles depend on the order), so that the figures do not depend on
// who ran them.
//
// A share of a check (a range of its experiments, run elsewhere) keeps its experiments'
// estimates as well, and is written as bytes; the merge appends the shares in the order of
// their experiments, adding their counts and replaying their estimates into the sums, which
// gives the sums of one run bit for bit.
class Tallies {
 public:
  Tallies() = default;
  Tallies(const JobDesign& design, const Truth& truth);
  void Add(const ExperimentResult& result);
  // `count` experiments that failed with `message` (their worker could not run them).
  void AddFailures(uint32_t count, const std::string& message);
  // The interval and estimate rows and the failures.
  void Report(CoverageReport* report) const;

  // Tallies of the same check with no experiment in them.
  void Clear();
  // From now on every experiment added keeps its estimates, for Write.
  void KeepEstimates() { keep_ = true; }
  void Write(jobs::WireWriter* w) const;
  // The tallies Write wrote, their sums made again from their estimates; false (the reader
  // failed) when the bytes do not hold tallies that agree with themselves.
  bool Read(jobs::WireReader* r);
  // Adds the experiments of `later`, which come after all of these; false when the two are
  // not tallies of the same check (nothing is changed then).
  bool Append(const Tallies& later);

 private:
  struct Quantity {
    std::string name;
    double cut;
    size_t index;
  };
  struct Counts {
    uint32_t covered = 0, below = 0, above = 0, nan = 0;
  };
  struct Sums {
    double sum = 0, squares = 0;
    uint32_t count = 0;
  };

  std::vector<Quantity> quantities_;  // those the truth has
  std::vector<Kind> kinds_;
  std::vector<std::pair<size_t, size_t>> pairs_;
  std::vector<double> conf_;
  std::vector<double> truth_;
  std::vector<Counts> counts_;  // quantity, then kind, then pair
  std::vector<Sums> sums_;      // per quantity
  uint32_t used_ = 0;
  uint32_t failed_ = 0;
  std::vector<Failure> failures_;
  bool keep_ = false;
  std::vector<double> estimates_;  // with keep_: per experiment added, per quantity

  void AddFailure(const std::string& message, uint32_t count);
  void AddEstimates(const double* estimates);
  bool SameCheck(const Tallies& other) const;
};

}  // namespace kelvora::coverage
