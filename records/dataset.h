// Blocks of trials: stimulus values with numbers of correct and incorrect responses.
#pragma once

#include <cstdint>

#include "matrix/matrix.h"

namespace kelvora {

struct DataSet {
  uint16_t nPoints;
  double* x;       // NaN when the data carry no stimulus values
  double* nRight;
  double* nWrong;
};

// Layout of the user's data: 0 guess, 1 "XYN", 2 "XRW", 3 "XRN".
extern thread_local constinit uint32_t gDataFormat;

DataSet* ConstructDataSet(uint32_t rows, int32_t rowSkip, const double* x, const double* y,
                          const double* n, const double* r, const double* w,
                          const char* description);
void AllocateDataSet(DataSet* data, uint16_t count);
void DisposeDataSet(DataSet* data);
void DuplicateDataSet(DataSet* destination, const DataSet* source);
void CollateData(DataSet* destination, const DataSet* source, double* weights);
void ExportDataSet(const DataSet* data, matrix* m, const double* order);
void ReportDataSet(const DataSet* data);

}  // namespace kelvora
