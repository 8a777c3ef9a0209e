#include "cli/job.h"

namespace kelvora::cli {

bool ReadJobInput(const JobRequest& request, jobs::JobInput* input, std::string* error) {
  if (!request.jobPath.empty() && !jobs::LoadJobText(request.jobPath, &input->prefs, error))
    return false;
  if (!request.prefsPath.empty() && !jobs::LoadPrefsText(request.prefsPath, &input->prefs, error))
    return false;
  if (!request.dataPath.empty()) {
    std::vector<double> numbers;
    if (!jobs::ReadDataFile(request.dataPath, &numbers, error)) return false;
    input->rows = numbers.size() / 3;
    input->data.resize(numbers.size());
    for (size_t i = 0; i < input->rows; ++i)
      for (size_t j = 0; j < 3; ++j) input->data[i + j * input->rows] = numbers[3 * i + j];
  }
  if (!request.leadingPrefs.empty()) input->prefs = request.leadingPrefs + "\n" + input->prefs;
  for (const std::string& extra : request.extraPrefs) input->prefs += "\n" + extra;
  return true;
}

JobOutcome RunJob(const JobRequest& request) {
  JobOutcome outcome;
  jobs::JobInput input;
  if (!ReadJobInput(request, &input, &outcome.error)) return outcome;
  return jobs::RunJob(input);
}

}  // namespace kelvora::cli
