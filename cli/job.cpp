/*
 * A job's preference text is put together in the order leading, own, extra, and the rows of a data
 * file are rearranged by column for the job runner.
 */
#include "cli/job.h"

#include "jobs/job_file.h"
#include "jobs/summary.h"

namespace kelvora::cli {

bool ReadJobInput(const JobRequest& request, jobs::JobInput* input, std::string* error) {
  std::string extra;
  // The newline starts each text on a line of its own, even when the text before it does not end
  // with one.
  for (const std::string& text : request.extraPrefs) extra += "\n" + text;
  if (!request.jobPath.empty()) {
    if (!jobs::LoadJobFile(request.jobPath, extra, input, error)) return false;
  } else if (!request.prefsPath.empty() &&
             !jobs::LoadPrefsText(request.prefsPath, &input->prefs, error)) {
    return false;
  }
  if (!request.dataPath.empty()) {
    std::vector<double> numbers;
    if (!jobs::ReadDataFile(request.dataPath, &numbers, error)) return false;
    // Numbers come row by row and are stored by column: 1 2 3 4 5 6 gives 2 rows and the data 1 4
    // 2 5 3 6.
    input->rows = numbers.size() / 3;
    input->data.resize(numbers.size());
    for (size_t i = 0; i < input->rows; ++i)
      for (size_t j = 0; j < 3; ++j) input->data[i + j * input->rows] = numbers[3 * i + j];
  }
  if (request.jobPath.empty()) input->prefs += extra;  // the job file's loader appended them
  if (!request.leadingPrefs.empty()) input->prefs = request.leadingPrefs + "\n" + input->prefs;
  return true;
}

JobOutcome RunJob(const JobRequest& request) {
  JobOutcome outcome;
  jobs::JobInput input;
  if (!ReadJobInput(request, &input, &outcome.error)) return outcome;
  return jobs::RunJob(input);
}

}  // namespace kelvora::cli
