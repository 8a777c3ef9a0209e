// Creating every result matrix of the run with its final shape and its output name.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include <strings.h>

#include "records/records.h"
#include "prefs/batch_chars.h"
#include "prefs/keys.h"
#include "prefs/prefs.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

// The casts keep the bits, so a count has to fit in an int32_t.
matrix* NewResult(uint32_t rows, uint32_t columns) {
  return m_new(nullptr, 2, static_cast<int32_t>(rows), static_cast<int32_t>(columns));
}

// A result the job won't compute is still created here, with zero rows, so callers pass a row
// count of 0 instead of skipping the call and the pointer and output name exist either way.
matrix* NewNamed(uint32_t rows, uint32_t columns, Batch* batch, const char* prefix,
                 const char* suffix, const char* format) {
  matrix* m = NewResult(rows, columns);
  AssignOutput(m, batch, prefix, suffix, format);
  return m;
}

// A WRITE_DATA value may begin with the number of the simulation to export: "17, sample".
// A leading word that starts like a number must be one, so that "1.5, x" is not read as
// simulation 1 named ".5, x".
uint32_t TakeExportRun(matrix* m, bool* given) {
  // This points at the matrix's own text, so the edit at the end changes the output name itself.
  char* name = m->outputName;
  *given = false;
  // A name without a leading digit stays as it is; run 0 with given false tells the caller that no
  // number was written.
  if (name == nullptr || name[0] < '0' || name[0] > '9') return 0;
  *given = true;
  char* p = name;
  while (*p != '\0' && *p != ',' && !IsBlank(*p)) p++;
  uint64_t run = 0;
  for (const char* d = name; d < p; d++) {
    if (*d < '0' || *d > '9')
      VekError("WRITE_DATA: \"%.*s\" is not the number of a simulation (a whole number from 1)",
               static_cast<int>(std::min<ptrdiff_t>(p - name, 40)), name);
    run = run * 10 + static_cast<uint64_t>(*d - '0');
    // Clamping after each digit keeps run * 10 + 9 well inside 64 bits however long the number is.
    // 4294967296 becomes 4294967295 and stays there, instead of wrapping round to a small,
    // valid-looking run.
    if (run > UINT32_MAX) run = UINT32_MAX;
  }
  while (*p == ',' || IsBlank(*p)) p++;
  // Source and target overlap, hence memmove; the extra byte carries the terminator. For "17,
  // sample", p has passed the comma and the blank, so 7 bytes move and the name becomes "sample".
  // A bare "17" leaves an empty name.
  std::memmove(name, p, std::strlen(p) + 1);
  return static_cast<uint32_t>(run);
}

// A data set to export that no simulation will produce is named in vain: say so.
void CheckExportRun(const matrix* m, uint32_t run, bool given, uint32_t runs) {
  const char* name = m->outputName;
  // These values mean that no export is wanted, so they pass without a warning. A plain "0" also
  // ends here: TakeExportRun has read it as run 0 and left the name empty.
  if (name == nullptr || name[0] == '\0' || strcasecmp(name, "null") == 0 ||
      strcasecmp(name, "false") == 0 || std::strcmp(name, "0") == 0)
    return;
  if (!given)
    VekWarning("WRITE_DATA names no simulation, so \"%s\" is not written (give its number "
               "first: \"#WRITE_DATA 1, %s\")",
               m->outputName, m->outputName);
  else if (run == 0 || run > runs)
    VekWarning("WRITE_DATA asks for simulation %u of %u, so \"%s\" is not written", run, runs,
               m->outputName);
}

// The generating distribution is the fitted model (the flag S of the records).
bool FitsModel(const SimulationSpec* simulation, const Model* model, const DataSet* data) {
  // The order of the tests matters: the data pointer, its x and the point count are checked before
  // x[0] is read. A NaN there counts as having no data to fit.
  return simulation->genShape == model->shape && simulation->genValues == nullptr &&
         data != nullptr && data->x != nullptr && data->nPoints >= 1 && !std::isnan(data->x[0]);
}

}  // namespace

