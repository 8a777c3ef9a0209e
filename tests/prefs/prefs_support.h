// Shared by the preference tests: one InitPrefs call inside an embedded host call, with a
// snapshot of everything it produced (records, globals, data set, every result matrix).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/dataset.h"
#include "records/records.h"
#include "fit/guess.h"
#include "host/embedded/embedded.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/registry.h"

namespace kelvora::prefstest {

namespace embedded = kelvora::embedded;

// Infinity can be compared with ==, but NaN is unequal even to itself, so a test must check for it
// with isnan.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A data argument: values column by column unless steps say otherwise.
struct DataArg {
  std::vector<double> values;
  // Has to be set along with the values, since nothing works it out from their number.
  int32_t rows = 0;
  // The distance between neighbouring rows of one column. With 3 rows and a step of 2, a column
  // takes up 6 values, which is also the default distance between columns.
  int32_t rowStep = 1;
  int32_t columnStep = 0;  // 0: rows * rowStep
  int32_t columns = 3;
  int32_t depth = 1;  // a third dimension when above 1
};

// Three blocks of x, proportion correct, trials.
inline DataArg DefaultData() { return {{1, 2, 3, 0.5, 0.75, 0.9, 20, 20, 20}, 3}; }

// The sizes start at -1 so that a result that does not exist differs from an empty matrix, which
// has size 0. The two flags keep a null name or title apart from an empty one: "#WRITE_DATA 3"
// gives a name that is present but empty.
struct Shape {
  int32_t rows = -1;
  int32_t columns = -1;
  int16_t dims = 0;
  bool hasName = false;
  std::string name;
  std::string mode;
  std::string title;
  bool hasTitle = false;
  std::string format;
};

// The failure flag, error, warnings and console text are filled for every call. The rest comes
// from Snapshot, which runs only after InitPrefs has returned, so after a failure it still holds
// these defaults.
struct Outcome {
  bool failed = false;
  std::string error;
  std::vector<std::string> warnings;
  std::string console;

  // The records are copied member by member, so pointers inside them still refer to memory of the
  // call. Read arrays and names from the vectors and strings of this struct instead.
  Model model{};
  std::string shape;
  std::string genShape;
  bool genShapeIsShape = false;
  SimulationSpec simulation{};
  std::vector<double> genValues;
  RunSettings settings{};
  std::vector<double> cuts, conf;
  // Copy turns both a null pointer and a zero count into an empty vector; these flags keep the two
  // apart.
  bool cutsNull = false, confNull = false;

  double estimateGamma = 0, estimateLambda = 0;
  uint16_t meshResolution = 0, meshIterations = 0;
  bool lambdaEqualsGamma = false, logSlopes = false, cutPsi = true, bootstrapT = false;
  uint32_t dataFormat = 99;

  uint16_t nPoints = 0;
  std::vector<double> x, right, wrong;

  std::map<std::string, Shape> matrices;  // by result name ("PA_EST", "COV", ...)
  std::vector<std::string> order;         // result names in creation order
  double seedValue = 0;

