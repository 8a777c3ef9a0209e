// Confidence limits: the percentile rule, the BCa terms and limits, and the expected Fisher
// information against a finite-difference Hessian of the expected log-likelihood.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "stats_support.h"

namespace kelvora::statstest {
namespace {

TEST(Quantile, PercentileRuleOnOneToNine) {
  const double v[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, NaN, NaN};  // trailing NaNs are skipped
  struct Row {
    const char* name;
    double p;
    double expected;  // NaN: unreachable
  };
  const Row rows[] = {
      {"median", 0.5, 5.0},        {"x = -0.5", 0.05, NaN},   {"x = 8.5", 0.95, NaN},
      {"x = 1.5", 0.25, 2.5},      {"x = 0", 0.1, 1.0},       {"x = 8", 0.9, 9.0},
      {"x = 6.5", 0.75, 7.5},      {"x = 3.2", 0.42, 4.2},    {"NaN level", NaN, NaN},
  };
  auto r = EngineCall([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const double q = Quantile(row.p, v, 11);
      if (std::isnan(row.expected))
        EXPECT_TRUE(std::isnan(q)) << q;
      else
        EXPECT_NEAR(q, row.expected, 1e-12);
    }
    const double none[2] = {NaN, NaN};
    EXPECT_TRUE(std::isnan(Quantile(0.5, none, 2)));
    EXPECT_TRUE(std::isnan(Quantile(0.5, v, 0)));
    EXPECT_EQ(Quantile(0.5, v, 1), 1.0);  // m = 1: x = 0
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Arranging only the order statistics the quantiles read gives, bit for bit, the quantiles
// of the values sorted by SortAscending: on sizes below and above the short sort, with ties,
// NaNs, zeros of both signs (left to the stable sort) and levels outside the values.
TEST(Quantile, ArrangedValuesGiveTheQuantilesOfTheSortedValues) {
  std::mt19937_64 bits(20261223);
  const std::vector<double> levels = {0.0,   1e-4,  0.023, 0.159,  0.5,
                                      0.5,   0.841, 0.977, 0.9999, 1.0};
  enum Kind { kSpread, kTies, kNaNs, kSignedZeros };
  for (uint32_t count : {0u, 1u, 2u, 7u, 33u, 199u, 999u, 4000u}) {
    for (Kind kind : {kSpread, kTies, kNaNs, kSignedZeros}) {
      std::vector<double> values(count);
      for (double& v : values) {
        const uint64_t r = bits();
        v = std::ldexp(static_cast<double>(r >> 11), -50) - 4;
        if (kind == kTies) v = static_cast<double>(r % 5) - 2.0;
        if (kind == kSignedZeros)
          v = r % 10 == 0 ? static_cast<double>(r % 3) - 1 : (r & 8 ? -0.0 : 0.0);
        if (kind == kNaNs && r % 7 == 0) v = NaN;
      }
      std::vector<double> sorted = values;
      SortAscending(sorted.data(), count);
      for (size_t from = 0; from < levels.size(); from += 3) {
        std::vector<double> arranged = values;
        const std::vector<double> some(levels.begin() + static_cast<std::ptrdiff_t>(from),
                                       levels.end());
        ArrangeForQuantiles(arranged.data(), count, some.data(), some.size());
        for (double p : some) {
          const double expected = Quantile(p, sorted.data(), count);
          const double got = Quantile(p, arranged.data(), count);
          EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
              << count << " values of kind " << kind << ", p " << p << ": " << got << " for "
              << expected;
        }
      }
    }
  }
  std::vector<double> zeros = {0.0, -0.0, 1.0};
  EXPECT_FALSE(PlaceQuantileOrderStatistics(zeros.data(), 3, levels.data(), levels.size()));
}

// A bundle of one column with R simulated values, an estimate and ldot x lff = the scores.
struct OneColumn {
  MatrixBundle b{};
  matrix* ldot;
  OneColumn(int32_t runs, int32_t nConf) {
    b.est = Allocated(1, 1);
    b.sim = Allocated(runs, 1);
    b.lff = Allocated(4, 1);
    b.bc = Allocated(1, 1);
    b.acc = Allocated(1, 1);
    b.lims = Allocated(nConf, 1);
    b.quant = Allocated(nConf, 1);
    ldot = Allocated(runs, 4);
    Put(b.lff, 0, 0, 1.0);  // L is the first column of ldot
  }
};

TEST(BCATerms, BiasCorrectionFromTheShareAtOrBelowTheEstimate) {
  auto r = EngineCall([] {
    OneColumn c(999, 4);
    Put(c.b.est, 0, 0, 10.0);
    std::mt19937 gen(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int32_t i = 0; i < 999; i++) {
      Put(c.b.sim, i, 0, i < 499 ? 10.0 - i * 0.01 : 10.5 + i);
      Put(c.ldot, i, 0, normal(gen));
      Put(c.ldot, i, 1, 100.0);  // other parameters do not enter L
    }
    BCATerms(&c.b, c.ldot);
    EXPECT_EQ(Get(c.b.bc, 0, 0), cg_inv(0.499));

    // The acceleration is the skewness of L over 6: a mirrored sample has none.
    for (int32_t i = 0; i < 999; i++) Put(c.ldot, i, 0, i < 499 ? i + 1.0 : i == 998 ? 0 : -(i - 498.0));
    BCATerms(&c.b, c.ldot);
    EXPECT_NEAR(Get(c.b.acc, 0, 0), 0.0, 1e-15);
    // Exponential scores: skewness 2, so a = 1/3 up to sampling error.
    std::exponential_distribution<double> expo(1.0);
    for (int32_t i = 0; i < 999; i++) Put(c.ldot, i, 0, expo(gen) - 1.0);
    BCATerms(&c.b, c.ldot);
    EXPECT_NEAR(Get(c.b.acc, 0, 0), 1.0 / 3.0, 0.1);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(BCATerms, ColumnsWithoutVariation) {
  struct Row {
    const char* name;
    double estimate;
    bool varies;
  };
  const Row rows[] = {{"positive estimate", 2.5, false},
                      {"zero estimate", 0.0, false},
                      {"negative estimate", -2.5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = EngineCall([&] {
      OneColumn c(99, 4);
      Put(c.b.est, 0, 0, row.estimate);
      for (int32_t i = 0; i < 99; i++) {
        Put(c.b.sim, i, 0, row.estimate);
        Put(c.ldot, i, 0, (i % 3) - 0.5);
      }
      Put(c.b.bc, 0, 0, 7);
      Put(c.b.acc, 0, 0, 7);
      BCATerms(&c.b, c.ldot);
      if (row.varies) {
        EXPECT_EQ(Get(c.b.bc, 0, 0), cg_inv(99.0 / 100.0));
        EXPECT_NE(Get(c.b.acc, 0, 0), 0.0);
      } else {
        EXPECT_EQ(Get(c.b.bc, 0, 0), 0.0);
        EXPECT_EQ(Get(c.b.acc, 0, 0), 0.0);
      }
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

TEST(Limits, PercentileAndCorrectedLevels) {
  auto r = EngineCall([] {
    const double levels[4] = {0.023, 0.159, 0.841, 0.977};
    OneColumn c(999, 4);
    std::vector<double> values;
    for (int32_t i = 0; i < 999; i++) values.push_back(std::sin(i * 1.7) * 3 + i * 0.001);
    for (int32_t i = 0; i < 999; i++) Put(c.b.sim, i, 0, values[i]);
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());

    // Without bias or skewness the BCa limits are the percentile limits.
    Put(c.b.bc, 0, 0, 0.0);
    Put(c.b.acc, 0, 0, 0.0);
    Limits(&c.b, levels, 4);
    for (int j = 0; j < 4; j++) {
      SCOPED_TRACE(levels[j]);
      const double x = 1000 * levels[j] - 1;
      const int k = static_cast<int>(std::ceil(x));
      EXPECT_NEAR(Get(c.b.quant, j, 0), (k - x) * sorted[k - 1] + (1 - (k - x)) * sorted[k], 1e-12);
      EXPECT_NEAR(Get(c.b.lims, j, 0), Get(c.b.quant, j, 0), 1e-6);
    }

    // A bias correction z0 moves every level to Phi(2 z0 + z).
    const double z0 = 0.3;
    Put(c.b.bc, 0, 0, z0);
    Limits(&c.b, levels, 4);
    for (int j = 0; j < 4; j++) {
      SCOPED_TRACE(levels[j]);
      const double p = 0.5 * std::erfc(-(2 * z0 + cg_inv(levels[j])) / std::sqrt(2.0));
      const double x = 1000 * p - 1;
      const int k = static_cast<int>(std::ceil(x));
      const double expected =
          x > 998 ? NaN : (k - x) * sorted[k - 1] + (1 - (k - x)) * sorted[k];
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(Get(c.b.lims, j, 0)));
      else
        EXPECT_NEAR(Get(c.b.lims, j, 0), expected, 1e-4);
    }
    // The simulated values are left in place.
    for (int32_t i = 0; i < 999; i++) ASSERT_EQ(Get(c.b.sim, i, 0), values[i]);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(Limits, CreatesMissingOutputsAndRefusesWrongShapes) {
  auto ok = EngineCall([] {
    const double levels[2] = {0.25, 0.75};
    MatrixBundle b{};
    b.sim = Allocated(9, 2);
    for (int32_t i = 0; i < 9; i++) {
      Put(b.sim, i, 0, 9 - i);
      Put(b.sim, i, 1, i == 4 ? NaN : i);
    }
    Limits(&b, levels, 2);
    ASSERT_NE(b.quant, nullptr);
    ASSERT_NE(b.lims, nullptr);
    EXPECT_EQ(Get(b.quant, 0, 0), 2.5);
    EXPECT_EQ(Get(b.quant, 1, 0), 7.5);
    // Eight values remain: x = 9 * 0.25 - 1 = 1.25 between the sorted 1 and 2.
    EXPECT_NEAR(Get(b.quant, 0, 1), 0.75 * 1 + 0.25 * 2, 1e-12);
    // Nothing for no levels.
    MatrixBundle none{};
    none.sim = Allocated(9, 1);
    Limits(&none, levels, 0);
    EXPECT_EQ(none.quant, nullptr);
  });
  EXPECT_FALSE(ok.failed) << ok.error;

  struct Row {
    const char* name;
    int32_t quantRows, limsRows, bcColumns;
    const char* message;
  };
  const Row rows[] = {
      {"quant", 3, 2, 2, "Limits(): output matrix \"quant\" is the wrong shape"},
      {"lims", 2, 3, 2, "Limits(): output matrix \"lims\" is the wrong shape"},
      {"bc", 2, 2, 3, "Limits(): matrices \"bc\" and/or \"acc\" are the wrong size"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = EngineCall([&] {
      const double levels[2] = {0.25, 0.75};
      MatrixBundle b{};
      b.sim = Allocated(9, 2);
      b.quant = Allocated(row.quantRows, 2);
      b.lims = Allocated(row.limsRows, 2);
      b.bc = Allocated(1, row.bcColumns);
      b.acc = Allocated(1, 2);
      Limits(&b, levels, 2);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(Contains(r.error, row.message)) << r.error;
  }
}

// The expected log-likelihood sum n [psi0 ln psi(p) + (1 - psi0) ln(1 - psi(p))] at the
// counts expected under p0, from the shape's F alone.
double ExpectedLogLikelihood(ShapeFunction shape, const DataSet* data, const double* p0,
                             const double* p) {
  double sum = 0;
  for (uint16_t i = 0; i < data->nPoints; i++) {
    const double n = data->nRight[i] + data->nWrong[i];
    const double x = data->x[i];
    const double psi0 = p0[2] + (1 - p0[2] - p0[3]) * shape(0, x, p0[0], p0[1], solve, F);
    const double psi = p[2] + (1 - p[2] - p[3]) * shape(0, x, p[0], p[1], solve, F);
    sum += n * (psi0 * std::log(psi) + (1 - psi0) * std::log(1 - psi));
  }
  return sum;
}

double FiniteDifferenceFisher(ShapeFunction shape, const DataSet* data, const double* p0, int i,
                              int j) {
  const double h = 1e-4;
  double sum = 0;
  for (int si : {-1, 1}) {
    for (int sj : {-1, 1}) {
      double p[4] = {p0[0], p0[1], p0[2], p0[3]};
      p[i] += si * h;
      p[j] += sj * h;
      sum += si * sj * ExpectedLogLikelihood(shape, data, p0, p);
    }
  }
  return -sum / (4 * h * h);
}

TEST(ExpectedFisher, MatchesFiniteDifferencesWithIdentityRowsForFixedParameters) {
  struct Row {
    const char* name;
    ShapeFunction shape;
    std::vector<double> params;
    bool gammaFixed;
  };
  const Row rows[] = {
      {"logistic, all free", VekLogistic, {2.0, 0.7, 0.1, 0.05}, false},
      {"Weibull 2AFC, gamma fixed", VekWeibull, {3.0, 2.5, 0.5, 0.02}, true},
      {"cumulative Gaussian, gamma fixed", VekCumulativeGaussian, {2.5, 1.2, 0.25, 0.03}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = EngineCall([&] {
      DataSet* data = MakeData({1, 1.5, 2, 2.5, 3, 4, 5}, {10, 12, 20, 25, 30, 38, 40},
                               {30, 28, 20, 15, 10, 2, 0});
      Model model = MakeModel(row.shape, 2);
      if (row.gammaFixed) FixParam(&model, 2, row.params[2]);
      matrix* I = ExpectedFisher(nullptr, row.shape, row.params.data(), data, &model);
      for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
          SCOPED_TRACE(testing::Message() << "element " << i << ", " << j);
          const double value = Get(I, i, j);
          if (row.gammaFixed && (i == 2 || j == 2)) {
            EXPECT_EQ(value, i == j ? 1.0 : 0.0);
          } else {
            const double fd = FiniteDifferenceFisher(row.shape, data, row.params.data(), i, j);
            EXPECT_NEAR(value, fd, 1e-4 * std::max(1.0, std::fabs(fd)));
          }
        }
      }
      // Without the model (or with one of another shape) every element is the information.
      matrix* all = ExpectedFisher(nullptr, row.shape, row.params.data(), data, nullptr);
      const double fd = FiniteDifferenceFisher(row.shape, data, row.params.data(), 2, 2);
      EXPECT_NEAR(Get(all, 2, 2), fd, 1e-4 * std::max(1.0, std::fabs(fd)));
      EXPECT_EQ(Get(all, 0, 2), Get(all, 2, 0));
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

// With the asymptotes tied (psi = lambda + (1 - 2 lambda) F) the information is minus the
// Hessian of the tied log-likelihood in (alpha, beta, lambda), lambda moving the guess rate
// too; gamma's row and column are the identity's.
TEST(ExpectedFisher, ThroughTheTieOfGuessAndLapseRates) {
  auto r = EngineCall([] {
    DataSet* data = MakeData({1, 2, 3, 4, 5, 6}, {6, 9, 18, 30, 41, 46}, {44, 41, 32, 20, 9, 4});
    Model model = MakeModel(VekLogistic, 1);
    model.lambdaEqualsGamma = true;
    const double p0[4] = {3.5, 0.83, 0.06, 0.06};
    matrix* I = ExpectedFisher(nullptr, VekLogistic, p0, data, &model);
    auto tied = [&](const double* p) {
      const double q[4] = {p[0], p[1], p[3], p[3]};
      return ExpectedLogLikelihood(VekLogistic, data, p0, q);
    };
    const double h = 1e-4;
    for (int i : {0, 1, 3}) {
      for (int j : {0, 1, 3}) {
        double sum = 0;
        for (int si : {-1, 1})
          for (int sj : {-1, 1}) {
            double p[4] = {p0[0], p0[1], p0[2], p0[3]};
            p[i] += si * h;
            p[j] += sj * h;
            sum += si * sj * tied(p);
          }
        const double fd = -sum / (4 * h * h);
        EXPECT_NEAR(Get(I, i, j), fd, 1e-4 * std::max(1.0, std::fabs(fd))) << i << ", " << j;
      }
      EXPECT_EQ(Get(I, 2, i), 0.0);
      EXPECT_EQ(Get(I, i, 2), 0.0);
    }
    EXPECT_EQ(Get(I, 2, 2), 1.0);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(ExpectedFisher, RefusesAResultOfTheWrongShape) {
  auto r = EngineCall([] {
    DataSet* data = MakeData({1, 2}, {5, 8}, {5, 2});
    const double p[4] = {1.5, 1, 0, 0};
    ExpectedFisher(Allocated(4, 3), VekLogistic, p, data, nullptr);
  });
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(Contains(r.error,
                       "ExpectedFisher(): matrix is not ready or has wrong number of dimensions"))
      << r.error;
}

}  // namespace
}  // namespace kelvora::statstest

namespace kelvora::statstest {
namespace {

// A failed refit is a NaN row: the bias correction, the acceleration and the cumulative
// probability must be those of the simulations that produced a value, as if the failed ones
// had never been run.
TEST(BCATerms, FailedSimulationsCountNowhere) {
  auto r = EngineCall([] {
    const int32_t runs = 400;
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(10.0, 2.0);
    std::vector<double> sims(runs), scores(runs);
    std::vector<bool> failed(runs);
    for (int32_t i = 0; i < runs; i++) {
      sims[i] = noise(gen);
      scores[i] = noise(gen) - 10.0;
      failed[i] = i % 7 == 3 || i % 11 == 5;  // 87 of 400
    }
    const int32_t kept = static_cast<int32_t>(std::count(failed.begin(), failed.end(), false));
    OneColumn withFailures(runs, 4), without(kept, 4);
    for (OneColumn* c : {&withFailures, &without}) Put(c->b.est, 0, 0, 10.5);
    for (int32_t i = 0, k = 0; i < runs; i++) {
      Put(withFailures.b.sim, i, 0, failed[i] ? NaN : sims[i]);
      Put(withFailures.ldot, i, 0, scores[i]);  // the score does not depend on the refit
      if (failed[i]) continue;
      Put(without.b.sim, k, 0, sims[i]);
      Put(without.ldot, k, 0, scores[i]);
      k++;
    }
    for (OneColumn* c : {&withFailures, &without}) BCATerms(&c->b, c->ldot);
    EXPECT_EQ(Get(withFailures.b.bc, 0, 0), Get(without.b.bc, 0, 0));
    EXPECT_EQ(Get(withFailures.b.acc, 0, 0), Get(without.b.acc, 0, 0));
    EXPECT_NE(Get(withFailures.b.bc, 0, 0), 0.0);
    matrix* cpeWith = CPE(nullptr, withFailures.b.est, withFailures.b.sim);
    matrix* cpeWithout = CPE(nullptr, without.b.est, without.b.sim);
    EXPECT_EQ(Get(cpeWith, 0, 0), Get(cpeWithout, 0, 0));
    int32_t below = 0;
    for (int32_t i = 0; i < runs; i++) below += !failed[i] && sims[i] <= 10.5;
    EXPECT_EQ(Get(cpeWith, 0, 0), static_cast<double>(below) / (kept + 1));
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora::statstest
