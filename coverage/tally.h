// Counting how often the experiments' limits hold the truth.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "coverage/coverage.h"
#include "coverage/design.h"
#include "coverage/experiment.h"

namespace kelvora::coverage {

// Index pairs (lower, upper) of the levels that are symmetric about 0.5, outermost first.
std::vector<std::pair<size_t, size_t>> SymmetricPairs(const std::vector<double>& conf);

// The running counts and sums of a check: experiments are added one by one as they finish,
// so memory does not grow with their number. They must be added in the order of the
// experiments (sums of doubles depend on the order), so that the figures do not depend on
// who ran them.
class Tallies {
 public:
  Tallies(const JobDesign& design, const Truth& truth);
  void Add(const ExperimentResult& result);
  // The interval and estimate rows and the failures.
  void Report(CoverageReport* report) const;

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
};

}  // namespace kelvora::coverage
