// An independent maximum of the binomial likelihood of psi = g + (1 - g - l) G(b0 + b1 z),
// for fits to check themselves against: the likelihood is profiled over the asymptotes g and
// l (a grid over their boxes, then golden-section searches around the best grid point) and
// maximised over (b0, b1) at each profile point by a damped Newton iteration with its own
// closed-form gradient and Hessian. Nothing of the engine is used.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvora::testsupport {

// Inverse link G(eta) with its first two derivatives, and the link itself (eta at G = y).
struct Link {
  double (*G)(double);
  double (*G1)(double);
  double (*G2)(double);
  double (*Eta)(double);
};

inline double Logit(double e) { return 1 / (1 + std::exp(-e)); }
inline double Logit1(double e) { return Logit(e) * (1 - Logit(e)); }
inline double Logit2(double e) { return Logit1(e) * (1 - 2 * Logit(e)); }
inline double LogitEta(double y) { return std::log(y / (1 - y)); }
inline double Probit(double e) { return 0.5 * std::erfc(-e / std::sqrt(2.0)); }
inline double Probit1(double e) { return std::exp(-0.5 * e * e) / std::sqrt(2 * M_PI); }
inline double Probit2(double e) { return -e * Probit1(e); }
// Phi^-1 by Newton's method from 0: Phi is convex below 0 and concave above, so the
// iteration approaches the root monotonically from the start's side.
inline double ProbitEta(double y) {
  double e = 0;
  for (int i = 0; i < 100; i++) e -= (Probit(e) - y) / Probit1(e);
  return e;
}
inline double CLogLog(double e) { return -std::expm1(-std::exp(e)); }
inline double CLogLog1(double e) { return std::exp(e - std::exp(e)); }
inline double CLogLog2(double e) { return CLogLog1(e) * (1 - std::exp(e)); }
inline double CLogLogEta(double y) { return std::log(-std::log1p(-y)); }

inline const Link kLogit{Logit, Logit1, Logit2, LogitEta};
inline const Link kProbit{Probit, Probit1, Probit2, ProbitEta};
inline const Link kCLogLog{CLogLog, CLogLog1, CLogLog2, CLogLogEta};

// Blocks of trials at stimulus values z (log x for a Weibull), r right and w wrong.
struct Blocks {
  std::vector<double> z, r, w;
};

// The range of one asymptote: fixed when lo == hi.
struct Range {
  double lo, hi;
};

struct Maximum {
  double loglik;
  double b[2];
  double g, l;
};

class IndependentMaximum {
 public:
  // |b1| <= slopeCap keeps a likelihood that rises without end as b1 grows (data that step
  // from all wrong to all right between two levels) at a finite slope.
  IndependentMaximum(const Link& link, const Blocks& blocks, double slopeCap)
      : link_(link), blocks_(blocks), cap_(slopeCap) {}

  // sum r log psi + w log(1 - psi), without the binomial coefficients.
  double LogLik(const double* b, double g, double l) const {
    double f = 0;
    for (size_t i = 0; i < blocks_.z.size(); i++) {
      const double p = g + (1 - g - l) * link_.G(b[0] + b[1] * blocks_.z[i]);
      if (blocks_.r[i] > 0) f += blocks_.r[i] * std::log(p);
      if (blocks_.w[i] > 0) f += blocks_.w[i] * std::log(1 - p);
    }
    return std::isnan(f) ? -INFINITY : f;
  }

  Maximum Find(Range g, Range l, int grid) {
    Start(g, l);
    Maximum best{-INFINITY, {0, 0}, g.lo, l.lo};
    // At each grid point the location is maximised from the point before and from starts of
    // its own (the line through the data, at its own slope and at a quarter and four times
    // it, through the same threshold): at fixed asymptotes the likelihood can have a second
    // maximum at a steep slope.
    for (int i = 0; i <= (g.lo < g.hi ? grid : 0); i++) {
      const double gi = g.lo + (g.hi - g.lo) * i / grid;
      double warm[2] = {start_[0], start_[1]};
      for (int j = 0; j <= (l.lo < l.hi ? grid : 0); j++) {
        const double lj = l.lo + (l.hi - l.lo) * j / grid;
        Maximum here{-INFINITY, {0, 0}, gi, lj};
        for (double factor : {0.0, 1.0, 0.25, 4.0}) {
          double b[2] = {warm[0], warm[1]};
          if (factor > 0) {
            b[1] = std::clamp(start_[1] * factor, -cap_, cap_);
            b[0] = start_[0] + (start_[1] - b[1]) * startThreshold_;
          }
          const double f = MaximiseLocation(b, gi, lj);
          if (f > here.loglik) here = {f, {b[0], b[1]}, gi, lj};
        }
        warm[0] = here.b[0];
        warm[1] = here.b[1];
        if (here.loglik > best.loglik) best = here;
      }
    }
    // Alternating golden-section searches over one grid step on either side of the best.
    const double stepG = (g.hi - g.lo) / grid, stepL = (l.hi - l.lo) / grid;
    for (int round = 0; round < 40; round++) {
      const double before = best.loglik;
      if (l.lo < l.hi) Golden(best, false, std::max(l.lo, best.l - stepL), std::min(l.hi, best.l + stepL));
      if (g.lo < g.hi) Golden(best, true, std::max(g.lo, best.g - stepG), std::min(g.hi, best.g + stepG));
      if (best.loglik - before < 1e-13) break;
    }
    return best;
  }

