// Sensitivity analysis: the share of simulations inside the region, the spread of the
// boundary points over the directions, their objective against the region's bound, and the
// artificial data of a job without responses.
#include <algorithm>

#include "stats_support.h"

namespace kelvora::statstest {
namespace {

// Each block has 40 trials: the right and wrong counts at the same index add up to 40, and all
// three lists must keep the same length.
const std::vector<double> kX = {-2, -1, -0.5, 0, 0.5, 1, 2};
const std::vector<double> kRight = {3, 8, 13, 19, 25, 31, 37};
const std::vector<double> kWrong = {37, 32, 27, 21, 15, 9, 3};

// Takes the one-based rank (n + 1) * p, shifts it to a zero-based position and interpolates
// between its two neighbours. With 400 values and p = 0.5 the position is 199.5, so k = 200 and
// the result is the mean of v[199] and v[200]. Ranks below 1 give the smallest value. The list
// must not be empty, and p must not exceed n / (n + 1), or v[k] lies past the end. Sorting works
// on a copy, so the caller's order stays.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double x = (v.size() + 1) * p - 1;
  const size_t k = static_cast<size_t>(std::ceil(x));
  return k == 0 ? v[0] : (k - x) * v[k - 1] + (1 - (k - x)) * v[k];
}

// The region's bound E and the tolerance of the boundary search, from the objective of every
// simulated parameter set under the given data.
void RegionBound(DataSet* data, Model* model, matrix* pSim, double coverage, double* E,
                 double* tol) {
  FitContext context{data, model, false};
  // One value for each row of pSim, all under the same data. The tolerance is a hundredth of the
  // distance between the 15.9 and 84.1 percent points, which for a normal distribution is two
  // standard deviations, so it scales with the spread of the objective.
  std::vector<double> objective;
  for (int32_t j = 0; j < pSim->size[0]; j++)
    objective.push_back(NegLogPosterior(context, Row(pSim, j).data()));
  *E = Percentile(objective, coverage);
  *tol = (Percentile(objective, 0.841) - Percentile(objective, 0.159)) / 100;
}

// Simulated parameter sets of a logistic regression bootstrap from gen.
RunSettings* Bootstrap(DataSet* data, Model* model, SimulationSpec* simulation, uint16_t nSens) {
  JobShape shape;
  // Taken from the simulation because FindSensParams compares the rows of pSim with
  // simulation->runs; the last part of the test on inputs without effect shows the error for 19
  // rows against 20 runs.
  shape.runs = simulation->runs;
  shape.nSens = nSens;
  RunSettings* settings = MakeSettings(shape, data->nPoints);
  MonteCarlo(data, model, simulation, settings);
  return settings;
}

TEST(FindSensParams, HalfTheSimulationsInsideAndBoundaryPointsOnTheBound) {
  auto r = EngineCall([] {
    DataSet* data = MakeData(kX, kRight, kWrong);
    Model model = LogisticRegressionModel();
    double fit[4];
    ASSERT_EQ(FitPsychometricFunction(data, &model, fit, {}), 0);
    SimulationSpec* simulation = MakeSpec(VekLogistic, {fit[0], fit[1], 0, 0}, 400, 5);
    RunSettings* s = Bootstrap(data, &model, simulation, 8);
    // Needs the parameter sets that MonteCarlo has just written to params.sim, and the same data
    // and model that RegionBound uses below, since both sides must evaluate one objective.
    FindSensParams(s->sensParams, s->inRegion, s->params.sim, 8, 0.5, data, &model, simulation);

    ASSERT_EQ(m_mass(s->inRegion), 400);
    double inside = 0;
    for (int32_t j = 0; j < 400; j++) {
      const double v = *(s->inRegion->data + j * s->inRegion->step[0]);
      ASSERT_TRUE(v == 0 || v == 1);
      inside += v;
    }
    // The bound for 400 runs lies midway between the 200th and the 201st sorted objective, so
    // about 200 runs are inside.
    EXPECT_NEAR(inside, 200, 1);

    double E, tol;
    RegionBound(data, &model, s->params.sim, 0.5, &E, &tol);
    const int32_t rows = m_getsize(s->sensParams, 1);
    // Eight directions are asked for, but a direction with no simulation near it gives no row, so
    // up to two may be missing.
    EXPECT_GE(rows, 6);
    EXPECT_LE(rows, 8);
    EXPECT_EQ(m_getsize(s->sensParams, 2), 4);
    FitContext context{data, &model, false};
    for (int32_t k = 0; k < rows; k++) {
      SCOPED_TRACE(testing::Message() << "boundary point " << k);
      const std::vector<double> p = Row(s->sensParams, k);
      EXPECT_LE(std::fabs(NegLogPosterior(context, p.data()) - E), tol);
      // Only alpha and beta are free in this model, so the boundary points keep the other two
      // parameters at exactly 0.
      EXPECT_EQ(p[2], 0.0);
      EXPECT_EQ(p[3], 0.0);
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Simulations only along the two positive axes of the alpha-beta plane: of eight directions
// 45 degrees apart, only those two have simulations within 13.5 degrees.
TEST(FindSensParams, DirectionsWithoutSimulationsAreDropped) {
  auto r = EngineCall([] {
    DataSet* data = MakeData(kX, kRight, kWrong);
    Model model = LogisticRegressionModel();
    double fit[4];
    ASSERT_EQ(FitPsychometricFunction(data, &model, fit, {}), 0);
    SimulationSpec* simulation = MakeSpec(VekLogistic, {fit[0], fit[1], 0, 0}, 40, 5);
    // Filled by hand in place of a bootstrap; its 40 rows match the 40 runs of the specification.
    matrix* pSim = Allocated(40, 4);
    for (int32_t k = 0; k < 20; k++) {
      // The offsets run from 0.02 to 0.40. Starting at k + 1 keeps every row away from the
      // generating point itself, which has no direction.
      Put(pSim, k, 0, fit[0] + 0.02 * (k + 1));
      Put(pSim, k, 1, fit[1]);
      Put(pSim, 20 + k, 0, fit[0]);
      Put(pSim, 20 + k, 1, fit[1] + 0.02 * (k + 1));
    }
    matrix* sens = Unallocated(8, 4);
    matrix* region = Unallocated(40, 1);
    FindSensParams(sens, region, pSim, 8, 0.5, data, &model, simulation);
    ASSERT_EQ(m_getsize(sens, 1), 2);
    // One point beyond each axis, on the ray through a simulation.
    const std::vector<double> a = Row(sens, 0), b = Row(sens, 1);
    // The order of the two rows is not assumed: the one that still has the fitted beta is the
    // point on the alpha axis.
    const bool alphaFirst = a[1] == fit[1];
    const std::vector<double>& onAlpha = alphaFirst ? a : b;
    const std::vector<double>& onBeta = alphaFirst ? b : a;
    EXPECT_NEAR(onAlpha[1], fit[1], 1e-12);
    EXPECT_GT(onAlpha[0], fit[0]);
    EXPECT_NEAR(onBeta[0], fit[0], 1e-12);
    EXPECT_GT(onBeta[1], fit[1]);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(FindSensParams, NothingHappensWithoutPointsRunsOrAParametricFit) {
  struct Row {
    const char* name;
    uint16_t nSens;
    uint32_t runs;
    bool genValues;
    bool otherShape;
  };
  const Row rows[] = {{"nSens 0", 0, 20, false, false},
                      {"runs 0", 8, 0, false, false},
                      {"generating values", 8, 20, true, false},
                      {"another generating shape", 8, 20, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = EngineCall([&] {
      DataSet* data = MakeData(kX, kRight, kWrong);
      Model model = LogisticRegressionModel();
      SimulationSpec* simulation =
          MakeSpec(row.otherShape ? VekGumbel : VekLogistic, {-0.1, 0.9, 0, 0}, row.runs, 5);
      // The presence of generating values is what counts here, one for each of the seven blocks;
      // the test assigns no numbers to them.
      if (row.genValues) {
        simulation->genValues = New<double>(7);
        simulation->nGenValues = 7;
      }
      // Stays at 20 rows even in the case with 0 runs, so that case also requires the early return
      // to come before the check of pSim's shape.
      matrix* pSim = Allocated(20, 4);
      matrix* sens = Unallocated(8, 4);
      matrix* region = Unallocated(20, 1);
      FindSensParams(sens, region, pSim, row.nSens, 0.5, data, &model, simulation);
      EXPECT_EQ(sens->data, nullptr);
      // A call without effect leaves the outputs unallocated and their requested sizes unchanged.
      EXPECT_EQ(m_getsize(sens, 1), 8);
      EXPECT_EQ(region->data, nullptr);
      EXPECT_EQ(m_getsize(region, 1), 20);
    });
    EXPECT_FALSE(r.failed) << r.error;
  }

  auto bad = EngineCall([] {
    DataSet* data = MakeData(kX, kRight, kWrong);
    Model model = LogisticRegressionModel();
    SimulationSpec* simulation = MakeSpec(VekLogistic, {-0.1, 0.9, 0, 0}, 20, 5);
    // One row short of the 20 runs, in a job that otherwise qualifies, so the call must fail
    // instead of returning quietly.
    FindSensParams(Unallocated(8, 4), Unallocated(20, 1), Allocated(19, 4), 8, 0.5, data, &model,
                   simulation);
  });
  EXPECT_TRUE(bad.failed);
  EXPECT_TRUE(Contains(bad.error, "FindSensParams(): pSim is invalid or has incorrect shape"))
      << bad.error;
}

// Without responses the region is that of 1000 trials per block following the generating
// distribution: at the data's stimulus values, or at the thresholds of F = 0.1, ..., 0.9.
TEST(FindSensParams, WithoutResponsesTheObjectiveUsesArtificialData) {
  for (bool withX : {true, false}) {
    SCOPED_TRACE(withX ? "stimulus values given" : "no stimulus values");
    auto r = EngineCall([&] {
      const double alpha = 0.1, beta = 0.8;
      // The trials are all entered as wrong and none as right, so the counts carry only the block
      // sizes.
      DataSet* trialsOnly = MakeData(kX, std::vector<double>(7, 0), std::vector<double>(7, 40));
      Model model = LogisticRegressionModel();
      SimulationSpec* simulation = MakeSpec(VekLogistic, {alpha, beta, 0, 0}, 300, 8);
      RunSettings* s = Bootstrap(trialsOnly, &model, simulation, 6);

      // The bootstrap above used the stimulus values in both cases; only the analysis is given
      // data without them.
      DataSet* data = withX ? trialsOnly : MakeData({}, std::vector<double>(7, 0), std::vector<double>(7, 40));
      FindSensParams(s->sensParams, s->inRegion, s->params.sim, 6, 0.5, data, &model, simulation);

      std::vector<double> x = kX;
      if (!withX) {
        x.clear();
        // Inverts the logistic: F = 0.5 gives x = alpha = 0.1, and F = 0.9 gives 0.1 + 0.8 * ln 9,
        // about 1.86.
        for (int i = 1; i <= 9; i++) x.push_back(alpha + beta * std::log((i / 10.0) / (1 - i / 10.0)));
      }
      std::vector<double> right, wrong;
      for (double xi : x) {
        // Rounds to whole trials, as in 100 right and 900 wrong at F = 0.1. The counts have to
        // match the artificial data of the analysis, or the objectives below would be compared
        // with a different bound.
        right.push_back(std::floor(1000 * LogisticF(xi, alpha, beta) + 0.5));
        wrong.push_back(1000 - right.back());
      }
      DataSet* artificial = MakeData(x, right, wrong);
      double E, tol;
      RegionBound(artificial, &model, s->params.sim, 0.5, &E, &tol);
      const int32_t rows = m_getsize(s->sensParams, 1);
      EXPECT_GE(rows, 4);
      FitContext context{artificial, &model, false};
      for (int32_t k = 0; k < rows; k++) {
        SCOPED_TRACE(testing::Message() << "boundary point " << k);
        EXPECT_LE(std::fabs(NegLogPosterior(context, Row(s->sensParams, k).data()) - E), tol);
      }
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

}  // namespace
}  // namespace kelvora::statstest
