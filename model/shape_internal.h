// Pieces shared by the five shape functions (not part of the module's interface).
#pragma once

#include <cstdint>
#include <optional>

#include "model/shape.h"
#include "runtime/numeric.h"

namespace kelvora::shape_detail {

// The second derivatives in (alpha, beta) that a quantity code can name; kNone for a single
// code and for a pair that involves any other quantity.
enum class Pair { kNone, kAlphaAlpha, kAlphaBeta, kBetaBeta };

// Decodes wrt with DoubleDiff, so (ALPHA, BETA) and (BETA, ALPHA) both give kAlphaBeta.
Pair AlphaBetaPair(int16_t wrt);

// The end of every shape's dispatch for a mode it does not know.
[[noreturn]] void UnknownMode(uint32_t mode, int16_t wrt);

// The shape answers of the last two links of the chain.
double SetLegalRange(double lower, double upper);
double SetFunctionName(const char* name);

// One link of a shape's chain: its answer for a code, or none to hand the code on.
using ShapeLink = std::optional<double> (*)(double y, double x, double alpha, double beta,
                                            int16_t wrt);

// A shape as the links of its chain, in the order of the modes.
struct ShapeLinks {
  const char* name;
  // Checks the arguments before any mode; null: none.
  void (*guard)(double x, double alpha, double beta, uint32_t mode, int16_t wrt) = nullptr;
  ShapeLink solve;
  ShapeLink derivative;
  ShapeLink thresholdDerivative;
  ShapeLink slopeDerivative;
  ShapeLink transform;
  ShapeLink isLegal = nullptr;                               // null: every value is legal
  std::optional<double> (*legalLimits)(int16_t wrt) = nullptr;  // null: no limits
};

// The links of a shape that restricts none of its arguments: every value is legal.
constexpr ShapeLinks UnrestrictedShape(const char* name, ShapeLink solve, ShapeLink derivative,
                                       ShapeLink thresholdDerivative, ShapeLink slopeDerivative,
                                       ShapeLink transform) {
  return ShapeLinks{.name = name,
                    .solve = solve,
                    .derivative = derivative,
                    .thresholdDerivative = thresholdDerivative,
                    .slopeDerivative = slopeDerivative,
                    .transform = transform};
}

// The calling protocol every shape follows. Each mode that computes (solve to transform)
// hands the codes it does not list on to the next one, and a code none of them answers is an
// internal fault; the legality and the legal limits of a code they do not restrict are handed
// on down to the name.
template <const ShapeLinks& S>
double DispatchShape(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt) {
  if (mode > name_query) UnknownMode(mode, wrt);
  if constexpr (S.guard != nullptr) S.guard(x, alpha, beta, mode, wrt);
  switch (mode) {
    case solve:
      if (auto r = S.solve(y, x, alpha, beta, wrt)) return *r;
      [[fallthrough]];
    case derivative:
      if (auto r = S.derivative(y, x, alpha, beta, wrt)) return *r;
      [[fallthrough]];
    case threshold_derivative:
      if (auto r = S.thresholdDerivative(y, x, alpha, beta, wrt)) return *r;
      [[fallthrough]];
    case slope_derivative:
      if (auto r = S.slopeDerivative(y, x, alpha, beta, wrt)) return *r;
      [[fallthrough]];
    case transform:
      if (auto r = S.transform(y, x, alpha, beta, wrt)) return *r;
      UnknownMode(mode, wrt);
    case is_legal:
      if constexpr (S.isLegal == nullptr) {
        return 1.0;
      } else {
        if (auto r = S.isLegal(y, x, alpha, beta, wrt)) return *r;
      }
      [[fallthrough]];
    case legal_limits:
      if constexpr (S.legalLimits == nullptr) {
        return SetLegalRange(-INF, INF);
      } else {
        if (auto r = S.legalLimits(wrt)) return *r;
      }
      [[fallthrough]];
    default:
      return SetFunctionName(S.name);
  }
}

// The derivative of F that `wrt` names (ALPHA, BETA or a pair of them) from all of them; none
// for any other code.
std::optional<double> PickDerivative(const CurveDerivatives& c, int16_t wrt);

// F and its derivatives in alpha and beta in one call, for each shape (its guard first).
CurveDerivatives CumulativeGaussianCurve(double x, double alpha, double beta);
CurveDerivatives GumbelCurve(double x, double alpha, double beta);
CurveDerivatives LinearCurve(double x, double alpha, double beta);
CurveDerivatives LogisticCurve(double x, double alpha, double beta);
CurveDerivatives WeibullCurve(double x, double alpha, double beta);

// Double values of the constants the shapes use.
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kSqrt2OverPi = 0.7978845608028654;
constexpr double kInvSqrt2 = 0.7071067811865476;

}  // namespace kelvora::shape_detail
