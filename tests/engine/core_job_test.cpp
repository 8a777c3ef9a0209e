// Jobs end to end: the default fit with thresholds, slopes and statistics, simulations from
// given generating parameters, the run driver's refusals, and the switches that change which
// results exist. Numbers are checked against closed forms of the logistic written here.
#include <cstdio>

#include "engine_support.h"

namespace kelvora::enginetest {
namespace {

// F(x) = 1 / (1 + exp((alpha - x) / beta))
double LogisticF(double x, double alpha, double beta) {
  // At x = alpha the exponent is 0 and F is 0.5; for a positive beta, F rises with x.
  return 1.0 / (1.0 + std::exp((alpha - x) / beta));
}

// The parameters come in the order alpha, beta, gamma, lambda: psi runs from gamma up to 1 -
// lambda. With {2.5, 0.6, 0.5, 0.01} and x = 2.5 it is 0.5 + 0.49 * 0.5 = 0.745.
double Psi(double x, const std::vector<double>& p) {
  return p[2] + (1.0 - p[2] - p[3]) * LogisticF(x, p[0], p[1]);
}

// Takes 0 log 0 as its limit 0. The blocks without a wrong answer would otherwise compute 0 times
// minus infinity, a NaN that spreads through the whole sum.
double XLogY(double x, double y) { return x == 0.0 ? 0.0 : x * std::log(y); }

// The binomial coefficients are left out. They do not depend on p, so they cancel when two
// parameter sets are compared on the same data.
double LogLikelihood(const std::vector<double>& p) {
  double sum = 0.0;
  for (size_t i = 0; i < kSelfTestX.size(); i++) {
    const double psi = Psi(kSelfTestX[i], p);
    sum += XLogY(kSelfTestRight[i], psi) + XLogY(kSelfTestWrong[i], 1.0 - psi);
  }
  return sum;
}

// Pearson's coefficient. The divisors of the covariance and the variances cancel, so plain sums
// are enough. Both vectors must have the same length, and a constant vector gives 0 / 0, a NaN.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); i++) {
    ma += a[i] / n;
    mb += b[i] / n;
  }
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

// Deviance, r_pd and r_kd of the self-test data under parameters p, from their definitions.
std::vector<double> Statistics(const std::vector<double>& p) {
  double deviance = 0.0;
  std::vector<double> psi, residual, kept, index;
  for (size_t i = 0; i < kSelfTestX.size(); i++) {
    const double r = kSelfTestRight[i], w = kSelfTestWrong[i];
    const double obs = r / (r + w), q = Psi(kSelfTestX[i], p);
    // Twice the gap in log likelihood between the observed proportion and the model. It is 0 when
    // q equals obs. A block with 40 right and 0 wrong at q = 0.99 gives -80 ln 0.99, about 0.804.
    const double d = 2.0 * (XLogY(r, obs) - XLogY(r, q) + XLogY(w, 1 - obs) - XLogY(w, 1 - q));
    deviance += d;
    psi.push_back(q);
    // The sign tells the direction: positive where the observed proportion lies above the curve,
    // negative where it lies below.
    residual.push_back(q < obs ? std::sqrt(d) : -std::sqrt(d));
    // Blocks answered all right or all wrong are left out of r_kd, though they stay in D and r_pd.
    // In the self-test data these are x = 4 and x = 6, so index runs from 1 to 6 over the kept
    // blocks, without gaps, and not over the positions 1 to 8.
    if (r > 0 && w > 0) {
      kept.push_back(residual.back());
      index.push_back(static_cast<double>(kept.size()));
    }
  }
  return {deviance, Correlation(psi, residual), Correlation(index, kept)};
}

// Rebuilds the console lines down to their spacing, with one blank before r_kd and two before
// r_pd. %lg rounds to six significant digits, so callers pass the engine's own output values: a
// value computed here could differ by a tiny amount and round to another last digit.
std::string StatsLines(const char* heading, const std::vector<double>& s) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s:\n    D = %lg,  r_pd = %lg, r_kd = %lg\n", heading,
                s[0], s[1], s[2]);
  return buffer;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance, const char* what) {
  // A size mismatch ends this helper before the loop can read past the shorter vector; the calling
  // test goes on.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); i++)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " element " << i;
}