void InitMatrixBundle(MatrixBundle* bundle, SimulationSpec* simulation, RunSettings* settings,
                      uint32_t columns, bool compute, bool full, bool fittedModel,
                      const char* prefix, Batch* batch) {
  const uint32_t runs = simulation->runs;
  const uint32_t levels = settings->nConf;
  // Row counts below hang on two conditions: simulated means there are runs to summarise, terms
  // also needs them to come from the fitted model. With 2000 runs, 4 levels and another generating
  // shape, quant gets 4 rows and lims 0.
  const bool simulated = compute && runs > 0;
  const bool terms = simulated && fittedModel;
  const char* format = settings->writeFormat;
  // Members of a bundle share the column count, prefix and format, and differ in rows and suffix.
  auto member = [&](uint32_t rows, const char* suffix) {
    return NewNamed(rows, columns, batch, prefix, suffix, format);
  };
  // The members created under a condition start as null, so null means the job has no such member,
  // while zero rows means it exists but holds nothing. cpe, sim and est are missing here because
  // they are created on every path.
  bundle->t1 = bundle->t2 = bundle->tlims = nullptr;
  bundle->deriv = bundle->lff = bundle->bc = bundle->acc = bundle->lims = bundle->quant = nullptr;
  bundle->clims = bundle->clevels = bundle->ccensored = bundle->post = bundle->plims = nullptr;
  if (full) {
    // The row count depends on the fit and not on the number of runs, so a job without simulations
    // still gets its levels.
    if (settings->profile) bundle->plims = member(compute && fittedModel ? levels : 0, "_plims");
    // Shaped when the grid posterior is computed; a job without it has no such member.
    if (settings->posterior) bundle->post = member(0, "_post");
    // Only a job that asks for calibration has these members, so that others write as before.
    if (settings->calibrate > 0) {
      bundle->ccensored = member(simulated ? 1 : 0, "_ccensored");
      bundle->clevels = member(simulated ? levels : 0, "_clevels");
      bundle->clims = member(simulated ? levels : 0, "_clims");
    }
    if (settings->doBootstrapT) {
      bundle->tlims = member(terms ? levels : 0, "_tlims");
      bundle->t2 = member(terms ? runs : 0, "_t2");
      bundle->t1 = member(terms ? runs : 0, "_t1");
    }
    bundle->quant = member(simulated ? levels : 0, "_quant");
    bundle->lims = member(terms ? levels : 0, "_lims");
    bundle->acc = member(terms ? 1 : 0, "_acc");
    bundle->bc = member(terms ? 1 : 0, "_bc");
    // Like plims, these two need a fit but no simulations.
    bundle->lff = member(compute && fittedModel ? 4 : 0, "_lff");
    bundle->deriv = member(compute && fittedModel ? 4 : 0, "_deriv");
  }
  // These three are created even when full is false, which is how the ST bundle comes to have just
  // them. With no runs, sim has 0 rows while est keeps its single row.
  bundle->cpe = member(simulated ? 1 : 0, "_cpe");
  bundle->sim = member(compute ? runs : 0, "_sim");
  bundle->est = member(compute ? 1 : 0, "_est");
}

