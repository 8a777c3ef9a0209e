// InitPrefs: the walk over the option keys that turns a preference batch into the records.
#include <cstring>

#include "model/model.h"
#include "prefs/keys.h"
#include "prefs/prefs.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

using ReadFn = void (*)(PrefsState&, int, const char*, uint32_t);
using FinishFn = void (*)(PrefsState&, int);

// Drives the reading of a preference batch from one table that gives each key its name, reader and
// finisher. The walk over the entries calls the reader for the first entry it meets of a key and
// flags the key as read. Then the finishers run for the whole table in key order, filling in
// defaults and checking options against each other. The data set is built after that, and the
// result matrices follow only on the InitPrefs path. The batch must stay alive until the last of
// these steps is done.
struct KeyEntry {
  const char* name;
  ReadFn read;
  FinishFn finish;
};

// Each name expands to the reader and finisher of one group, which fill the last two fields of a
// KeyEntry.
#define MODEL ReadModelKey, FinishModelKey
#define PARAM ReadParamKey, FinishParamKey
#define SIMULATION ReadSimulationKey, FinishSimulationKey
#define DATA ReadDataKey, FinishDataKey
#define OUTPUT ReadOutputKey, FinishOutputKey

// Rows must stand in the order of enum Key, because the table is indexed by key. The array size
// refuses a surplus row, but a forgotten one would shift its successors and leave null pointers in
// the last row.
const KeyEntry kKeys[kKeyCount] = {
    {"SHAPE", MODEL},           {"GEN_SHAPE", SIMULATION},
    {"GEN_PARAMS", SIMULATION}, {"GEN_VALUES", SIMULATION},
    {"N_INTERVALS", MODEL},     {"MAX_TAIL_DRIFT", MODEL},
    {"X_AT_CHANCE", MODEL},     {"ALPHA_LIMITS", PARAM},
    {"ALPHA_PRIOR", PARAM},     {"FIX_ALPHA", PARAM},
    {"BETA_LIMITS", PARAM},     {"BETA_PRIOR", PARAM},
    {"FIX_BETA", PARAM},        {"GAMMA_LIMITS", PARAM},
    {"GAMMA_PRIOR", PARAM},     {"FIX_GAMMA", PARAM},
    {"LAMBDA_LIMITS", PARAM},   {"LAMBDA_PRIOR", PARAM},
    {"FIX_LAMBDA", PARAM},      {"SHIFT_LIMITS", PARAM},
    {"SHIFT_PRIOR", PARAM},     {"FIX_SHIFT", PARAM},
    {"SLOPE_LIMITS", PARAM},    {"SLOPE_PRIOR", PARAM},
    {"FIX_SLOPE", PARAM},       {"EST_GAMMA", MODEL},
    {"EST_LAMBDA", MODEL},      {"MESH_RESOLUTION", MODEL},
    {"MESH_ITERATIONS", MODEL}, {"RUNS", SIMULATION},
    {"RANDOM_SEED", SIMULATION}, {"VERBOSE", MODEL},
    {"COMPUTE_PARAMS", MODEL},  {"COMPUTE_STATS", SIMULATION},
    {"LAMBDA_EQUALS_GAMMA", MODEL}, {"ADAPTIVE_METHOD", SIMULATION},
    {"ADAPTIVE_PARAMS", SIMULATION}, {"ADAPTIVE_LIMITS", SIMULATION},
    {"SENS", SIMULATION},       {"SENS_COVERAGE", SIMULATION},
    {"SLOPE_OPT", MODEL},       {"CUTS", SIMULATION},
    {"PSI_CUTS", SIMULATION},   {"CONF", SIMULATION},
    {"REFIT", SIMULATION},
    {"DATA_X", DATA},           {"DATA_Y", DATA},
    {"DATA_N", DATA},           {"DATA_RIGHT", DATA},
    {"DATA_WRONG", DATA},       {"DATA", DATA},
    {"MATRIX_FORMAT", DATA},    {"DO_BOOTSTRAP_T", SIMULATION},
    {"WRITE_FORMAT", OUTPUT},   {"THREADS", SIMULATION},
    {"CALIBRATE", SIMULATION},  {"POSTERIOR", SIMULATION},
    {"OVERDISPERSION", SIMULATION}, {"PROFILE", SIMULATION},
};

#undef MODEL
#undef PARAM
#undef SIMULATION
#undef DATA
#undef OUTPUT

// The comparison is exact, including case, and -1 means the name is not in the table.
int FindKey(const char* name) {
  for (int key = 0; key < kKeyCount; key++)
    if (std::strcmp(kKeys[key].name, name) == 0) return key;
  return -1;
}