// The cuts a job uses when its preferences name none, in the order of the columns of the threshold
// and slope results.
const std::vector<double> kCuts = {0.2, 0.5, 0.8};

TEST_F(EngineTest, DefaultJobFitsAndReportsThresholdsSlopesAndStatistics) {
  embedded::CallResult r = Job("#write_th_est th\n#write_sl_est sl\n#write_pa_cpe pc", 5);
  ASSERT_FALSE(r.failed) << r.error;
  ASSERT_EQ(Dims(r.outputs[0]), (std::vector<size_t>{1, 4}));
  ASSERT_EQ(Dims(r.outputs[1]), (std::vector<size_t>{1, 3}));
  // Outputs 3 to 5 hold simulation results. Without "#runs" they are empty even though all five
  // are asked for.
  for (int i = 2; i < 5; i++) EXPECT_EQ(Elements(r.outputs[i]), 0u) << "output " << i + 1;

  const std::vector<double> p = embedded::values(r.outputs[0]);
  EXPECT_EQ(p[2], 0.5);  // 2AFC: gamma fixed at 1/2
  EXPECT_GE(p[3], 0.0);
  EXPECT_LE(p[3], 0.05);  // default flat prior on lambda
  // The estimate is a maximum of the likelihood inside the lambda prior: no small step in a
  // free parameter improves it by more than the simplex's stopping rule allows (a relative
  // spread of 1e-6 in the objective between its vertices).
  const double best = LogLikelihood(p);
  // Ten times the relative 1e-6 of the stopping rule. The log likelihood is negative, hence fabs:
  // at best = -200 the slack is 0.002.
  const double slack = 1e-5 * std::fabs(best);
  // Index 2 is missing because gamma is fixed, and the likelihood need not peak at a value that
  // was not fitted.
  for (int i : {0, 1, 3}) {
    for (double sign : {-1.0, 1.0}) {
      std::vector<double> q = p;
      // Alpha and beta move by 1 % of their size. Lambda moves by a fixed 0.001, since it can be 0
      // and a relative step would then not move it at all.
      q[i] += sign * (i == 3 ? 1e-3 : 1e-2 * std::fabs(p[i]));
      // Outside the prior's range the likelihood may well be higher, so such a step says nothing
      // about the fit. An estimate of lambda = 0, for example, is tested only with the step
      // upwards.
      if (i == 3 && (q[3] < 0.0 || q[3] > 0.05)) continue;
      EXPECT_LE(LogLikelihood(q), best + slack) << "parameter " << i << " step " << sign;
    }
  }

  // Thresholds and slopes of F at the default cuts: x = alpha + beta ln(c / (1 - c)) and
  // dF/dx = c (1 - c) / beta.
  const mxArray* th = embedded::variable("th");
  const mxArray* sl = embedded::variable("sl");
  ASSERT_EQ(Dims(th), (std::vector<size_t>{1, 3}));
  ASSERT_EQ(Dims(sl), (std::vector<size_t>{1, 3}));
  for (size_t c = 0; c < 3; c++) {
    // For the cut 0.8 this is alpha + beta ln 4, about alpha + 1.386 beta; for 0.5 the logarithm
    // is 0 and the threshold is alpha itself.
    EXPECT_NEAR(At(th, 0, c), p[0] + p[1] * std::log(kCuts[c] / (1 - kCuts[c])), 1e-9) << c;
    // Putting the threshold back into F must return the cut, which checks the engine's value
    // without the inverse formula used above.
    EXPECT_NEAR(LogisticF(At(th, 0, c), p[0], p[1]), kCuts[c], 1e-12) << c;
    EXPECT_NEAR(At(sl, 0, c), kCuts[c] * (1 - kCuts[c]) / p[1], 1e-12) << c;
  }

  // Recomputed from the engine's fitted parameters, so this checks the statistics alone and does
  // not depend on how well the fit did.
  const std::vector<double> stats = Statistics(p);
  ExpectNear(embedded::values(r.outputs[1]), stats, 1e-9, "statistics");
  // Without simulations there is nothing to place the estimate in.
  EXPECT_EQ(Elements(embedded::variable("pc")), 0u);

  EXPECT_TRUE(Contains(r.console, "using logistic function for F"));
  EXPECT_TRUE(Contains(r.console,
                       StatsLines("Stats for estimated parameters", embedded::values(r.outputs[1]))));
  EXPECT_FALSE(Contains(r.console, "running"));
  EXPECT_FALSE(Contains(r.console, "Memory leak"));
}

