// Profile-likelihood limits (#profile true): for every free parameter, threshold and slope,
// the values where the signed root of twice the drop of the profile log posterior,
// sign(q - q^) sqrt(2 (l^ - l_prof(q))), reaches Phi^-1(p) for each confidence level p; the
// other parameters are maximised again at every value.
#pragma once

#include "model/model.h"
#include "records/dataset.h"
#include "records/records.h"

namespace kelvora {

// The limits of the fitted model (its `fitted` values) on `data` into `plims` (L x K) of the
// parameter, threshold and slope bundles. A limit beyond which the posterior's support ends
// is that end; one that the profile never reaches (a slope the data cannot bound) is +-Inf;
// a fixed parameter has its value at every level. Refused in the shift and slope form with
// the threshold or slope fixed, which the profiles of alpha and beta cannot hold.
void ProfileLimits(const DataSet* data, const Model* model, RunSettings* settings);

}  // namespace kelvora
