// Profile-likelihood limits (#profile true) against profiles of the test's own: a yes/no
// design whose guess and lapse rates are fixed, with the nuisance parameter maximised by a
// golden-section search at every value, and each limit found by bisection; within a
// thousandth of the 95.4% interval, the simplex's own tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "host/embedded/embedded.h"
#include "jobs/run_job.h"

namespace kelvora::coverage {
namespace {

// Runs one job through the engine, then recomputes its alpha, beta, threshold and slope limits
// from an independent likelihood. Each checked quantity is a function that fixes its value and
// maximises the log likelihood over the other free parameter. Limit walks that function away from
// the engine's estimate until the deviance matches the requested level. These two arrays feed both
// the job's data text and LogLikelihood, so the two sides see the same counts.
const double kX[8] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5};
const double kRight[8] = {2, 3, 9, 16, 30, 41, 46, 49};

// The log likelihood of the data under the cumulative Gaussian with gamma 0.02, lambda 0.01.
double LogLikelihood(double a, double b) {
  // Searches below the beta or slope estimate can step to a negative scale; minus infinity makes
  // the drop infinite, so the bisection turns back towards the estimate.
  if (!(b > 0)) return -INFINITY;
  double ll = 0;
  for (int k = 0; k < 8; k++) {
    const double psi = 0.02 + 0.97 * 0.5 * std::erfc(-(kX[k] - a) / (b * std::sqrt(2.0)));
    ll += kRight[k] * std::log(psi) + (50 - kRight[k]) * std::log(1 - psi);
  }
  return ll;
}

// The maximum of f over [lo, hi] by golden sections.
double Maximum(const std::function<double(double)>& f, double lo, double hi) {
  // Since g * g = 1 - g, one interior point stays usable after each cut: on [0, 1] the points are
  // 0.382 and 0.618, and dropping the right end leaves 0.382 as the new d. Each pass thus costs
  // one evaluation. f must have a single peak in the range.
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = lo, b = hi, c = b - g * (b - a), d = a + g * (b - a);
  double fc = f(c), fd = f(d);
  for (int i = 0; i < 200 && b - a > 1e-12 * (1 + std::fabs(a)); i++) {
    if (fc > fd) {
      // The order matters: d and fd take over the old c and fc before c is recomputed.
      b = d, d = c, fd = fc, c = b - g * (b - a), fc = f(c);
    } else {
      a = c, c = d, fc = fd, d = a + g * (b - a), fd = f(d);
    }
  }
  return std::max(fc, fd);
}

// Where the profile's signed root reaches Phi^-1(p), by bisection from the estimate outward.
double Limit(const std::function<double(double)>& profile, double estimate, double top,
             double p, double reach) {
  // Inverts the normal CDF by bisection; p = 0.023 gives z near -1.995, so the limit lies where
  // the deviance reaches about 3.98.
  double z = 0;
  {
    double a = -10, b = 10;
    for (int it = 0; it < 200; it++)
      (0.5 * std::erfc(-0.5 * (a + b) / std::sqrt(2.0)) < p ? a : b) = 0.5 * (a + b);
    z = 0.5 * (a + b);
  }
  const double side = z < 0 ? -1 : 1;
  // The crossing must lie within reach, otherwise the result settles at its far end.
  double lo = 0, hi = reach;
  for (int it = 0; it < 100; it++) {
    const double mid = 0.5 * (lo + hi);
    const double drop = 2 * (top - profile(estimate + side * mid));
    (drop < z * z ? lo : hi) = mid;
  }
  return estimate + side * 0.5 * (lo + hi);
}

TEST(ProfileLimits, MatchProfilesMaximisedByTheTest) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  std::string data = "#data\n";
  for (int i = 0; i < 8; i++)
    data += std::to_string(kX[i]) + " " + std::to_string(kRight[i]) + " 50\n";
  jobs::JobInput input;
  input.prefs = "#shape cumulative Gaussian\n#n_intervals 1\n#fix_gamma 0.02\n#fix_lambda 0.01\n"
                "#profile true\n#cuts 0.2 0.8\n#write_pa pa\n#write_th th\n#write_sl sl\n"
                "#matrix_format xrn\n" + data;
  const jobs::JobOutcome out = jobs::RunJob(input);
  ASSERT_TRUE(out.ok) << out.error;
  std::map<std::string, const jobs::NamedArray*> r;
  for (const jobs::NamedArray& a : out.results) r[a.name] = &a;
  // Checked first because operator[] would insert a null pointer for an absent name.
  ASSERT_TRUE(r.count("pa.plims") && r.count("th.plims") && r.count("sl.plims"));
  const double a0 = r["est"]->data[0], b0 = r["est"]->data[1];
  const double top = LogLikelihood(a0, b0);
  const double conf[4] = {0.023, 0.159, 0.841, 0.977};
  const double cuts[2] = {0.2, 0.8};

  struct Check {
    std::string name;
    const jobs::NamedArray* plims;
    size_t column;
    double estimate, reach;
    std::function<double(double)> profile;
  };
  // Searching u from -6 to 3 keeps beta positive, from about 0.0025 to 20.
  auto overBeta = [](std::function<double(double)> f) {  // the maximum over log beta
    return Maximum([&](double u) { return f(std::exp(u)); }, -6, 3);
  };
  std::vector<Check> checks = {
      {"alpha", r["pa.plims"], 0, a0, 3,
       [&](double a) { return overBeta([&](double b) { return LogLikelihood(a, b); }); }},
      {"beta", r["pa.plims"], 1, b0, 3 * b0, [&](double b) {
         return Maximum([&](double a) { return LogLikelihood(a, b); }, a0 - 3, a0 + 3);
       }}};
  for (size_t c = 0; c < 2; c++) {
    double zc = 0;  // Phi(zc) = cut
    {
      double a = -10, b = 10;
      for (int it = 0; it < 200; it++)
        (0.5 * std::erfc(-0.5 * (a + b) / std::sqrt(2.0)) < cuts[c] ? a : b) = 0.5 * (a + b);
      zc = 0.5 * (a + b);
    }
    const double density = std::exp(-zc * zc / 2) / std::sqrt(2 * M_PI);
    // Fixing the threshold at t ties alpha to beta as t - b * zc, leaving beta to maximise over.
    // zc is captured by value because the function runs after this loop iteration has ended.
    checks.push_back({"threshold " + std::to_string(cuts[c]), r["th.plims"], c, a0 + b0 * zc, 3,
                      [&, zc](double t) {
                        return overBeta([&](double b) { return LogLikelihood(t - b * zc, b); });
                      }});
    checks.push_back({"slope " + std::to_string(cuts[c]), r["sl.plims"], c, density / b0,
                      2 * density / b0, [&, density](double s) {
                        // A slope fixes beta, so only alpha remains free.
                        const double b = density / s;
                        return Maximum([&](double a) { return LogLikelihood(a, b); }, a0 - 3,
                                       a0 + 3);
                      }});
  }
  for (const Check& check : checks) {
    SCOPED_TRACE(check.name);
    const double lo = Limit(check.profile, check.estimate, top, 0.023, check.reach);
    const double hi = Limit(check.profile, check.estimate, top, 0.977, check.reach);
    // Limits are stored column by column, four per column: beta's third level is data[6].
    for (size_t l = 0; l < 4; l++)
      EXPECT_NEAR(check.plims->data[l + 4 * check.column],
                  Limit(check.profile, check.estimate, top, conf[l], check.reach),
                  1e-3 * (hi - lo))
          << "level " << conf[l];
  }
}

}  // namespace
}  // namespace kelvora::coverage