// Each block's x, trials, psi and deviance residual, from the definitions written here; with
// #compute_stats false there are none.
TEST_F(EngineTest, ResidualsOfTheBlocksInTheOrderGiven) {
  // The second output is asked for as well because its first element, D, is compared with the sum
  // of the residuals' squares below.
  embedded::CallResult r = Job("#write_residuals res", 2);
  ASSERT_FALSE(r.failed) << r.error;
  const std::vector<double> p = embedded::values(r.outputs[0]);
  const mxArray* res = embedded::variable("res");
  ASSERT_EQ(Dims(res), (std::vector<size_t>{kSelfTestX.size(), 4}));
  double deviance = 0;
  for (size_t i = 0; i < kSelfTestX.size(); i++) {
    const double right = kSelfTestRight[i], wrong = kSelfTestWrong[i];
    const double obs = right / (right + wrong), q = Psi(kSelfTestX[i], p);
    const double d = 2.0 * (XLogY(right, obs) - XLogY(right, q) + XLogY(wrong, 1 - obs) -
                            XLogY(wrong, 1 - q));
    deviance += d;
    // The stimulus value and the trial count are passed through unchanged and must match exactly;
    // the two computed columns get a tolerance.
    EXPECT_EQ(At(res, i, 0), kSelfTestX[i]);
    EXPECT_EQ(At(res, i, 1), right + wrong);
    EXPECT_NEAR(At(res, i, 2), q, 1e-14) << i;
    EXPECT_NEAR(At(res, i, 3), q < obs ? std::sqrt(d) : -std::sqrt(d), 1e-9) << i;
  }
  // The squared residuals of the blocks add up to D, which ties this table to the statistics
  // output.
  EXPECT_NEAR(deviance, embedded::values(r.outputs[1])[0], 1e-9);
  // Without this the table of the first call would still be in the workspace and be mistaken for a
  // result of the second.
  embedded::clearWorkspace();
  r = Job("#write_residuals res\n#compute_stats false", 1);
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(Elements(embedded::variable("res")), 0u);
}

TEST_F(EngineTest, GenerationParametersWithRunsSkipTheFit) {
  // The same numbers as in the preference text below; they must come back as the very same
  // doubles, so the comparison has no tolerance.
  const std::vector<double> gen = {2.5, 0.6, 0.5, 0.01};
  embedded::CallResult r = Job(
      "#gen_params 2.5 0.6 0.5 0.01\n#runs 20\n#random_seed 7\n#write_pa_est pe\n#write_th_est th", 5);
  ASSERT_FALSE(r.failed) << r.error;
  // The first output is for fitted parameters and stays empty without a fit, while "pe" still
  // receives the generating parameters.
  EXPECT_EQ(Elements(r.outputs[0]), 0u);
  EXPECT_EQ(embedded::values(embedded::variable("pe")), gen);

  // With no fit, the statistics of the real data are taken under the generating parameters.
  const std::vector<double> stats = Statistics(gen);
  ExpectNear(embedded::values(r.outputs[1]), stats, 1e-9, "statistics under GEN_PARAMS");
  const mxArray* th = embedded::variable("th");
  ASSERT_EQ(Elements(th), 3u);
  // The thresholds also follow from the generating parameters: for the cut 0.8, 2.5 + 0.6 ln 4,
  // about 3.332.
  for (size_t c = 0; c < 3; c++)
    EXPECT_NEAR(At(th, 0, c), gen[0] + gen[1] * std::log(kCuts[c] / (1 - kCuts[c])), 1e-12);

  // One row per simulation: four parameters in output 3 and three statistics in output 4.
  EXPECT_EQ(Dims(r.outputs[2]), (std::vector<size_t>{20, 4}));
  EXPECT_EQ(Dims(r.outputs[3]), (std::vector<size_t>{20, 3}));
  EXPECT_EQ(Dims(r.outputs[4]), (std::vector<size_t>{20, 4}));

  EXPECT_TRUE(Contains(r.console, "running 20 simulations using logistic(x; {2.5, 0.6, 0.5, 0.01})\n"));
  EXPECT_TRUE(Contains(r.console, StatsLines("Stats for generating distribution",
                                             embedded::values(r.outputs[1]))));
  EXPECT_TRUE(Contains(r.console,
                       "NB: simulated stats will use generating distribution (psi_gen) rather\n"
                       "than re-fitted parameters (theta*). Degrees of freedom of the process\n"
                       "used to obtain psi_gen are therefore not taken into account.\n"));
  EXPECT_TRUE(Contains(r.console, "random seed: 7\n"));
  // The elapsed time differs from run to run, so only the end of that line can be checked.
  EXPECT_TRUE(Contains(r.console, " seconds.\n"));
  EXPECT_FALSE(Contains(r.console, "Stats for estimated parameters"));
}