 private:
  // A line through the linearised proportions, for a start that needs no engine.
  void Start(Range g, Range l) {
    const double g0 = 0.5 * (g.lo + g.hi), l0 = 0.5 * (l.lo + l.hi);
    double sw = 0, sz = 0, se = 0, szz = 0, sze = 0;
    for (size_t i = 0; i < blocks_.z.size(); i++) {
      const double n = blocks_.r[i] + blocks_.w[i];
      const double f = std::clamp((blocks_.r[i] / n - g0) / (1 - g0 - l0), 0.05, 0.95);
      const double e = link_.Eta(f);
      sw += n;
      sz += n * blocks_.z[i];
      se += n * e;
      szz += n * blocks_.z[i] * blocks_.z[i];
      sze += n * blocks_.z[i] * e;
    }
    const double slope = (sw * sze - sz * se) / (sw * szz - sz * sz);
    start_[1] = std::clamp(slope, -cap_, cap_);
    start_[0] = (se - start_[1] * sz) / sw;
    startThreshold_ = sz / sw;  // the line's slope turns about the mean z
  }

  // The maximum over (b0, b1) at fixed asymptotes, from b, which receives the maximiser:
  // Newton's step where the Hessian is negative definite, else the Hessian shifted until it is;
  // steps halved until the likelihood does not fall; b1 held on its cap while the gradient
  // points outward.
  double MaximiseLocation(double* b, double g, double l) const {
    const double k = 1 - g - l;
    double f = LogLik(b, g, l);
    for (int iteration = 0; iteration < 200; iteration++) {
      double d[2] = {0, 0}, H[3] = {0, 0, 0};
      for (size_t i = 0; i < blocks_.z.size(); i++) {
        const double z = blocks_.z[i], e = b[0] + b[1] * z;
        const double p = g + k * link_.G(e), p1 = k * link_.G1(e), p2 = k * link_.G2(e);
        const double r = blocks_.r[i], w = blocks_.w[i];
        // A side without trials adds nothing, even where its probability is 0.
        const double q1 = (r > 0 ? r / p : 0) - (w > 0 ? w / (1 - p) : 0);
        const double q2 = (r > 0 ? r / (p * p) : 0) + (w > 0 ? w / ((1 - p) * (1 - p)) : 0);
        const double d1 = q1 * p1, d2 = q1 * p2 - q2 * p1 * p1;
        d[0] += d1;
        d[1] += d1 * z;
        H[0] += d2;
        H[1] += d2 * z;
        H[2] += d2 * z * z;
      }
      const bool held = std::fabs(b[1]) >= cap_ && d[1] * b[1] > 0;
      double step[2] = {0, 0};
      if (held) {
        step[0] = H[0] < 0 ? -d[0] / H[0] : d[0] / (std::fabs(H[0]) + 1);
      } else {
        // Largest eigenvalue of the 2 x 2 Hessian; shift it below 0 where needed.
        const double mean = 0.5 * (H[0] + H[2]);
        const double top = mean + std::hypot(0.5 * (H[0] - H[2]), H[1]);
        const double shift = top < 0 ? 0 : top + 1e-6 * (std::fabs(H[0]) + std::fabs(H[2]) + 1);
        const double a = H[0] - shift, c = H[2] - shift, det = a * c - H[1] * H[1];
        step[0] = -(c * d[0] - H[1] * d[1]) / det;
        step[1] = -(a * d[1] - H[1] * d[0]) / det;
      }
      const double gain = d[0] * step[0] + d[1] * step[1];
      if (!(gain > 1e-15)) break;
      double factor = 1, next[2], fNext = -INFINITY;
      for (int halving = 0; halving < 60; halving++, factor /= 2) {
        next[0] = b[0] + factor * step[0];
        next[1] = std::clamp(b[1] + factor * step[1], -cap_, cap_);
        fNext = LogLik(next, g, l);
        if (fNext >= f) break;
      }
      if (!(fNext >= f)) break;
      b[0] = next[0];
      b[1] = next[1];
      const bool done = fNext - f < 1e-15;
      f = fNext;
      if (done) break;
    }
    return f;
  }

  // Golden-section search of the profile over one asymptote within [a, c].
  void Golden(Maximum& best, bool overGamma, double a, double c) const {
    const double phi = 0.5 * (std::sqrt(5.0) - 1);
    Maximum trial = best;
    auto profile = [&](double v) {
      (overGamma ? trial.g : trial.l) = v;
      trial.b[0] = best.b[0];
      trial.b[1] = best.b[1];
      trial.loglik = MaximiseLocation(trial.b, trial.g, trial.l);
      if (trial.loglik > best.loglik) best = trial;
      return trial.loglik;
    };
    profile(a);
    profile(c);
    double x1 = c - phi * (c - a), x2 = a + phi * (c - a);
    double f1 = profile(x1), f2 = profile(x2);
    for (int i = 0; i < 80 && c - a > 1e-12; i++) {
      if (f1 >= f2) {
        c = x2;
        x2 = x1;
        f2 = f1;
        x1 = c - phi * (c - a);
        f1 = profile(x1);
      } else {
        a = x1;
        x1 = x2;
        f1 = f2;
        x2 = a + phi * (c - a);
        f2 = profile(x2);
      }
    }
  }

  const Link& link_;
  const Blocks& blocks_;
  double cap_;
  double start_[2] = {0, 0};
  double startThreshold_ = 0;
};

// A generator of its own (splitmix64), so that the simulated data sets are the same on every
// platform and standard library.
class SplitMix {
 public:
  explicit SplitMix(uint64_t seed) : state_(seed) {}
  double Uniform() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }
  int Binomial(int n, double p) {
    int k = 0;
    for (int i = 0; i < n; i++) k += Uniform() < p;
    return k;
  }

 private:
  uint64_t state_;
};

}  // namespace kelvora::testsupport
