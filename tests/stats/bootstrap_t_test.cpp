// Bootstrap-t terms of a logistic regression against the closed-form Fisher information
// sum n F (1 - F) g g' with g = (-1 / beta, -(x - alpha) / beta^2).
#include "stats_support.h"

namespace kelvora::statstest {
namespace {

const std::vector<double> kX = {-2, -1, -0.5, 0, 0.5, 1, 2};
const std::vector<double> kRight = {3, 8, 13, 19, 25, 31, 37};
const std::vector<double> kWrong = {37, 32, 27, 21, 15, 9, 3};
const std::vector<double> kCuts = {0.5, 0.8};

struct Info {
  double I[2][2];
  double V[2][2];
};

Info Fisher(double alpha, double beta) {
  Info f{};
  for (size_t i = 0; i < kX.size(); i++) {
    const double n = kRight[i] + kWrong[i], F = LogisticF(kX[i], alpha, beta);
    const double g[2] = {-1 / beta, -(kX[i] - alpha) / (beta * beta)};
    for (int a = 0; a < 2; a++)
      for (int b = 0; b < 2; b++) f.I[a][b] += n * F * (1 - F) * g[a] * g[b];
  }
  const double det = f.I[0][0] * f.I[1][1] - f.I[0][1] * f.I[1][0];
  f.V[0][0] = f.I[1][1] / det;
  f.V[1][1] = f.I[0][0] / det;
  f.V[0][1] = f.V[1][0] = -f.I[0][1] / det;
  return f;
}

// Delta-method variance d' V d and the variance 1 / (u' I u) along u = V d / |V d|.
void Variances(const Info& f, const double d[2], double* w1, double* w2) {
  *w1 = 0;
  double u[2] = {0, 0};
  for (int a = 0; a < 2; a++)
    for (int b = 0; b < 2; b++) {
      *w1 += d[a] * f.V[a][b] * d[b];
      u[a] += f.V[a][b] * d[b];
    }
  const double norm = std::hypot(u[0], u[1]);
  double q = 0;
  for (int a = 0; a < 2; a++)
    for (int b = 0; b < 2; b++) q += (u[a] / norm) * f.I[a][b] * (u[b] / norm);
  *w2 = 1 / q;
}

// Derivatives of the quantity of column c of a bundle with respect to alpha and beta.
void Direction(int bundle, int c, double beta, double d[2]) {
  const double y = bundle == 0 ? NaN : kCuts[c];
  if (bundle == 0) {  // the parameters themselves
    d[0] = c == 0;
    d[1] = c == 1;
  } else if (bundle == 1) {  // threshold alpha + beta ln(y / (1 - y))
    d[0] = 1;
    d[1] = std::log(y / (1 - y));
  } else {  // slope y (1 - y) / beta
    d[0] = 0;
    d[1] = -y * (1 - y) / (beta * beta);
  }
}

TEST(BootstrapT, RealDataVariancesThenRescaledSimulations) {
  auto r = EngineCall([] {
    DataSet* data = MakeData(kX, kRight, kWrong);
    Model model = LogisticRegressionModel();
    JobShape shape;
    shape.bootstrapT = true;
    shape.runs = 2;
    shape.cuts = kCuts;
    shape.fisher = true;
    RunSettings* s = MakeSettings(shape, data->nPoints);
    MatrixBundle* bundles[3] = {&s->params, &s->thresholds, &s->slopes};

    const double p0[4] = {0.05, 0.75, 0, 0}, p1[4] = {-0.1, 0.9, 0, 0};
    BootstrapT(&model, p0, data, s, 0);
    const Info f0 = Fisher(p0[0], p0[1]), f1 = Fisher(p1[0], p1[1]);
    for (int b = 0; b < 3; b++) {
      for (int32_t c = 0; c < 2; c++) {
        SCOPED_TRACE(testing::Message() << "bundle " << b << " column " << c);
        double d[2], w1, w2;
        Direction(b, c, p0[1], d);
        Variances(f0, d, &w1, &w2);
        for (int32_t row = 0; row < 2; row++) {
          EXPECT_NEAR(Get(bundles[b]->t1, row, c), w1, 1e-9 * w1);
          EXPECT_NEAR(Get(bundles[b]->t2, row, c), w2, 1e-9 * w2);
        }
      }
    }
    // A fixed parameter has the identity's unit variance.
    EXPECT_EQ(Get(s->params.t1, 0, 2), 1.0);

    // Simulation 1 refitted at p1: its deviation from the estimate, rescaled.
    for (int32_t i = 0; i < 4; i++) {
      Put(s->params.est, 0, i, p0[i]);
      Put(s->params.sim, 0, i, p1[i]);
    }
    for (int32_t c = 0; c < 2; c++) {
      const double L = std::log(kCuts[c] / (1 - kCuts[c])), y = kCuts[c];
      Put(s->thresholds.est, 0, c, p0[0] + p0[1] * L);
      Put(s->thresholds.sim, 0, c, p1[0] + p1[1] * L);
      Put(s->slopes.est, 0, c, y * (1 - y) / p0[1]);
      Put(s->slopes.sim, 0, c, y * (1 - y) / p1[1]);
    }
    BootstrapT(&model, p1, data, s, 1);
    for (int b = 0; b < 3; b++) {
      for (int32_t c = 0; c < 2; c++) {
        SCOPED_TRACE(testing::Message() << "bundle " << b << " column " << c);
        double d0[2], d1[2], w1a, w2a, w1b, w2b;
        Direction(b, c, p0[1], d0);
        Direction(b, c, p1[1], d1);
        Variances(f0, d0, &w1a, &w2a);
        Variances(f1, d1, &w1b, &w2b);
        const double est = Get(bundles[b]->est, 0, c), sim = Get(bundles[b]->sim, 0, c);
        EXPECT_NEAR(Get(bundles[b]->t1, 0, c), est + (sim - est) * std::sqrt(w1a / w1b), 1e-9);
        EXPECT_NEAR(Get(bundles[b]->t2, 0, c), est + (sim - est) * std::sqrt(w2a / w2b), 1e-9);
        // The next simulation's row still holds the real-data variance.
        EXPECT_NEAR(Get(bundles[b]->t1, 1, c), w1a, 1e-9 * w1a);
      }
    }
  });
  EXPECT_FALSE(r.failed) << r.error;
}

}  // namespace
}  // namespace kelvora::statstest