TEST_F(EngineTest, SimulationFromTheFitAnnouncesItself) {
  // No generating parameters are given, so the data are fitted first and the simulations are drawn
  // from that fit.
  embedded::CallResult r = Job("#runs 10\n#random_seed 11", 2);
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(Contains(r.console, "running 10 simulations using fitted parameters\n"));
  // With simulations the heading speaks of the generating distribution even though its parameters
  // were fitted; the other heading must not appear beside it.
  EXPECT_TRUE(Contains(r.console, StatsLines("Stats for generating distribution",
                                             embedded::values(r.outputs[1]))));
  // The simulated statistics come from refits, so the note about psi_gen does not apply.
  EXPECT_FALSE(Contains(r.console, "NB: simulated stats"));
  EXPECT_FALSE(Contains(r.console, "Stats for estimated parameters"));
}

// Without a fit the generating parameters stand in for the estimate from the data, both for
// the real-data variances and for rescaling every simulation.
TEST_F(EngineTest, BootstrapTWithGeneratingParameters) {
  embedded::CallResult r = Job(
      "#gen_params 2.5 0.6 0.5 0.01\n#runs 20\n#random_seed 7\n#verbose false\n#do_bootstrap_t true\n"
      "#write_pa_t1 t1\n#write_pa_t2 t2\n#write_pa_sim ps",
      1);
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(Elements(r.outputs[0]), 0u);
  const mxArray* sim = embedded::variable("ps");
  for (const char* name : {"t1", "t2"}) {
    SCOPED_TRACE(name);
    const mxArray* t = embedded::variable(name);
    ASSERT_EQ(Dims(t), (std::vector<size_t>{20, 4}));
    for (size_t row = 0; row < 20; row++) {
      // A row whose simulated alpha is NaN has no estimate to rescale, so nothing is asked of its
      // bootstrap-t values.
      if (std::isnan(At(sim, row, 0))) continue;
      // Alpha, beta and lambda are free and need a finite rescaled value; column 2 is gamma and is
      // checked by itself below.
      for (size_t c : {0, 1, 3}) EXPECT_TRUE(std::isfinite(At(t, row, c))) << row << "," << c;
      // gamma is fixed: its rescaled value is the simulated one.
      EXPECT_DOUBLE_EQ(At(t, row, 2), At(sim, row, 2));
    }
  }
}

struct ErrorCase {
  const char* name;
  // A function instead of finished arrays: each case builds its inputs when its turn comes and
  // Call destroys them, so no array outlives its case and the fixture's leak check holds.
  std::function<std::vector<mxArray*>()> inputs;
  const char* error;
};

// Joins three columns into one matrix stored column by column: x, then number correct, then number
// wrong. The row count is taken from x, so b and c must have the same length.
mxArray* Rows(const std::vector<double>& x, const std::vector<double>& b, const std::vector<double>& c) {
  std::vector<double> columns = x;
  columns.insert(columns.end(), b.begin(), b.end());
  columns.insert(columns.end(), c.begin(), c.end());
  return embedded::makeMatrix(x.size(), 3, columns);
}

