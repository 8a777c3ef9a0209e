// Goodness of fit: deviance residuals, D, r_pd and r_kd against their definitions, and the
// cumulative probability of an estimate.
#include "stats_support.h"

namespace kelvora::statstest {
namespace {

double Pearson(const std::vector<double>& a, const std::vector<double>& b) {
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

TEST(DevianceResiduals, NineOfTenAgainstAHalf) {
  auto r = EngineCall([] {
    DataSet* data = MakeData({1}, {9}, {1});
    const double psi[1] = {0.5};
    double D = -1;
    double* res = DevianceResiduals(nullptr, psi, data, &D);
    // d = 2 (9 ln(0.9 / 0.5) + 1 ln(0.1 / 0.5))
    const double d = 2.0 * (9 * std::log(1.8) + std::log(0.2));
    EXPECT_NEAR(d, 7.361, 5e-4);
    EXPECT_DOUBLE_EQ(D, d);
    EXPECT_NEAR(res[0], 2.713, 5e-4);
    EXPECT_DOUBLE_EQ(res[0], std::sqrt(d));
    // Below the prediction the residual is negative.
    const double high[1] = {0.95};
    DevianceResiduals(res, high, data, nullptr);
    EXPECT_LT(res[0], 0);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(DevianceResiduals, ObservedProportionsGiveZeroDevianceAndNegativeZeros) {
  auto r = EngineCall([] {
    DataSet* data = MakeData({1, 2, 3}, {0, 3, 10}, {10, 7, 0});
    const double psi[3] = {0.0, 0.3, 1.0};
    double D = -1;
    double* res = DevianceResiduals(nullptr, psi, data, &D);
    EXPECT_EQ(D, 0.0);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(res[i], 0.0) << "block " << i;
      EXPECT_TRUE(std::signbit(res[i])) << "block " << i;
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// A fit within a few roundings of a block's own proportion: the four logarithms of its
// deviance, computed as the definition has them, can sum to a hair below 0, where the square
// root would give a NaN residual (and a NaN r_pd). Such a block's deviance counts as 0.
TEST(DevianceResiduals, ABlockDevianceARoundingBelowZeroIsZero) {
  auto r = EngineCall([] {
    int found = 0;
    for (int right = 1; right < 60 && found < 5; right++)
      for (int steps = -3; steps <= 3; steps++) {
        const double n = 60, p = right / n;
        double q = p;
        for (int k = 0; k < std::abs(steps); k++) q = std::nextafter(q, steps < 0 ? 0.0 : 1.0);
        const double raw = 2 * (right * std::log(p) - right * std::log(q) +
                                (n - right) * std::log(1 - p) - (n - right) * std::log(1 - q));
        if (!(raw < 0)) continue;
        found++;
        DataSet* data = MakeData({1}, {static_cast<double>(right)}, {n - right});
        double D = -1;
        double* res = DevianceResiduals(nullptr, &q, data, &D);
        EXPECT_EQ(D, 0.0) << right << " of 60 against " << q;
        EXPECT_EQ(res[0], 0.0) << right << " of 60 against " << q;
      }
    EXPECT_GT(found, 0) << "no block deviance below 0 to test with";
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// Blocks at 0 and 1 beside inner ones: D is twice the log ratio of observed to predicted,
// a count of 0 contributing nothing; no blocks, no deviance.
TEST(DevianceResiduals, DevianceIsTwiceTheLogRatioOverAllBlocks) {
  auto r = EngineCall([] {
    DataSet* data = MakeData({1, 2, 3, 4}, {0, 3, 7, 10}, {10, 7, 3, 0});
    const double psi[4] = {0.1, 0.25, 0.75, 0.9};
    double expected = 0;
    for (int i = 0; i < 4; i++) {
      const double right = data->nRight[i], wrong = data->nWrong[i], n = right + wrong;
      if (right > 0) expected += 2 * right * std::log(right / n / psi[i]);
      if (wrong > 0) expected += 2 * wrong * std::log(wrong / n / (1 - psi[i]));
    }
    double D = -1;
    DevianceResiduals(nullptr, psi, data, &D);
    EXPECT_NEAR(D, expected, 1e-12);
    DataSet empty{};
    double none = -1;
    DevianceResiduals(nullptr, nullptr, &empty, &none);
    EXPECT_EQ(none, 0);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

// D, r_pd and r_kd of five blocks given out of stimulus order, one of them all correct and
// one all wrong, from the definitions.
TEST(DoStats, StatisticsFollowTheUsersOrderAndLeaveOutExtremeBlocks) {
  // Blocks as stored (sorted by x); `order` says where the user had each.
  const std::vector<double> x = {1, 2, 3, 4, 5};
  const std::vector<double> right = {0, 6, 5, 17, 20};
  const std::vector<double> wrong = {20, 14, 15, 3, 0};
  const std::vector<double> psi = {0.1, 0.35, 0.5, 0.7, 0.9};
  const std::vector<double> order = {4, 0, 3, 1, 2};

  double expectedD = 0;
  std::vector<double> residual;
  for (size_t i = 0; i < x.size(); i++) {
    const double n = right[i] + wrong[i], p = right[i] / n, q = psi[i];
    const double d = 2 * (XLogY(right[i], p / q) + XLogY(wrong[i], (1 - p) / (1 - q)));
    expectedD += d;
    residual.push_back(q < p ? std::sqrt(d) : -std::sqrt(d));
  }
  // The user's order is blocks 1, 3, 4, 2, 0; blocks 0 and 4 are at 0 and 1.
  const std::vector<double> trend = {residual[1], residual[3], residual[2]};
  const std::vector<double> k = {1, 2, 3};

  struct Case {
    const char* name;
    bool scratch;
  };
  for (const Case& c : {Case{"own arrays", false}, Case{"scratch arrays", true}}) {
    SCOPED_TRACE(c.name);
    auto r = EngineCall([&] {
      DataSet* data = MakeData(x, right, wrong);
      double D = NaN, rpd = NaN, rkd = NaN;
      double s1[5], s2[5];
      DoStats(psi.data(), data, order.data(), &D, &rpd, &rkd, c.scratch ? s1 : nullptr,
              c.scratch ? s2 : nullptr);
      EXPECT_NEAR(D, expectedD, 1e-12);
      EXPECT_NEAR(rpd, Pearson(psi, residual), 1e-12);
      EXPECT_NEAR(rkd, Pearson(k, trend), 1e-12);
      DisposeDataSet(data);
      Destroy(data);
      EXPECT_FALSE(ReportBlocks()) << "DoStats left a block behind";
    });
    EXPECT_FALSE(r.failed) << r.error;
  }
}

TEST(DoStats, WithoutOrderTheStoredOrderCountsAndNothingHappensWithoutData) {
  auto r = EngineCall([] {
    DataSet* data = MakeData({1, 2, 3}, {2, 5, 9}, {8, 5, 1});
    const double psi[3] = {0.3, 0.5, 0.8};
    double D = 0, rpd = 0, rkd = 0;
    DoStats(psi, data, nullptr, &D, &rpd, &rkd, nullptr, nullptr);
    double res[3];
    DevianceResiduals(res, psi, data, nullptr);
    EXPECT_NEAR(rkd, Pearson({1, 2, 3}, {res[0], res[1], res[2]}), 1e-12);

    double untouched = 42;
    DoStats(nullptr, data, nullptr, &untouched, nullptr, nullptr, nullptr, nullptr);
    DataSet empty{};
    DoStats(psi, &empty, nullptr, &untouched, nullptr, nullptr, nullptr, nullptr);
    DoStats(psi, nullptr, nullptr, &untouched, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(untouched, 42);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(CPE, CountsValuesAtOrBelowTheEstimate) {
  auto r = EngineCall([] {
    matrix* est = Allocated(1, 2);
    matrix* sim = Allocated(999, 2);
    Put(est, 0, 0, 0.0);
    Put(est, 0, 1, 5.0);
    for (int32_t i = 0; i < 999; i++) {
      Put(sim, i, 0, i < 250 ? -1.0 - i : 1.0 + i);  // 250 below
      Put(sim, i, 1, i < 10 ? NaN : 5.0);            // 989 equal; a NaN counts in neither
    }
    matrix* cpe = CPE(nullptr, est, sim);
    ASSERT_NE(cpe, nullptr);
    EXPECT_EQ(m_getsize(cpe, 1), 1);
    EXPECT_EQ(Get(cpe, 0, 0), 0.25);
    EXPECT_EQ(Get(cpe, 0, 1), 989.0 / 990.0);

    // A result without storage gets it.
    matrix* given = Unallocated(1, 2);
    EXPECT_EQ(CPE(given, est, sim), given);
    EXPECT_EQ(Get(given, 0, 0), 0.25);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST(CPE, NothingToComputeAndMismatchedColumns) {
  auto r = EngineCall([] {
    matrix* sim = Allocated(10, 4);
    matrix* cpe = Unallocated(1, 4);
    EXPECT_EQ(CPE(cpe, Unallocated(0, 4), sim), nullptr);
    EXPECT_EQ(cpe->data, nullptr);
    EXPECT_EQ(CPE(cpe, Unallocated(1, 4), sim), nullptr);
    EXPECT_EQ(CPE(cpe, Allocated(1, 4), Unallocated(0, 4)), nullptr);
    EXPECT_EQ(CPE(cpe, Allocated(1, 4), nullptr), nullptr);
    EXPECT_EQ(CPE(cpe, nullptr, sim), nullptr);
    EXPECT_EQ(cpe->data, nullptr);
    CPE(cpe, Allocated(1, 3), sim);
  });
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(Contains(r.error, "CPE(): mismatched number of columns")) << r.error;
}

}  // namespace
}  // namespace kelvora::statstest
