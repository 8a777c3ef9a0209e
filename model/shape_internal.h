// Pieces shared by the five shape functions (not part of the module's interface).
#pragma once

#include <cstdint>

#include "model/shape.h"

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

// Double values of the constants the shapes use.
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kSqrt2OverPi = 0.7978845608028654;
constexpr double kInvSqrt2 = 0.7071067811865476;

}  // namespace kelvora::shape_detail
