// Reading the preference text into the run's records.
#pragma once

#include <string>
#include <vector>

#include "records/dataset.h"
#include "records/records.h"
#include "matrix/matrix.h"
#include "model/model.h"
#include "prefs/batch.h"

namespace kelvora {

void InitPrefs(Batch* batch, Model** model, DataSet** data, SimulationSpec** simulation,
               RunSettings** settings, matrix* dataMatrix);
// The records and the data set as InitPrefs builds them, without any result matrix: what a
// job asks for, read without running it. CleanUp releases them.
void ReadJobRecords(Batch* batch, Model** model, DataSet** data, SimulationSpec** simulation,
                    RunSettings** settings, matrix* dataMatrix);

// The records of one job. CleanUp releases them.
struct RunRecords {
  Model* model = nullptr;
  DataSet* data = nullptr;
  SimulationSpec* simulation = nullptr;
  RunSettings* settings = nullptr;
};
// How every entry to the engine sets a job up: the records from `batch` (null for no
// preferences; disposed of here) and the data, `rows` x `columns` doubles column by column
// (null or no rows for none; read in place, so they must stay put for this call): as
// InitPrefs builds them, or without result matrices (ReadJobRecords) unless withResults.
RunRecords ReadRunRecords(Batch* batch, double* data, int32_t rows, int32_t columns,
                          bool withResults);
// Every output key the output naming accepts, in upper case.
std::vector<std::string> OutputKeyNames();
// The members of a result bundle, as the fields of a bundle written whole are named ("est",
// "sim", ... "clims"), in the engine's order.
std::vector<std::string> BundleMemberNames();
// The name of option key number `key` of the key walk (0 to OptionKeyCount() - 1).
int OptionKeyCount();
const char* OptionKeyName(int key);
// True for a key of the preference text: an option or an output key (names in upper case).
bool IsKnownKey(const char* name);
ShapeFunction MatchShape(const char* text, const char* option);

// Output naming of result matrices from the WRITE_ keys.
void AssignOutput(matrix* m, Batch* batch, const char* prefix, const char* suffix,
                  const char* format);
// The name a WRITE_ key gives its result (its switches left out), or null when the key is
// not given; a registered block.
char* OutputNameOf(Batch* batch, const char* key);
// The random seed is written with every digit, whatever WRITE_FORMAT says.
inline constexpr char kSeedFormat[] = "%.20lg";
void InitMatrixBundle(MatrixBundle* bundle, SimulationSpec* simulation, RunSettings* settings,
                      uint32_t columns, bool compute, bool full, bool fittedModel,
                      const char* prefix, Batch* batch);

}  // namespace kelvora
