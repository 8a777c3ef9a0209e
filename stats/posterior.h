// The posterior of a fit's free parameters on a grid (#posterior grid): under the job's priors
// (a parameter without a prior is flat on its axis of the grid: alpha, gamma and lambda on
// their own scale, a positive beta on a log scale), on ranges found from the data around the
// fit and refined where the mass is.
#pragma once

#include "model/model.h"
#include "records/dataset.h"
#include "records/records.h"

namespace kelvora {

// The grid posterior of the fitted model (its `fitted` values are the mode the grid is found
// around) on `data`, with `threads` threads (0: one per core; the same bits for any number):
//  - `post` of the parameter, threshold and slope bundles, (3 + nConf) x K: the posterior
//    mean, median and mode, then the equal-tailed credible limits at the levels of #conf;
//  - postGrid (8 x 4): per parameter the grid's ends, points, log axis, the mass in the end
//    nodes and whether each end is an edge of the support (NaN for fixed parameters);
//  - postMarginals (points x 8): the nodes and the marginal density of each parameter;
//  - postBand (101 x (2 + nConf)): x, the median of psi(x) and its credible limits;
//  - postEvaluations (1 x 1): the log posterior's evaluations, scans and grids together.
void GridPosterior(const DataSet* data, const Model* model, RunSettings* settings,
                   unsigned threads);

}  // namespace kelvora
