// The five shapes of F behind one calling protocol.
#pragma once

#include <cstdint>

namespace kelvora {

using ShapeFunction = double (*)(double y, double x, double alpha, double beta, uint32_t mode,
                                 int16_t wrt);

// Modes.
constexpr uint32_t solve = 0;
constexpr uint32_t derivative = 1;
constexpr uint32_t threshold_derivative = 2;
constexpr uint32_t slope_derivative = 3;
constexpr uint32_t transform = 4;
constexpr uint32_t is_legal = 5;
constexpr uint32_t legal_limits = 6;
constexpr uint32_t name_query = 7;

// Quantity codes.
constexpr int16_t ALPHA = 0;
constexpr int16_t BETA = 1;
constexpr int16_t GAMMA = 2;
constexpr int16_t LAMBDA = 3;
constexpr int16_t X = 4;
constexpr int16_t F = 5;
constexpr int16_t GET_ALPHA = 6;
constexpr int16_t GET_BETA = 7;
constexpr int16_t DFDX = 8;
constexpr int16_t VALUE = 9;  // ThresholdAndSlope: the values themselves
constexpr int16_t D2FDX2 = 10;  // solve: d2F/dx2 at the threshold of level y

// Second derivative with respect to a and then b.
constexpr int16_t wrt_both(int a, int b) {
  return static_cast<int16_t>(static_cast<uint16_t>(0x8000 + 256 * a + b));
}

extern thread_local constinit double gLegal[2];
extern thread_local constinit const char* gFunctionName;

double VekCumulativeGaussian(double y, double x, double alpha, double beta, uint32_t mode,
                             int16_t wrt);
double VekGumbel(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt);
double VekLinear(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt);
double VekLogistic(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt);
double VekWeibull(double y, double x, double alpha, double beta, uint32_t mode, int16_t wrt);

const char* FunctionName(ShapeFunction shape);

// F at x and its first and second derivatives in alpha and beta, in one call: the same values
// as the solve and derivative modes give one at a time.
struct CurveDerivatives {
  double f;
  double d[2];      // dF/dalpha, dF/dbeta
  double d2[2][2];  // d2F/dalpha2, d2F/dalpha dbeta (twice), d2F/dbeta2
};
CurveDerivatives DerivativesOf(ShapeFunction shape, double x, double alpha, double beta);

// The values quantity `wrt` may take under a shape (its legal_limits answer).
struct ValueRange {
  double lower;
  double upper;
};
ValueRange LegalRangeOf(ShapeFunction shape, int16_t wrt);

}  // namespace kelvora