// The records in s must already be filled, since counts, switches and the format are read from
// them to set the shapes. data may be null, which gives an unfitted job with zero blocks.
void CreateResultMatrices(PrefsState& s, const DataSet* data) {
  Batch* batch = s.batch;
  SimulationSpec* simulation = s.simulation;
  RunSettings* settings = s.settings;
  const uint32_t runs = simulation->runs;
  const char* format = settings->writeFormat;
  const bool fitted = FitsModel(simulation, s.model, data);
  const bool params = settings->computeParams;
  const bool withFisher = params && fitted;

  // Unlike the results below, this one is allocated at once, because its value is known before the
  // run and is stored right here.
  matrix* seed = m_new(M_ALLOCATE, 1, 1);
  AssignOutput(seed, batch, "RANDOM_SEED", nullptr, kSeedFormat);
  *m_val(seed) = simulation->randomSeed;
  settings->randomSeedOut = seed;

  settings->exportData = NewNamed(0, 3, batch, "DATA", nullptr, format);
  bool runGiven = false;
  // The number must be taken off before the check, which prints the remaining name in its warnings
  // and compares the run with the number of simulations.
  settings->exportRun = TakeExportRun(settings->exportData, &runGiven);
  CheckExportRun(settings->exportData, settings->exportRun, runGiven, runs);

  settings->adaptiveOutput = NewNamed(runs, 0, batch, "ADAPTIVE_OUTPUT", nullptr, format);
  settings->adaptiveTarget = NewNamed(1, 2, batch, "ADAPTIVE_TARGET", nullptr, format);
  // Shaped when the grid posterior is computed.
  settings->postDispersionTest =
      NewNamed(0, 2, batch, "POST_DISPERSION_TEST", nullptr, format);
  settings->postDispersion = NewNamed(0, 1, batch, "POST_DISPERSION", nullptr, format);
  // A fixed "%lg" here and in several results below keeps WRITE_FORMAT from applying to them.
  settings->postEvaluations = NewNamed(0, 1, batch, "POST_EVALUATIONS", nullptr, "%lg");
  // Two columns plus one per confidence level: 4 levels give 6.
  settings->postBand = NewNamed(0, 2 + settings->nConf, batch, "POST_BAND", nullptr, format);
  settings->postMarginals = NewNamed(0, 8, batch, "POST_MARGINALS", nullptr, format);
  settings->postGrid = NewNamed(0, 4, batch, "POST_GRID", nullptr, format);
  settings->failedRefits =
      NewNamed(params && runs > 0 ? 1 : 0, 1, batch, "FAILED_REFITS", nullptr, "%lg");
  settings->unconvergedRefits =
      NewNamed(params && runs > 0 ? 1 : 0, 1, batch, "UNCONVERGED_REFITS", nullptr, "%lg");
  settings->converged = NewNamed(fitted ? 1 : 0, 1, batch, "CONVERGED", nullptr, "%lg");
  settings->atBound = NewNamed(fitted && params ? 1 : 0, 4, batch, "AT_BOUND", nullptr, "%lg");
  settings->inRegion = NewNamed(withFisher ? runs : 0, 1, batch, "IN_REGION", nullptr, "%lg");
  settings->sensParams = NewNamed(settings->nSens, 4, batch, "SENS_PARAMS", nullptr, format);
  settings->ldot = NewNamed(withFisher ? runs : 0, 4, batch, "LDOT", nullptr, format);
  settings->cov = NewNamed(withFisher ? 4 : 0, 4, batch, "COV", nullptr, format);
  settings->fisher = NewNamed(withFisher ? 4 : 0, 4, batch, "FISHER", nullptr, format);

  InitMatrixBundle(&settings->psiSlopes, simulation, settings, settings->nPsiCuts, params, true,
                   fitted, "PSI_SL", batch);
  InitMatrixBundle(&settings->psiThresholds, simulation, settings, settings->nPsiCuts, params,
                   true, fitted, "PSI_TH", batch);
  InitMatrixBundle(&settings->slopes, simulation, settings, settings->nCuts, params, true, fitted,
                   "SL", batch);
  InitMatrixBundle(&settings->thresholds, simulation, settings, settings->nCuts, params, true,
                   fitted, "TH", batch);
  // The ST bundle follows computeStats instead of computeParams, and passes full as false.
  InitMatrixBundle(&settings->stats, simulation, settings, 3, settings->computeStats, false, fitted,
                   "ST", batch);
  InitMatrixBundle(&settings->params, simulation, settings, 4, params, true, fitted, "PA", batch);

  if (runs > 0) {
    // Simulations that do not come from the fitted model have nothing to compare the
    // estimates with.
    if (simulation->genValues != nullptr || simulation->genShape != s.model->shape) {
      // Resizing to zero rows after creation empties the estimates but leaves the matrices and
      // their names in place.
      m_setsize(settings->params.est, 2, 0, 4);
      m_setsize(settings->params.cpe, 2, 0, 4);
    }
    // A different shape alone does not empty these; that takes explicit generating values. The 4
    // columns replace the cut count, which makes no difference to a matrix with zero rows.
    if (simulation->genValues != nullptr) {
      for (MatrixBundle* b : {&settings->thresholds, &settings->slopes, &settings->psiThresholds,
                              &settings->psiSlopes}) {
        m_setsize(b->est, 2, 0, 4);
        m_setsize(b->cpe, 2, 0, 4);
      }
    }
  }

  // Without data the simulated sets keep one row per run but have no columns.
  const uint32_t blocks = data != nullptr ? data->nPoints : 0;
  settings->ySim = NewNamed(runs, blocks, batch, "Y_SIM", nullptr, format);
  settings->residuals =
      NewNamed(settings->computeStats ? blocks : 0, 4, batch, "RESIDUALS", nullptr, format);
  settings->rSim = NewNamed(runs, blocks, batch, "R_SIM", nullptr, format);
}

}  // namespace kelvora