void WalkEntries(PrefsState& s) {
  // Without a batch no key is flagged, so the finishers supply defaults for everything.
  if (s.batch == nullptr) return;
  char name[kWordSize];
  uint32_t length = 0;
  const char* value;
  while ((value = NextIdentifier(s.batch, &length, name, kWordSize, kLast)) != nullptr) {
    const int key = FindKey(name);
    if (key < 0) {
      // WRITE_ names of result matrices have no row of their own; they are accepted here and used
      // when the matrices are created.
      if (!IsOutputKey(name)) VekError("Unrecognized option \"%s\"", name);
      continue;
    }
    // A repeated option is skipped without being parsed, so the entry met first in the walk
    // decides.
    if (s.read[key]) continue;
    // The flag is set before the reader runs because ReadPrior clears it again for the form
    // "fixed"; setting it afterwards would undo that.
    s.read[key] = true;
    kKeys[key].read(s, key, value, length);
  }
}

}  // namespace

// The key is used as an index unchecked, so it must lie in 0 to kKeyCount - 1; OptionKeyName is
// the variant that accepts any number.
const char* KeyName(int key) { return kKeys[key].name; }

// A null value becomes an empty word, so the callers can match the buffer without a test of their
// own.
void ReadWord(const char* value, uint32_t length, char* word) {
  uint32_t capacity = kWordSize;
  ReadString(value != nullptr ? value : "", value != nullptr ? length : 0, word, &capacity);
}

namespace {

// Everything InitPrefs builds before the result matrices: the records and the data set.
PrefsState ReadRecords(Batch* batch, Model** model, DataSet** data, SimulationSpec** simulation,
                       RunSettings** settings, matrix* dataMatrix) {
  // Zeroing the state makes every held list null with a count of 0, which is how BuildDataSet
  // recognises a source that was not given.
  PrefsState s{};
  s.batch = batch;
  s.model = *model = New<Model>();
  s.simulation = *simulation = New<SimulationSpec>();
  s.settings = *settings = New<RunSettings>();
  *data = nullptr;

  static const char* const kParamNames[4] = {"alpha", "beta", "gamma", "lambda"};
  // The parameters are set up before the walk, since the readers attach priors to them and fix
  // their values.
  for (int16_t i = 0; i < 4; i++) InitParam(s.model, i, kParamNames[i]);

  s.read = New<bool>(kKeyCount);
  WalkEntries(s);
  // Finishers also run for keys that were given, because some of them check combinations. Order
  // matters: the default of EST_GAMMA needs the final N_INTERVALS, and REFIT needs the final RUNS,
  // COMPUTE_PARAMS and GEN_ options.
  for (int key = 0; key < kKeyCount; key++) kKeys[key].finish(s, key);
  // Tied to lambda, gamma takes lambda's value and lambda's prior: a prior of its own would
  // judge a value no search moves (and forbid a refit that starts from an estimate beyond it).
  if (s.model->lambdaEqualsGamma) SetPrior(&s.model->params[GAMMA].prior, nullptr, 0, nullptr);
  // The flags end here, so neither BuildDataSet nor CreateResultMatrices may consult s.read.
  Destroy(s.read);
  s.read = nullptr;

  *data = BuildDataSet(s, dataMatrix);
  // The copy still points to the batch and the records, which CreateResultMatrices needs.
  return s;
}

}  // namespace

int OptionKeyCount() { return kKeyCount; }
// An index outside the table gives an empty string instead of reading past it.
const char* OptionKeyName(int key) { return key >= 0 && key < kKeyCount ? kKeys[key].name : ""; }

bool IsKnownKey(const char* name) { return FindKey(name) >= 0 || IsOutputKey(name); }

void InitPrefs(Batch* batch, Model** model, DataSet** data, SimulationSpec** simulation,
               RunSettings** settings, matrix* dataMatrix) {
  PrefsState s = ReadRecords(batch, model, data, simulation, settings, dataMatrix);
  CreateResultMatrices(s, *data);
}

// Same records as InitPrefs but no result matrices; the returned state is dropped, as the records
// are already in the caller's pointers.
void ReadJobRecords(Batch* batch, Model** model, DataSet** data, SimulationSpec** simulation,
                    RunSettings** settings, matrix* dataMatrix) {
  ReadRecords(batch, model, data, simulation, settings, dataMatrix);
}

RunRecords ReadRunRecords(Batch* batch, double* data, int32_t rows, int32_t columns,
                          bool withResults) {
  // The wrapper shares the caller's storage; freeing it leaves the data alone.
  matrix* dataMatrix = data != nullptr && rows > 0 ? m_new(data, 2, rows, columns) : nullptr;
  RunRecords r;
  if (withResults)
    InitPrefs(batch, &r.model, &r.data, &r.simulation, &r.settings, dataMatrix);
  else
    ReadJobRecords(batch, &r.model, &r.data, &r.simulation, &r.settings, dataMatrix);
  // The batch is taken over and disposed here, so the caller must not use it again. This has to
  // wait until the matrices have been named from its entries.
  DisposeBatch(batch);
  m_free(dataMatrix);
  return r;
}

}  // namespace kelvora
