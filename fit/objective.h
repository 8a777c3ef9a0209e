// The objective (negative log posterior) and its derivatives.
#pragma once

#include <cstdint>

#include "records/dataset.h"
#include "matrix/matrix.h"
#include "model/model.h"

namespace kelvora {

extern thread_local constinit DataSet* gMLMT_data;
extern thread_local constinit Model* gMLMT_model;
extern thread_local constinit bool gMLMT_paramsConverted;

void set_mlmt_info(DataSet* data, Model* model, bool converted);
void get_mlmt_info(DataSet** data, Model** model, bool* converted);

// Gives the objective a context for one scope and puts the one before back at its end, so
// that the context never outlives the data set it points at.
class ObjectiveScope {
 public:
  ObjectiveScope(DataSet* data, Model* model, bool converted) {
    get_mlmt_info(&data_, &model_, &converted_);
    set_mlmt_info(data, model, converted);
  }
  ~ObjectiveScope() { set_mlmt_info(data_, model_, converted_); }
  ObjectiveScope(const ObjectiveScope&) = delete;
  ObjectiveScope& operator=(const ObjectiveScope&) = delete;

 private:
  DataSet* data_;
  Model* model_;
  bool converted_;
};

double mlmt(const double* p);
double DiffLoglikelihood(ShapeFunction shape, const double* p, int16_t wrt, const DataSet* data,
                         Model* model);
void Derivs(matrix* thresholdDerivs, matrix* slopeDerivs, Model* model, ShapeFunction shape,
            const double* p, uint16_t nCuts, const double* cuts);
double CalculateDeviance(const DataSet* data, const double* expected);

}  // namespace kelvora
