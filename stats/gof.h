// Goodness of fit: deviance, its residuals, r_pd, r_kd, and cumulative probabilities.
#pragma once

#include "records/dataset.h"
#include "matrix/matrix.h"

namespace kelvora {

double* DevianceResiduals(double* result, const double* psi, const DataSet* data,
                          double* deviance);
void DoStats(const double* psi, const DataSet* data, const double* order, double* D,
             double* rpd, double* rkd, double* residualScratch, double* indexScratch);
matrix* CPE(matrix* result, matrix* estimate, matrix* simulated);

}  // namespace kelvora
