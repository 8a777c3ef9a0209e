// The parametric bootstrap: reproducible draws, one shared draw per trial for the sorted and
// the merged blocks, rows in the user's block order, refits, scores and failed refits.
#include <algorithm>
#include <bit>

#include "stats/progress.h"
#include "stats_support.h"

namespace kelvora::statstest {
namespace {

// Six blocks of 40 trials around the threshold of a logistic.
const std::vector<double> kX = {-2, -1, -0.5, 0, 0.5, 1.5};
const std::vector<double> kRight = {4, 10, 15, 21, 27, 36};
const std::vector<double> kWrong = {36, 30, 25, 19, 13, 4};

struct Outcome {
  std::vector<double> params, thresholds, slopes, stats, ldot, ySim, rSim;
};

Outcome Simulate(int32_t seed) {
  Outcome out;
  auto r = EngineCall([&] {
    DataSet* data = MakeData(kX, kRight, kWrong);
    Model model = LogisticRegressionModel();
    double fit[4];
    ASSERT_EQ(FitPsychometricFunction(data, &model, fit, {}), 0);
    JobShape shape;
    shape.runs = 40;
    shape.fisher = true;
    shape.responses = true;
    RunSettings* settings = MakeSettings(shape, data->nPoints);
    SimulationSpec* simulation = MakeSpec(VekLogistic, {fit[0], fit[1], fit[2], fit[3]}, 40, seed);
    MonteCarlo(data, &model, simulation, settings);
    EXPECT_EQ(simulation->currentRun, 41u);
    out = {Values(settings->params.sim), Values(settings->thresholds.sim),
           Values(settings->slopes.sim),  Values(settings->stats.sim),
           Values(settings->ldot),        Values(settings->ySim),
           Values(settings->rSim)};
  });
  EXPECT_FALSE(r.failed) << r.error;
  return out;
}

TEST(MonteCarlo, TheSameSeedGivesIdenticalMatrices) {
  const Outcome a = Simulate(12345), b = Simulate(12345), c = Simulate(54321);
  EXPECT_TRUE(SameValues(a.params, b.params));
  EXPECT_TRUE(SameValues(a.thresholds, b.thresholds));
  EXPECT_TRUE(SameValues(a.slopes, b.slopes));
  EXPECT_TRUE(SameValues(a.stats, b.stats));
  EXPECT_TRUE(SameValues(a.ldot, b.ldot));
  EXPECT_TRUE(SameValues(a.ySim, b.ySim));
  EXPECT_TRUE(SameValues(a.rSim, b.rSim));
  EXPECT_FALSE(SameValues(a.rSim, c.rSim));
  EXPECT_FALSE(SameValues(a.params, c.params));
  for (double v : a.params) ASSERT_FALSE(std::isnan(v));
}

TEST(MonteCarlo, ProbabilitiesOfOneAndZeroGiveAllCorrectAndAllWrong) {
  auto r = EngineCall([] {
    DataSet* data = MakeData({1, 2, 3}, {3, 1, 7}, {7, 19, 23});
    Model model = LogisticRegressionModel();
    JobShape shape;
    shape.runs = 200;
    shape.computeParams = false;
    shape.refit = false;
    shape.responses = true;
    RunSettings* settings = MakeSettings(shape, 3);
    SimulationSpec* simulation = MakeSpec(VekLogistic, {}, 200, 3);
    simulation->genValues = New<double>(3);
    simulation->nGenValues = 3;
    const double gen[3] = {1.0, 0.0, 0.5};
    for (int i = 0; i < 3; i++) simulation->genValues[i] = gen[i];
    MonteCarlo(data, &model, simulation, settings);
    double sum = 0;
    for (int32_t i = 0; i < 200; i++) {
      ASSERT_EQ(Get(settings->rSim, i, 0), 10) << "run " << i;
      ASSERT_EQ(Get(settings->ySim, i, 0), 1.0) << "run " << i;
      ASSERT_EQ(Get(settings->rSim, i, 1), 0) << "run " << i;
      ASSERT_EQ(Get(settings->ySim, i, 1), 0.0) << "run " << i;
      sum += Get(settings->rSim, i, 2);
      // The statistics come from the generating values: the two certain blocks fit exactly.
      const double rr = Get(settings->rSim, i, 2), n = 30;
      const double d = 2 * (XLogY(rr, rr / n / 0.5) + XLogY(n - rr, (1 - rr / n) / 0.5));
      ASSERT_NEAR(Get(settings->stats.sim, i, 0), d, 1e-9) << "run " << i;
    }
    EXPECT_NEAR(sum / 200, 15.0, 0.5);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// The user's blocks at x = 2, 1, 1 with 10 trials each: the refits see two blocks (20 trials
// at x = 1, 10 at x = 2) drawn with the same numbers as the three blocks of the statistics,
// and every per-block output follows the user's order.
TEST(MonteCarlo, MergedBlocksShareTheDrawsAndOutputsKeepTheUsersOrder) {
  auto r = EngineCall([] {
    DataSet* data = MakeData({2, 1, 1}, {8, 2, 1}, {2, 8, 9});
    Model model = LogisticRegressionModel();
    JobShape shape;
    shape.runs = 60;
    shape.fisher = true;
    shape.responses = true;
    shape.refit = false;
    RunSettings* settings = MakeSettings(shape, 3);
    settings->exportRun = 3;
    const double alpha = 1.5, beta = 0.3;
    SimulationSpec* simulation = MakeSpec(VekLogistic, {alpha, beta, 0, 0}, 60, 99);
    MonteCarlo(data, &model, simulation, settings);

    const double psi[3] = {LogisticF(2, alpha, beta), LogisticF(1, alpha, beta),
                           LogisticF(1, alpha, beta)};
    const double x[3] = {2, 1, 1};
    double high = 0, low = 0;
    int fitted = 0;
    for (int32_t run = 0; run < 60; run++) {
      SCOPED_TRACE(testing::Message() << "run " << run);
      double dAlpha = 0, dBeta = 0, D = 0;
      for (int32_t j = 0; j < 3; j++) {
        const double rr = Get(settings->rSim, run, j);
        ASSERT_EQ(Get(settings->ySim, run, j), rr / 10);
        // Score of the logistic: d/dalpha = -(r - n psi) / beta, d/dbeta = -(r - n psi)(x - alpha) / beta^2.
        dAlpha += -(rr - 10 * psi[j]) / beta;
        dBeta += -(rr - 10 * psi[j]) * (x[j] - alpha) / (beta * beta);
        D += 2 * (XLogY(rr, rr / 10 / psi[j]) + XLogY(10 - rr, (1 - rr / 10) / (1 - psi[j])));
      }
      high += Get(settings->ySim, run, 0);
      low += Get(settings->ySim, run, 1) + Get(settings->ySim, run, 2);
      EXPECT_NEAR(Get(settings->ldot, run, 0), dAlpha, 1e-9);
      EXPECT_NEAR(Get(settings->ldot, run, 1), dBeta, 1e-9);
      EXPECT_EQ(Get(settings->ldot, run, 2), 0.0);
      EXPECT_EQ(Get(settings->ldot, run, 3), 0.0);
      // A refit that failed (the two blocks at 0 and 1) leaves its statistics NaN.
      if (std::isnan(Get(settings->params.sim, run, 0)))
        EXPECT_TRUE(std::isnan(Get(settings->stats.sim, run, 0)));
      else
        EXPECT_NEAR(Get(settings->stats.sim, run, 0), D, 1e-9);

      // Two free parameters fit two merged blocks exactly, where neither is at 0 or 1.
      const double r1 = Get(settings->rSim, run, 1) + Get(settings->rSim, run, 2);
      const double r2 = Get(settings->rSim, run, 0);
      if (r1 > 0 && r1 < 20 && r2 > 0 && r2 < 10) {
        const std::vector<double> p = Row(settings->params.sim, run);
        EXPECT_NEAR(LogisticF(1, p[0], p[1]), r1 / 20, 2e-3);
        EXPECT_NEAR(LogisticF(2, p[0], p[1]), r2 / 10, 2e-3);
        fitted++;
      }
    }
    EXPECT_GT(fitted, 20);
    EXPECT_GT(high / 60, 0.7);
    EXPECT_LT(low / 120, 0.3);

    // The exported data set is run 3 in the user's rows and layout.
    ASSERT_EQ(m_getsize(settings->exportData, 1), 3);
    for (int32_t j = 0; j < 3; j++) {
      EXPECT_EQ(Get(settings->exportData, j, 0), x[j]);
      EXPECT_EQ(Get(settings->exportData, j, 1), Get(settings->rSim, 2, j));
      EXPECT_EQ(Get(settings->exportData, j, 2), 10 - Get(settings->rSim, 2, j));
    }
    // The user's data set is not touched.
    EXPECT_EQ(data->x[0], 2.0);
    EXPECT_EQ(data->nRight[0], 8.0);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(MonteCarlo, NoRunsWritesNoRow) {
  auto r = EngineCall([] {
    DataSet* data = MakeData(kX, kRight, kWrong);
    Model model = LogisticRegressionModel();
    JobShape shape;
    shape.runs = 0;
    RunSettings* settings = MakeSettings(shape, data->nPoints);
    SimulationSpec* simulation = MakeSpec(VekLogistic, {-0.2, 0.8, 0, 0}, 0, 1);
    MonteCarlo(data, &model, simulation, settings);
    EXPECT_EQ(simulation->currentRun, 1u);
    EXPECT_EQ(settings->params.sim->data, nullptr);
    EXPECT_EQ(settings->exportData->data, nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// A 2AFC Weibull with few trials: some simulated data sets cannot be refitted. Those runs are
// recorded as failures and the job goes on, on one thread or on helper threads alike: the
// failures are recorded in the same rows and every value is the same to the bit.
TEST(MonteCarlo, FailedWeibullRefitsLeaveNaNRowsAndTheRunGoesOn) {
  for (bool bootstrapT : {false, true}) {
    std::vector<uint64_t> oneThread;
    for (uint16_t threads : {1, 4}) {
      SCOPED_TRACE(bootstrapT ? "with bootstrap-t" : "without bootstrap-t");
      SCOPED_TRACE(testing::Message() << threads << " threads");
      auto r = EngineCall([&] {
        DataSet* data = MakeData({1, 2, 3}, {3, 4, 5}, {2, 1, 0});
        Model model = MakeModel(VekWeibull, 2);
        FixParam(&model, 2, 0.5);
        double fit[4];
        ASSERT_EQ(FitPsychometricFunction(data, &model, fit, {}), 0);
        JobShape shape;
        shape.runs = 200;
        shape.fisher = true;
        shape.bootstrapT = bootstrapT;
        RunSettings* settings = MakeSettings(shape, 3);
        SimulationSpec* simulation =
            MakeSpec(VekWeibull, {fit[0], fit[1], fit[2], fit[3]}, 200, 11);
        simulation->threads = threads;
        PrepareFisherTerms(data, &model, simulation, settings);
        MonteCarlo(data, &model, simulation, settings);

        int failures = 0;
        for (int32_t run = 0; run < 200; run++) {
          SCOPED_TRACE(testing::Message() << "run " << run);
          const bool failed = std::isnan(Get(settings->params.sim, run, 0));
          failures += failed;
          // A filled row is finite where the quantity is defined: D always, r_kd only with
          // enough blocks away from 0 and 1, the bootstrap-t only where the variance is.
          for (matrix* m : {settings->params.sim, settings->thresholds.sim, settings->slopes.sim})
            for (double v : Row(m, run)) ASSERT_EQ(std::isnan(v), failed) << v;
          ASSERT_EQ(std::isnan(Get(settings->stats.sim, run, 0)), failed);
          if (failed) {
            std::vector<matrix*> empty = {settings->stats.sim};
            if (bootstrapT)
              for (MatrixBundle* b :
                   {&settings->params, &settings->thresholds, &settings->slopes}) {
                empty.push_back(b->t1);
                empty.push_back(b->t2);
              }
            for (matrix* m : empty)
              for (double v : Row(m, run)) ASSERT_TRUE(std::isnan(v)) << v;
          }
          // The score does not depend on the refit.
          EXPECT_FALSE(std::isnan(Get(settings->ldot, run, 0)));
        }
        ASSERT_GT(failures, 0) << "no refit failed: the data set no longer tests failures";
        EXPECT_LT(failures, 20);

        std::vector<uint64_t> bits;
        for (MatrixBundle* b : {&settings->params, &settings->thresholds, &settings->slopes})
          for (matrix* m : {b->sim, b->t1, b->t2})
            for (int32_t run = 0; m != nullptr && run < 200; run++)
              for (double v : Row(m, run)) bits.push_back(std::bit_cast<uint64_t>(v));
        for (matrix* m : {settings->stats.sim, settings->ldot})
          for (int32_t run = 0; run < 200; run++)
            for (double v : Row(m, run)) bits.push_back(std::bit_cast<uint64_t>(v));
        if (threads == 1)
          oneThread = bits;
        else
          EXPECT_TRUE(bits == oneThread) << "results differ from those of one thread";
      });
      EXPECT_FALSE(r.failed) << r.error;
    }
  }
}

// A switch that only a record can set (no preference key does): a prior on the slope of psi
// rather than of F. The refits on helper threads read it from the model they share, so 4
// threads give the bits of 1, and the refits differ from those with the prior on F.
TEST(MonteCarlo, SlopePriorOnPsiReachesEveryRefitThread) {
  std::vector<uint64_t> bits[2][2];  // [cutPsi][4 threads]
  for (bool cutPsi : {false, true}) {
    for (uint16_t threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << (cutPsi ? "psi" : "F") << ", " << threads << " threads");
      auto r = EngineCall([&] {
        DataSet* data = MakeData({1, 2, 3, 4, 5}, {11, 13, 19, 26, 29}, {19, 17, 11, 4, 1});
        Model model = MakeModel(VekLogistic, 2);
        FixParam(&model, 2, 0.5);
        FixParam(&model, 3, 0.04);
        model.cutPsi = cutPsi;
        const double slope[2] = {0.3, 0.05};
        SetPrior(&model.slopePrior, GaussianPrior, 2, slope);
        JobShape shape;
        shape.runs = 100;
        RunSettings* settings = MakeSettings(shape, 5);
        SimulationSpec* simulation = MakeSpec(VekLogistic, {3, 0.8, 0.5, 0.04}, 100, 23);
        simulation->threads = threads;
        MonteCarlo(data, &model, simulation, settings);
        for (int32_t run = 0; run < 100; run++)
          for (double v : Row(settings->params.sim, run))
            bits[cutPsi][threads == 4].push_back(std::bit_cast<uint64_t>(v));
      });
      EXPECT_FALSE(r.failed) << r.error;
    }
    EXPECT_TRUE(bits[cutPsi][1] == bits[cutPsi][0]) << "4 threads differ from 1";
  }
  EXPECT_FALSE(bits[1][0] == bits[0][0]) << "the switch changed no refit";
}

// A generating shape other than the model's: the refits start from the generating curve's
// threshold and slope when the model can take them, else (a threshold below 0 for the
// Weibull) from a fit of the model to that curve. Either way the job finishes with refits,
// which centre near the generating threshold where the model can follow the curve.
TEST(MonteCarlo, AnotherGeneratingShapeIsApproximatedByTheModel) {
  struct Row {
    const char* name;
    ShapeFunction model, generator;
    std::vector<double> x, gen;
    double tolerance;
  };
  const Row rows[] = {
      {"Gumbel for a logistic", VekLogistic, VekGumbel, {-1, -0.5, 0, 0.5, 1, 1.5}, {0.3, 0.6, 0, 0}, 0.15},
      {"Gaussian below 0 for a Weibull", VekWeibull, VekCumulativeGaussian,
       {0.05, 0.25, 0.5, 0.75, 1, 1.5}, {-0.02, 0.5, 0, 0}, INFINITY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = EngineCall([&] {
      DataSet* data = MakeData(row.x, std::vector<double>(6, 20), std::vector<double>(6, 20));
      Model model = MakeModel(row.model, 1);
      FixParam(&model, 2, 0.0);
      FixParam(&model, 3, 0.0);
      JobShape shape;
      shape.runs = 100;
      shape.cuts = {0.5};
      shape.refit = false;
      RunSettings* settings = MakeSettings(shape, 6);
      SimulationSpec* simulation = MakeSpec(row.generator, row.gen, 100, 21);
      MonteCarlo(data, &model, simulation, settings);
      double threshold;
      ThresholdAndSlope(row.generator, simulation->genParams, 0.5, &threshold, nullptr, VALUE,
                        false);
      std::vector<double> t;
      for (int32_t i = 0; i < 100; i++)
        if (!std::isnan(Get(settings->thresholds.sim, i, 0))) t.push_back(Get(settings->thresholds.sim, i, 0));
      ASSERT_GT(t.size(), 90u);
      std::sort(t.begin(), t.end());
      EXPECT_LE(std::fabs(t[t.size() / 2] - threshold), row.tolerance);
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

TEST(FakeFit, LogisticXRangeFromOneToNinetyNinePercent) {
  auto r = EngineCall([] {
    Model model = LogisticRegressionModel();
    const double gen[4] = {0, 1, 0, 0};
    double out[4];
    FakeFit(&model, out, 20, nullptr, nullptr, VekLogistic, gen, "");
    // The caller's model is as before.
    EXPECT_TRUE(std::isnan(model.params[0].value));

    // The same artificial data set, built here: x from ln(0.01 / 0.99) to ln(0.99 / 0.01).
    const double lo = std::log(0.01 / 0.99), hi = std::log(0.99 / 0.01);
    EXPECT_NEAR(lo, -4.595, 5e-4);
    std::vector<double> x, right, wrong;
    for (int i = 0; i < 20; i++) {
      x.push_back(lo + i * (hi - lo) / 19);
      right.push_back(std::floor(1000 * LogisticF(x.back(), 0, 1) + 0.5));
      wrong.push_back(1000 - right.back());
    }
    DataSet* same = MakeData(x, right, wrong);
    Model copy = LogisticRegressionModel();
    double expected[4];
    FitPsychometricFunction(same, &copy, expected, {});
    for (int i = 0; i < 4; i++) EXPECT_NEAR(out[i], expected[i], 1e-9) << "parameter " << i;
    EXPECT_NEAR(out[0], 0.0, 0.01);
    EXPECT_NEAR(out[1], 1.0, 0.01);

    // From psi values at given x, the output may be the parameter array itself.
    double p[4] = {0, 1, 0, 0};
    const double xs[5] = {-2, -1, 0, 1, 2};
    double psi[5];
    for (int i = 0; i < 5; i++) psi[i] = LogisticF(xs[i], 0.5, 0.8);
    FakeFit(&model, p, 5, xs, psi, nullptr, nullptr, "");
    EXPECT_NEAR(p[0], 0.5, 0.01);
    EXPECT_NEAR(p[1], 0.8, 0.01);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(FakeFit, Faults) {
  const double gen[4] = {0, 1, 0, 0};
  const double psi[3] = {0.2, 0.5, 0.8};
  const double x[3] = {1, 2, 3};
  struct Row {
    const char* message;
    uint16_t n;
    const double* x;
    const double* psi;
    bool params;
  };
  const Row rows[] = {
      {"FakeFit(): at least 2 points required", 1, x, psi, false},
      {"FakeFit(): must fit using psi values, or function parameters, not both", 3, x, psi, true},
      {"FakeFit(): need psi", 3, x, nullptr, false},
      {"FakeFit(): need x", 3, nullptr, psi, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    auto r = EngineCall([&] {
      Model model = LogisticRegressionModel();
      double out[4];
      FakeFit(&model, out, row.n, row.x, row.psi, row.params ? VekLogistic : nullptr,
              row.params ? gen : nullptr, "");
    });
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(Contains(r.error, row.message)) << r.error;
  }
}

}  // namespace
}  // namespace kelvora::statstest
