// End of a job: releasing the live matrices delivers the results, then the records go.
#include "engine/entry.h"

#include "matrix/matrix.h"
#include "runtime/registry.h"

namespace kelvora {

void CleanUp(DataSet* data, Model* model, SimulationSpec* simulation, RunSettings* settings) {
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
    Destroy(settings->psiCuts);
    settings->psiCuts = nullptr;
    Destroy(settings->calibrationShares);
    settings->calibrationShares = nullptr;
  }
  if (simulation != nullptr) {
    Destroy(simulation->genValues);
    simulation->genValues = nullptr;
  }
  Destroy(settings);
  Destroy(simulation);
  Destroy(model);
  // Anything still registered now was never released by its creator.
  ReportBlocks();
}

}  // namespace kelvora