TEST_F(EngineTest, RunDriverRefusesJobsItCannotDo) {
  using embedded::makeString;
  // Seven values; each case appends one more. That makes the count match the eight blocks, so the
  // job gets past the count check and is refused for the range of the last value.
  const std::string eight = " 0.5 0.6 0.7 0.8 0.9 0.9 0.9 ";
  const std::vector<ErrorCase> cases = {
      {"too few generating values",
       [] { return std::vector<mxArray*>{SelfTestData(), makeString("#runs 10\n#gen_values 0.5 0.6")}; },
       "number of generating values must match number of stimulus values"},
      {"generating value above 1",
       [&] { return std::vector<mxArray*>{SelfTestData(), makeString("#runs 10\n#gen_values" + eight + "1.2")}; },
       "generating values must be between 0 and 1"},
      {"negative generating value",
       [&] { return std::vector<mxArray*>{SelfTestData(), makeString("#runs 10\n#gen_values" + eight + "-0.1")}; },
       "generating values must be between 0 and 1"},
      {"NaN generating value",
       [&] { return std::vector<mxArray*>{SelfTestData(), makeString("#runs 10\n#gen_values" + eight + "NaN")}; },
       "generating values must be between 0 and 1"},
      {"no responses",
       [] { return std::vector<mxArray*>{Rows({1, 2, 3}, {0, 0, 0}, {10, 10, 10})}; },
       "cannot perform initial fit: no responses were supplied in the data set"},
      {"no stimulus values, fit needed",
       [] { return std::vector<mxArray*>{makeString("#data_y 0.5 0.7 0.9\n#data_n 10 10 10")}; },
       "cannot perform fits: no stimulus values were supplied in the data set"},
      {"no stimulus values, generating parameters",
       [] {
         // With runs, generating parameters and "#compute_params false" no fit is asked for, so
         // the refusal has to come from generating data sets, which needs stimulus values as well.
         return std::vector<mxArray*>{makeString(
             "#data_y 0.5 0.7 0.9\n#data_n 10 10 10\n#runs 5\n#gen_params 1 1 0.5 0\n#compute_params false")};
       },
       "cannot generate data sets from parameters: no stimulus values supplied"},
      {"Weibull fit with negative x",
       [] { return std::vector<mxArray*>{Rows({-1, 1, 2}, {5, 7, 9}, {10, 10, 10}), makeString("#shape Weibull")}; },
       "x = -1 is illegal for use with the Weibull fitting function"},
      {"Weibull generation with negative x",
       [] {
         // Only the generating shape is Weibull. The fit keeps the default logistic, which takes
         // negative x, so the message must name the generating function.
         return std::vector<mxArray*>{Rows({-1, 1, 2}, {5, 7, 9}, {10, 10, 10}),
                                      makeString("#gen_shape Weibull\n#gen_params 2 3 0.5 0\n#runs 5")};
       },
       "x = -1 is illegal for use with the Weibull generating function"},
      {"illegal generating parameters",
       [] {
         // The self-test stimulus values are all positive, which leaves alpha = -1 as the only
         // thing to refuse.
         return std::vector<mxArray*>{SelfTestData(),
                                      makeString("#gen_shape Weibull\n#gen_params -1 3 0.5 0\n#runs 5")};
       },
       "error in generating parameters: alpha = -1 is illegal for the Weibull function"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    embedded::CallResult r = Call(c.inputs(), 2);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, c.error);
  }
}

// Generating values need neither stimulus values nor a fit.
TEST_F(EngineTest, GeneratingValuesWithoutStimulusValues) {
  embedded::CallResult r = Call(
      {embedded::makeString("#data_y 0.5 0.7 0.9\n#data_n 10 10 10\n#runs 5\n#random_seed 2\n"
                            "#gen_values 0.6 0.7 0.8\n#compute_params false\n#verbose false")},
      5);
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(Elements(r.outputs[0]), 0u);
  // D, r_pd and r_kd are there without any x, since the generating values supply the predicted
  // proportions directly.
  EXPECT_EQ(Elements(r.outputs[1]), 3u);
  EXPECT_EQ(Dims(r.outputs[3]), (std::vector<size_t>{5, 3}));
  // Simulated parameters would need refits, which are switched off here and have no stimulus
  // values to work on.
  EXPECT_EQ(Elements(r.outputs[2]), 0u);
}

