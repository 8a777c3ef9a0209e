// End of a job: releasing the live matrices delivers the results, then the records go.
#include "engine/entry.h"

#include "matrix/matrix.h"
#include "runtime/registry.h"

namespace kelvora {

void CleanUp(DataSet* data, Model* model, SimulationSpec* spec, RunSettings* settings) {
  m_clear();
  if (data != nullptr) {
    DisposeDataSet(data);
    Destroy(data);
  }
  if (settings != nullptr) {
    Destroy(settings->conf);
    settings->conf = nullptr;
    Destroy(settings->cuts);
    settings->cuts = nullptr;
  }
  if (spec != nullptr) {
    Destroy(spec->genValues);
    spec->genValues = nullptr;
  }
  Destroy(settings);
  Destroy(spec);
  Destroy(model);
  // Anything still registered now was never released by its creator.
  ReportBlocks();
}

}  // namespace kelvora
