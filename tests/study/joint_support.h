// Tables and options of the tests of studies with conditions.
#pragma once

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "study_support.h"

namespace kelvora::study::testing {

// A small linear congruential generator, so that the simulated tables are the same
// everywhere.
struct Lcg {
  uint64_t state;
  double Uniform() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// Blocks of a 2AFC logistic experiment: unit, condition, x, correct, trials; every
// condition with the same threshold unless `shift` moves the later ones.
inline std::string TwoAfcTable(int units, const std::vector<std::string>& conditions, double shift,
                        int trials, uint64_t seed) {
  Lcg random{seed};
  std::ostringstream t;
  t << "unit,condition,contrast,x,k,n\n";
  const double xs[] = {-2, -1, 0, 1, 2};
  for (int u = 0; u < units; u++)
    for (size_t c = 0; c < conditions.size(); c++)
      for (double x : xs) {
        const double psi = 0.5 + 0.5 / (1 + std::exp(-(x - shift * c) / 0.8));
        int k = 0;
        for (int i = 0; i < trials; i++) k += random.Uniform() < psi;
        t << "u" << u << "," << conditions[c] << "," << 0.5 * c << "," << x << "," << k << ","
          << trials << "\n";
      }
  return t.str();
}

inline Options BlockOptions(const std::string& prefs) {
  Options o;
  o.x = "x";
  o.correct = "k";
  o.trials = "n";
  o.prefs = "#shape logistic\n#fix_lambda 0\n" + prefs;
  return o;
}

}  // namespace kelvora::study::testing
