// Bayesian priors on the parameters and on derived quantities of the model.
#pragma once

#include <cstdint>

namespace kelvora {

struct Model;

using PriorFunction = double (*)(uint32_t mode, double* args, double x, int16_t order);

struct Prior {
  PriorFunction fn;  // null: no prior
  double args[5];
};

// Prior modes.
constexpr uint32_t evaluate = 0;
constexpr uint32_t support_limit = 1;
constexpr uint32_t count_args = 2;
constexpr uint32_t check_args = 3;
constexpr uint32_t kind_name = 4;
constexpr uint32_t describe = 5;

extern thread_local constinit char gPriorString[128];

double FlatPrior(uint32_t mode, double* args, double x, int16_t order);
double CosinePrior(uint32_t mode, double* args, double x, int16_t order);
double BetaPrior(uint32_t mode, double* args, double x, int16_t order);
double GaussianPrior(uint32_t mode, double* args, double x, int16_t order);

void SetPrior(Prior* prior, PriorFunction fn, uint16_t n, const double* values);
int ReportPrior(const char* label, const Prior* prior);
double DiffLogPrior(double x, double a, const Prior* prior);
double Diff2LogPrior(double x, double a, double b, double c, const Prior* prior);
double Priors(const Model* model, const double* p, double* work, bool shiftSlope);

// d log P / d p_i and d2 log P / d p_i d p_j of the product Priors gives, at
// p = (alpha, beta, gamma, lambda), for every parameter whether free or not. Without
// `shiftAndSlope` the priors on the threshold and slope are left out (a search in shift/slope
// form has them on coordinates of its own).
struct LogPriorDerivatives {
  double gradient[4];
  double hessian[4][4];
};
void DiffLogPriors(const Model* model, const double* p, bool shiftAndSlope, LogPriorDerivatives* out);
// One entry of those (a first derivative, or a second one for a wrt_both code); 0 where either
// parameter is fixed, NaN where p is illegal.
double DiffLogAllPriors(const Model* model, const double* p, int16_t wrt);

}  // namespace kelvora
