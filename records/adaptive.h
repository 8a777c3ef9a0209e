// Hooks for adaptive procedures, which this release does not implement.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "records/records.h"
#include "matrix/matrix.h"
#include "model/model.h"

namespace kelvora {

void CSetUpAdaptiveProcedure(const char* method, uint16_t nParams, const double* params,
                             const double* limits);

}  // namespace kelvora