TEST_F(EngineTest, NoCutsWithRunsKeepsTheParameterTerms) {
  // "#cuts NaN" stands for an empty list of cuts, so there are no thresholds to report while the
  // parameters keep their results.
  embedded::CallResult r =
      Job("#cuts NaN\n#runs 50\n#random_seed 3\n#verbose false\n#write_pa pa\n#write_th th", 3);
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(Dims(r.outputs[2]), (std::vector<size_t>{50, 4}));

  const mxArray* deriv = embedded::variable("pa.deriv");
  ASSERT_EQ(Dims(deriv), (std::vector<size_t>{4, 4}));
  // The rows and columns both stand for the four parameters. Each has derivative 1 with respect to
  // itself and 0 with respect to the others, which gives the identity matrix.
  for (size_t i = 0; i < 4; i++)
    for (size_t j = 0; j < 4; j++) EXPECT_EQ(At(deriv, i, j), i == j ? 1.0 : 0.0);
  const mxArray* lff = embedded::variable("pa.lff");
  ASSERT_EQ(Dims(lff), (std::vector<size_t>{4, 4}));
  for (size_t j = 0; j < 4; j++) {
    double norm = 0;
    // Each column is a direction in parameter space scaled to length 1, so its squares must sum to
    // 1.
    for (double v : Column(lff, j)) norm += v * v;
    EXPECT_NEAR(norm, 1.0, 1e-12) << "column " << j;
  }
  EXPECT_EQ(Dims(embedded::variable("pa.bc")), (std::vector<size_t>{1, 4}));
  EXPECT_EQ(Dims(embedded::variable("pa.acc")), (std::vector<size_t>{1, 4}));
  EXPECT_EQ(Dims(embedded::variable("pa.lims")), (std::vector<size_t>{4, 4}));
  EXPECT_EQ(Dims(embedded::variable("pa.quant")), (std::vector<size_t>{4, 4}));
  for (const char* member : {"th.est", "th.sim", "th.cpe", "th.deriv", "th.lff", "th.bc",
                             "th.acc", "th.lims", "th.quant"}) {
    const mxArray* m = embedded::variable(member);
    // Elements gives 0 for a null pointer too, so this line is what tells an empty member from one
    // that was never written.
    ASSERT_NE(m, nullptr) << member;
    EXPECT_EQ(Elements(m), 0u) << member;
  }
}

// Without parameter results the fit still runs, because the statistics need it.
TEST_F(EngineTest, ComputeParamsOffStillFitsForTheStatistics) {
  // A plain run of the same data serves as the reference; the two calls differ only in the options
  // that concern parameter results.
  embedded::CallResult plain = Job("#verbose false", 2);
  embedded::CallResult r = Job("#verbose false\n#compute_params false\n#write_th_est th", 2);
  ASSERT_FALSE(plain.failed) << plain.error;
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_EQ(Dims(r.outputs[0]), (std::vector<size_t>{1, 4}));
  // Exact equality, because the same fit must run in both calls and switching results off may not
  // change its path.
  EXPECT_EQ(embedded::values(r.outputs[0]), embedded::values(plain.outputs[0]));
  EXPECT_EQ(embedded::values(r.outputs[1]), embedded::values(plain.outputs[1]));
  EXPECT_EQ(Elements(embedded::variable("th")), 0u);
}

TEST_F(EngineTest, ComputeStatsOffLeavesOutputTwoEmpty) {
  embedded::CallResult r = Job("#verbose false\n#compute_stats false\n#runs 5\n#random_seed 1", 5);
  ASSERT_FALSE(r.failed) << r.error;
  // Turning the statistics off empties output 2 and its simulated counterpart, output 4, while the
  // fitted and simulated parameters stay.
  EXPECT_EQ(Elements(r.outputs[0]), 4u);
  EXPECT_EQ(Elements(r.outputs[1]), 0u);
  EXPECT_EQ(Dims(r.outputs[2]), (std::vector<size_t>{5, 4}));
  EXPECT_EQ(Elements(r.outputs[3]), 0u);
}

}  // namespace
}  // namespace kelvora::enginetest
