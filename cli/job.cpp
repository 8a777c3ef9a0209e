#include "cli/job.h"

#include "jobs/job_file.h"

namespace kelvora::cli {

JobOutcome RunJob(const JobRequest& request) {
  JobOutcome outcome;
  jobs::JobInput input;
  std::string extra;
  for (const std::string& text : request.extraPrefs) extra += "\n" + text;
  if (!request.jobPath.empty()) {
    if (!jobs::LoadJobFile(request.jobPath, extra, &input, &outcome.error)) return outcome;
    return jobs::RunJob(input);
  }
  if (!request.prefsPath.empty() &&
      !jobs::LoadPrefsText(request.prefsPath, &input.prefs, &outcome.error))
    return outcome;
  if (!request.dataPath.empty()) {
    std::vector<double> numbers;
    if (!jobs::ReadDataFile(request.dataPath, &numbers, &outcome.error)) return outcome;
    input.rows = numbers.size() / 3;
    input.data.resize(numbers.size());
    for (size_t i = 0; i < input.rows; ++i)
      for (size_t j = 0; j < 3; ++j) input.data[i + j * input.rows] = numbers[3 * i + j];
  }
  input.prefs += extra;
  return jobs::RunJob(input);
}

}  // namespace kelvora::cli
