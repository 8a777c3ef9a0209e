// Engine code that looks at a job without running it: the job's preference text as a batch,
// inside one quiet host call (its console text and warnings reach no sink).
#pragma once

#include <functional>
#include <string>

#include "jobs/run_job.h"
#include "model/model.h"
#include "prefs/batch.h"
#include "records/dataset.h"
#include "records/records.h"

namespace kelvora::jobs {

// A registered copy of `text` as a batch that owns it; null for an empty text.
Batch* CopyToBatch(const std::string& text);

// Runs body with a fresh runtime in one host call (console text and warnings go to this
// thread's sinks); false with `error` set when it raised an error.
bool InHostCall(const std::function<void()>& body, std::string* error);

// Runs body with a fresh runtime in one quiet host call; false with `error` set when it
// raised an error. `console`, when given, receives what the body printed.
bool InQuietCall(const std::function<void()>& body, std::string* error,
                 std::string* console = nullptr);

// The records a job's text and data make, read by the engine's own key walk (its defaults
// and checks; nothing is fitted, simulated or written), for `read` to look at inside one quiet
// host call. False with `error` set (the engine's message) when the job would fail on them.
struct JobRecords {
  const Model* model;
  const DataSet* data;
  const SimulationSpec* simulation;
  const RunSettings* settings;
};
bool InspectJob(const JobInput& job, const std::function<void(const JobRecords&)>& read,
                std::string* error, std::string* console = nullptr);

// The same records for `body` to compute with, in one host call that reports the job's
// progress: the outcome's ok, error, console and warnings are the call's (its results are
// left to the body's caller).
JobOutcome RunWithJobRecords(const JobInput& job, const std::function<void(const JobRecords&)>& body);

}  // namespace kelvora::jobs
