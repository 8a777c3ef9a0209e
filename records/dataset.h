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

// The blocks from the user's columns (x, proportions y, trials n, numbers right r and wrong
// w; a column not given is null). `format` is the layout of the user's data (0 guess, 1
// "XYN", 2 "XRW", 3 "XRN"); a layout guessed from y and n is stored there.
DataSet* ConstructDataSet(uint32_t rows, int32_t rowSkip, const double* x, const double* y,
                          const double* n, const double* r, const double* w,
                          const char* description, uint32_t* format);
void AllocateDataSet(DataSet* data, uint16_t count);
void DisposeDataSet(DataSet* data);
void DuplicateDataSet(DataSet* destination, const DataSet* source);
void CollateData(DataSet* destination, const DataSet* source, double* weights);
// The blocks as a matrix in the user's layout `format`, block i in row order[i] (i when
// order is null).
void ExportDataSet(const DataSet* data, matrix* m, const double* order, uint32_t format);

}  // namespace kelvora
