// The first and second derivatives of the log-likelihood in all four parameters at once.
#pragma once

#include "records/dataset.h"
#include "model/shape.h"

namespace kelvora {

struct LoglikDerivatives {
  double gradient[4];        // d log L / d p_i
  double hessian[4][4];      // d2 log L / d p_i d p_j
  double information[4][4];  // the expected information, sum n psi_i psi_j / (psi (1 - psi))
};

// At p = (alpha, beta, gamma, lambda), binomial coefficients left out. With `tied` the guess
// rate is the lapse rate (psi = lambda + (1 - 2 lambda) F, p[2] unused) and every gamma entry
// is 0. A side of a block without trials adds nothing, even where its probability is 0. With
// `needed` (four flags) only the entries of the parameters it marks are computed; the others
// are 0.
void DiffLoglikelihoodAll(ShapeFunction shape, const double* p, const DataSet* data, bool tied,
                          LoglikDerivatives* out, const bool* needed = nullptr);

}  // namespace kelvora
