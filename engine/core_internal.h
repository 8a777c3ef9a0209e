// The pieces of the run driver, shared by its source files.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/bounds.h"
#include "records/dataset.h"
#include "records/records.h"
#include "matrix/matrix.h"
#include "model/model.h"

namespace kelvora::core_detail {

// What the job is, derived once from the records at the start of Core.
struct RunFlags {
  bool noRuns;
  bool fromFit;
  int genMode;          // 0 fitted model, 1 generating parameters, 2 generating values
  bool hasResponses;
  bool hasX;
  bool doFit;
  bool fitSims;
  bool parametricGen;
  bool doFisher;
};

// A name that the write-back would honour: not absent, empty, "null", "false" or "0".
bool HasOutputName(const matrix* m);

// Stores values[0..n-1] into the elements of m in walk order (first dimension fastest), as far
// as both reach. For a 1 x K result this is column by column.
void FillInWalkOrder(matrix* m, const double* values, uint32_t n);

// The element in column `column` of the first row of m (a 1 x K result with storage).
double* FirstRowElement(matrix* m, int32_t column);

// The generating values and the data must allow the job.
void CheckGenValues(const DataSet* data, const SimulationSpec* simulation);
void CheckJobData(const DataSet* data, const Model* model, const SimulationSpec* simulation,
                  const RunFlags& flags);

// The fit of the real data, which completes the generating distribution.
void FitRealData(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings);
// The estimates of the fit of the data on a bound of their prior or of the steepness guard,
// written to `atBound` (-1 lower, 1 upper, 0 neither) where asked for.
std::vector<BoundFlag> FlagFittedBounds(const DataSet* data, const Model* model,
                                        RunSettings* settings);
// A host warning of each flag that an option can widen (BoundWarnings).
void WarnOfBounds(const std::vector<BoundFlag>& flags);
// Thresholds and slopes of the generating parameters at every cut.
void EstimateThresholdsAndSlopes(const Model* model, const SimulationSpec* simulation,
                                 RunSettings* settings);
// Psi of the generating distribution at the blocks and the statistics of the data;
// returns psi_gen (a registered block the caller frees) or null when not computed.
double* DataStatistics(const DataSet* data, const SimulationSpec* simulation, RunSettings* settings,
                       const RunFlags& flags);

// A failed refit leaves a row of NaN parameters (`paramsSim` is runs x 4). Counts them into
// `result` (1 x 1, when it is wanted), says how many on the console (when verbose) and, when
// at least half of the runs failed, in a warning. Returns the count.
uint32_t ReportFailedRefits(uint32_t runs, matrix* paramsSim, matrix* result, bool verbose);
// Refits whose bootstrap-t terms are NaN (their Fisher information singular), with a warning.
uint32_t ReportSingularRefits(uint32_t runs, matrix* paramsSim, matrix* t1);
// The count of refits that stopped short of the maximum, to the console (verbose) and result.
void ReportUnconvergedRefits(uint32_t runs, uint32_t unconverged, matrix* result, bool verbose);

// The Fisher-information terms, then the simulations.
void Simulate(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings,
              const RunFlags& flags);

}  // namespace kelvora::core_detail