  bool Has(const std::string& key) const { return matrices.count(key) > 0; }
  // A missing name yields one shared default Shape, so a test can read members without a lookup
  // failure and the map never grows. Use Has where absence and default values must be told apart.
  const Shape& M(const std::string& key) const {
    static const Shape kAbsent;
    auto it = matrices.find(key);
    return it == matrices.end() ? kAbsent : it->second;
  }
};

// Needs a matrix that is not null. The name and title are tested before they are copied because
// building a std::string from a null pointer is undefined.
inline Shape ShapeOf(const matrix* m) {
  Shape s;
  s.rows = m->size[0];
  s.columns = m->nDims >= 2 ? m->size[1] : 1;
  s.dims = m->nDims;
  s.hasName = m->outputName != nullptr;
  if (s.hasName) s.name = m->outputName;
  s.mode = m->writeMode;
  s.hasTitle = m->title != nullptr;
  if (s.hasTitle) s.title = m->title;
  s.format = m->format;
  return s;
}

// Maps each member's address to its result name. Null members are skipped, and that is how a
// result that was not created stays out of Outcome::matrices.
inline void AddBundle(std::map<const matrix*, std::string>* names, const MatrixBundle& b,
                      const std::string& prefix) {
  const std::pair<const matrix*, const char*> members[] = {
      {b.est, "_EST"},   {b.sim, "_SIM"},   {b.cpe, "_CPE"},     {b.deriv, "_DERIV"},
      {b.lff, "_LFF"},   {b.bc, "_BC"},     {b.acc, "_ACC"},     {b.lims, "_LIMS"},
      {b.quant, "_QUANT"}, {b.t1, "_T1"},   {b.t2, "_T2"}};
  for (const auto& [m, suffix] : members)
    if (m != nullptr) (*names)[m] = prefix + suffix;
}

inline std::vector<double> Copy(const double* p, uint32_t n) {
  return p == nullptr ? std::vector<double>{} : std::vector<double>(p, p + n);
}

// Has to run inside the embedded call and before the matrices are released, because it follows
// their pointers and walks the live list. Only the data set may be null.
inline void Snapshot(Outcome* o, Model* model, DataSet* data, SimulationSpec* simulation,
                     RunSettings* settings) {
  o->model = *model;
  o->shape = model->shape != nullptr ? FunctionName(model->shape) : "";
  o->genShape = simulation->genShape != nullptr ? FunctionName(simulation->genShape) : "";
  // Compares function pointers, so it is also true when neither shape is set.
  o->genShapeIsShape = simulation->genShape == model->shape;
  o->simulation = *simulation;
  o->genValues = Copy(simulation->genValues, simulation->nGenValues);
  o->settings = *settings;
  o->cuts = Copy(settings->cuts, settings->nCuts);
  o->conf = Copy(settings->conf, settings->nConf);
  o->cutsNull = settings->cuts == nullptr;
  o->confNull = settings->conf == nullptr;
  o->estimateGamma = model->guess.estimateGamma;
  o->estimateLambda = model->guess.estimateLambda;
  o->meshResolution = model->guess.meshResolution;
  o->meshIterations = model->guess.meshIterations;
  o->lambdaEqualsGamma = model->lambdaEqualsGamma;
  o->logSlopes = model->logSlopes;
  o->cutPsi = model->cutPsi;
  o->bootstrapT = settings->doBootstrapT;
  o->dataFormat = settings->dataFormat;
  if (data != nullptr) {
    o->nPoints = data->nPoints;
    o->x = Copy(data->x, data->nPoints);
    o->right = Copy(data->nRight, data->nPoints);
    o->wrong = Copy(data->nWrong, data->nPoints);
  }

  // Keyed by address because that is all the live list offers; the same map then serves both the
  // shapes by name and the creation order.
  std::map<const matrix*, std::string> names;
  AddBundle(&names, settings->params, "PA");
  AddBundle(&names, settings->stats, "ST");
  AddBundle(&names, settings->thresholds, "TH");
  AddBundle(&names, settings->slopes, "SL");
  const std::pair<const matrix*, const char*> single[] = {
      {settings->ySim, "Y_SIM"},          {settings->rSim, "R_SIM"},
      {settings->ldot, "LDOT"},           {settings->randomSeedOut, "RANDOM_SEED"},
      {settings->fisher, "FISHER"},       {settings->cov, "COV"},
      {settings->sensParams, "SENS_PARAMS"}, {settings->inRegion, "IN_REGION"},
      {settings->exportData, "DATA"},     {settings->adaptiveOutput, "ADAPTIVE_OUTPUT"},
      {settings->adaptiveTarget, "ADAPTIVE_TARGET"}};
  for (const auto& [m, name] : single)
    if (m != nullptr) names[m] = name;
  for (const auto& [m, name] : names) o->matrices[name] = ShapeOf(m);
  // Without a seed matrix, or with one that has no storage, seedValue stays 0.
  if (settings->randomSeedOut != nullptr && settings->randomSeedOut->data != nullptr)
    o->seedValue = settings->randomSeedOut->data[0];

  // The live list runs from the newest matrix to the oldest.
  std::vector<std::string> newestFirst;
  for (const matrix* m = M_LAST; m != nullptr; m = m->next) {
    // A live matrix that the settings do not hold has no result name and is left out of the order.
    auto it = names.find(m);
    if (it != names.end()) newestFirst.push_back(it->second);
  }
  o->order.assign(newestFirst.rbegin(), newestFirst.rend());
}

// Runs InitPrefs on the text (no batch when it is empty or blank) and the data argument (none
// when absent). With writeBack the call ends as the engine's does: the batch is disposed of
// and every live matrix is released, which writes the named ones to the workspace.
inline Outcome RunPrefs(const std::string& prefs, std::optional<DataArg> data = DefaultData(),
                        bool writeBack = false) {
  Outcome o;
  // Declared outside the lambda so that the pointer handed to m_new stays valid for the whole
  // embedded call.
  std::vector<double> storage = data ? data->values : std::vector<double>{};
  embedded::CallResult r = embedded::run([&] {
    // Both calls come before the first allocation and the first matrix of the run.
    TabulaRasa();
    m_init();
    Batch* batch = nullptr;
    // With no text the batch pointer stays null, and InitPrefs is called without a batch.
    if (!prefs.empty()) {
      const uint32_t n = static_cast<uint32_t>(prefs.size());
      char* text = New<char>(n + 1);
      std::memcpy(text, prefs.data(), n);
      batch = BatchString(text, n, true);
    }
    matrix* dm = nullptr;
    if (data) {
      // For DefaultData this is 3 * 1 = 3, so the proportions start at the fourth value and the
      // trials at the seventh.
      const int32_t columnStep =
          data->columnStep != 0 ? data->columnStep : data->rows * data->rowStep;
      if (data->depth > 1)
        dm = m_new(storage.data(), 3, data->rows, data->columns, data->depth);
      else
        dm = m_new(storage.data(), 2, M_STEPS, data->rowStep, data->rows, columnStep,
                   data->columns);
    }
    Model* model = nullptr;
    DataSet* set = nullptr;
    SimulationSpec* simulation = nullptr;
    RunSettings* settings = nullptr;
    InitPrefs(batch, &model, &set, &simulation, &settings, dm);
    // Taken before the clean-up below, which releases the matrices that it reads.
    Snapshot(&o, model, set, simulation, settings);
    // The order matters: the input matrix is freed on its own first, and m_clear then releases
    // what remains and writes the named results. Warnings about unusable names arise here, so a
    // test that expects them must ask for writeBack.
    if (writeBack) {
      DisposeBatch(batch);
      m_free(dm);
      m_clear();
    }
  });
  o.failed = r.failed;
  o.error = r.error;
  o.warnings = r.warnings;
  o.console = r.console;
  return o;
}

// Shorthand for a run expected to succeed.
#define EXPECT_RAN(o) EXPECT_FALSE((o).failed) << (o).error

// The sinks and the workspace belong to the embedded host and outlast a single call, so they are
// reset for each test. Within one test the workspace persists after RunPrefs returns, and that is
// what lets a test look up the variables written.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
    embedded::clearWorkspace();
  }
  void TearDown() override { embedded::clearWorkspace(); }
};

}  // namespace kelvora::prefstest
