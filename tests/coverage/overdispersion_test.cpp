// Beta-binomial counts on the grid posterior (#overdispersion beta-binomial): the likelihood
// is a distribution with the mean and variance it should have, and on data simulated here
// with and without overdispersion the posterior widens where it must and its dispersion is
// near 0 where there is none.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "jobs/run_job.h"
#include "stats/posterior_grid.h"

namespace kelvora::coverage {
namespace {

// Over r = 0 .. n, with the binomial coefficients put back: total 1, mean n psi and variance
// n psi (1 - psi) (1 + (n - 1) rho); at rho = 0 the binomial's terms. Both of the function's
// ways (sums of logarithms for a tiny rho, log gammas otherwise) on each side of where it
// switches.
TEST(BetaBinomial, IsADistributionWithItsMeanAndVariance) {
  const double n = 30;
  for (const double psi : {0.5, 0.83}) {
    for (const double rho : {0.0, 5e-4, 2e-3, 0.05, 0.3}) {
      SCOPED_TRACE("psi " + std::to_string(psi) + " rho " + std::to_string(rho));
      double total = 0, mean = 0, square = 0;
      for (double r = 0; r <= n; r++) {
        const double choose = std::lgamma(n + 1) - std::lgamma(r + 1) - std::lgamma(n - r + 1);
        const double p = std::exp(choose + BetaBinomialLogLikelihood(r, n - r, psi, rho));
        total += p;
        mean += r * p;
        square += r * r * p;
        if (rho == 0) {
          EXPECT_EQ(BetaBinomialLogLikelihood(r, n - r, psi, 0),
                    r * std::log(psi) + (n - r) * std::log(1 - psi));
        }
      }
      EXPECT_NEAR(total, 1, 1e-11);
      EXPECT_NEAR(mean, n * psi, 1e-9);
      EXPECT_NEAR(square - mean * mean, n * psi * (1 - psi) * (1 + (n - 1) * rho), 1e-8);
    }
  }
}

struct Outcome {
  double lo, hi, median;  // 95.4% credible limits and median of the threshold at F = 0.5
  double rho = NAN, p = NAN;
};

// Ten levels of 30 trials of a 2AFC Weibull (alpha 3, beta 3, lambda 0.01 fixed), each
// block's probability drawn from a beta distribution of mean psi and intra-block correlation
// rho (none at rho 0).
std::string SimulatedData(std::mt19937_64& random, double rho) {
  std::string data = "#data\n";
  for (int i = 0; i < 10; i++) {
    const double x = 1.5 + 0.4 * i;
    const double psi = 0.5 + 0.49 * (1 - std::exp(-std::pow(x / 3, 3)));
    double p = psi;
    if (rho > 0) {
      const double s = (1 - rho) / rho;
      std::gamma_distribution<double> ga(psi * s), gb((1 - psi) * s);
      const double a = ga(random), b = gb(random);
      p = a / (a + b);
    }
    std::binomial_distribution<int> trials(30, p);
    data += std::to_string(x) + " " + std::to_string(trials(random)) + " 30\n";
  }
  return data;
}

// The posterior of one data set; NaN where the job fails, which only an overdispersed data
// set may do (its fit finds no start).
Outcome Posterior(const std::string& data, bool overdispersed, bool mayFail) {
  jobs::JobInput input;
  input.prefs = "#shape Weibull\n#n_intervals 2\n#fix_lambda 0.01\n#posterior grid\n"
                "#cuts 0.5\n#conf 0.023 0.977\n#threads 4\n#matrix_format xrn\n#write_th th\n" +
                std::string(overdispersed ? "#overdispersion beta-binomial\n"
                                            "#write_post_dispersion rho\n"
                                            "#write_post_dispersion_test test\n"
                                          : "") +
                data;
  const jobs::JobOutcome out = jobs::RunJob(input);
  EXPECT_TRUE(out.ok || mayFail) << out.error;
  std::map<std::string, const jobs::NamedArray*> r;
  for (const jobs::NamedArray& a : out.results) r[a.name] = &a;
  Outcome o{NAN, NAN, NAN};
  if (!r.count("th.post")) return o;
  o = {r["th.post"]->data[3], r["th.post"]->data[4], r["th.post"]->data[1]};
  if (overdispersed && r.count("rho") && r.count("test")) {
    o.rho = r["rho"]->data[1];
    o.p = r["test"]->data[1];
  }
  return o;
}

TEST(BetaBinomial, WidensTheIntervalsOfOverdispersedDataAndFindsNoneWhereThereIsNone) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  std::mt19937_64 random(20261225);
  const double truth = 3 * std::pow(std::log(2.0), 1 / 3.0);  // the threshold at F = 0.5
  const int experiments = 20;
  int fitted = 0, heldBinomial = 0, heldBeta = 0;
  double widthBinomial = 0, widthBeta = 0, rhoOver = 0;
  for (int e = 0; e < experiments; e++) {
    const std::string data = SimulatedData(random, 0.1);
    const Outcome binomial = Posterior(data, false, true), beta = Posterior(data, true, true);
    if (std::isnan(binomial.median) || std::isnan(beta.median)) continue;  // no fit
    fitted++;
    heldBinomial += binomial.lo <= truth && truth <= binomial.hi;
    heldBeta += beta.lo <= truth && truth <= beta.hi;
    widthBinomial += binomial.hi - binomial.lo;
    widthBeta += beta.hi - beta.lo;
    rhoOver += beta.rho;
  }
  ASSERT_GE(fitted, 15);
  EXPECT_GT(widthBeta, 1.4 * widthBinomial);
  EXPECT_GE(heldBeta, 0.8 * fitted) << "of " << fitted << " at 95.4%";
  EXPECT_LT(heldBinomial, heldBeta);

  double rhoNone = 0;
  int significant = 0;
  for (int e = 0; e < experiments; e++) {
    const Outcome beta = Posterior(SimulatedData(random, 0), true, false);
    rhoNone += beta.rho;
    significant += beta.p < 0.05;
  }
  // The posterior median of rho is pulled from 0 only by its flat prior on [0, 0.2].
  EXPECT_LT(rhoNone / experiments, 0.05);
  EXPECT_LT(rhoNone / experiments, 0.5 * rhoOver / fitted);
  EXPECT_LE(significant, 3) << "of " << experiments << " tests of rho = 0 at 5%";
}

}  // namespace
}  // namespace kelvora::coverage
