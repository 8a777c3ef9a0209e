/*
 * Builds the inputs that benchmarks feed to the engine: trial blocks, either fixed or computed
 * from a reference curve, and the preference text of a job. The blocks are flattened column by
 * column, either into a host array for a whole job or into a plain buffer from which the run
 * records are read directly. Records obtained that way go back through the release function here.
 */
#include "bench/bench_support.h"

#include <cmath>

#include "engine/entry.h"
#include "matrix/matrix.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/registry.h"

namespace kelvora::bench {

namespace {

// The self-test reference fit (alpha, beta, gamma, lambda).
constexpr double kReference[4] = {3.06836, 4.00961, 0.5, 3.09818e-07};
constexpr double kTrialsPerBlock = 50;

}  // namespace

Blocks SelfTestBlocks() {
  // Not sorted by level; the first four blocks hold 40 trials and the last four 60.
  return {{1.0, 4.0, 6.0, 1.6, 3.5, 1.8, 3.0, 2.5},
          {20, 40, 40, 23, 52, 35, 49, 40},
          {20, 0, 0, 17, 8, 25, 11, 20}};
}

Blocks SampledBlocks(uint16_t n) {
  Blocks b;
  for (uint16_t i = 0; i < n; i++) {
    // A single block would divide by zero, so it sits at 3.0; n = 0 gives empty columns.
    const double x = n > 1 ? 1.0 + 5.0 * i / (n - 1) : 3.0;
    const double F = 1.0 - std::exp(-std::pow(x / kReference[0], kReference[1]));
    const double psi = kReference[2] + (1.0 - kReference[2] - kReference[3]) * F;
    // Rounds half up: at x = 3, psi is about 0.799, so 39.97 becomes 40 right and 10 wrong.
    const double right = std::floor(kTrialsPerBlock * psi + 0.5);
    b.x.push_back(x);
    b.right.push_back(right);
    b.wrong.push_back(kTrialsPerBlock - right);
  }
  return b;
}

mxArray* DataArray(const Blocks& blocks) {
  std::vector<double> columns = blocks.x;
  columns.insert(columns.end(), blocks.right.begin(), blocks.right.end());
  columns.insert(columns.end(), blocks.wrong.begin(), blocks.wrong.end());
  return embedded::makeMatrix(blocks.x.size(), 3, columns);
}

std::string JobPrefs(uint32_t runs) {
  return "#shape Weibull\n#n_intervals 2\n#runs " + std::to_string(runs) +
         "\n#random_seed 20261223\n#verbose false\n#threads 1\n"
         "#write_pa pa\n#write_th th\n#write_sl sl\n#write_st st\n#write_sens_params sens\n"
         "#write_in_region inr\n#write_fisher fi\n#write_cov cov\n#write_ldot ld\n";
}

Records ReadRecords(const std::string& prefs, const Blocks& blocks) {
  // The batch reads the text in place, the data set the columns.
  std::string text = prefs;
  std::vector<double> columns = blocks.x;
  columns.insert(columns.end(), blocks.right.begin(), blocks.right.end());
  columns.insert(columns.end(), blocks.wrong.begin(), blocks.wrong.end());
  return ReadRunRecords(BatchString(text.data(), static_cast<uint32_t>(text.size()), false),
                        columns.data(), static_cast<int32_t>(blocks.x.size()), 3, true);
}

void Release(Records& r) {
  CleanUp(r.data, r.model, r.simulation, r.settings);
  // Leaves the caller's struct without the records just handed to CleanUp.
  r = Records{};
}

void Quiet() {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
}

}  // namespace kelvora::bench
