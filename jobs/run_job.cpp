/*
 * Runs one job through the engine and gathers what it leaves behind, and loads job, preference and
 * data files for it. RunJob clears the workspace, builds the input arrays, calls the engine,
 * collects the results, checks their names and only then attaches print formats, which it reads
 * from the preference text in a separate host call. Each way out of RunJob clears the workspace
 * again, and a failure leaves `ok` false with a message in `error`.
 */
#include "jobs/run_job.h"

#include "jobs/engine_text.h"
#include "jobs/progress_scope.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "engine/entry.h"
#include "prefs/batch.h"
#include "prefs/prefs.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"
#include "stats/progress.h"

namespace kelvora::jobs {

namespace {

// Takes over the batch: the text is copied out before the batch is disposed of. A null batch gives
// empty text.
std::string BatchText(Batch* batch) {
  if (batch == nullptr) return "";
  std::string text(batch->text, batch->length);
  DisposeBatch(batch);
  return text;
}


// How the job's results are printed: its WRITE_FORMAT, and the name of its seed result,
// which has a format of its own.
struct Formats {
  std::string values = "%lg";
  std::string seedName;
};

// An error while reading is dropped on purpose of the defaults: whatever was not read keeps "%lg"
// and an empty seed name.
Formats ReadFormats(const std::string& prefs) {
  Formats formats;
  std::string ignored;
  InHostCall(
      [&] {
        Batch* batch = CopyToBatch(prefs);
        if (batch == nullptr) return;
        if (IdentifierAppearsInBatch(batch, "WRITE_FORMAT")) {
          uint32_t length = 0;
          const char* value = FindVariableInBatch(batch, "WRITE_FORMAT", &length, kLast);
          formats.values.assign(value, length);
        }
        if (char* name = OutputNameOf(batch, "WRITE_RANDOM_SEED")) formats.seedName = name;
        DisposeBatch(batch);
      },
      &ignored);
  // The text is used as a printf format for numbers, so anything that is not one falls back to the
  // default.
  if (!IsValueFormat(formats.values.c_str())) formats.values = "%lg";
  return formats;
}

}  // namespace

bool LoadJobText(const std::string& path, std::string* text, std::string* error) {
  return InHostCall([&] { *text = BatchText(LoadPrefs(path.c_str(), nullptr, 0, false)); },
                    error);
}

bool LoadPrefsText(const std::string& path, std::string* text, std::string* error) {
  return InHostCall([&] { *text = BatchText(LoadBatchFromFile(path.c_str(), true)); }, error);
}

bool ReadDataFile(const std::string& path, std::vector<double>* numbers, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "failed to open \"" + path + "\"";
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  return InHostCall(
      [&] {
        // The scan relies on the terminating zero of c_str(). strchr also finds that zero in its
        // list, so the test for it must come first or the blanks loop would run past the end.
        const char* p = text.c_str();
        for (;;) {
          while (*p != '\0' && std::strchr(" \t\r\n\v\f", *p) != nullptr) ++p;
          if (*p == '\0') break;
          char* end = nullptr;
          const double v = improved_strtod(p, &end);
          if (end == p || errno == ERANGE)
            VekError("bad number in data file \"%.150s\" at entry %zu", path.c_str(),
                     numbers->size() + 1);
          // Numbers are appended, and both the entry number in the message and the check for whole
          // rows count from the vector's size, so it should arrive empty. After an error it still
          // holds the numbers read so far.
          numbers->push_back(v);
          p = end;
        }
        if (numbers->size() % 3 != 0)
          VekError("data file \"%.150s\" must have three numbers per row", path.c_str());
      },
      error);
}

JobOutcome RunJob(const JobInput& input) {
  JobOutcome outcome;
  // Variables left by an earlier call would otherwise be collected as results of this job.
  embedded::clearWorkspace();

  std::vector<const mxArray*> inputs;
  mxArray* data = nullptr;
  if (!input.data.empty() || input.rows > 0) {
    data = embedded::makeMatrix(input.rows, 3, input.data);
    inputs.push_back(data);
  }
  // A job without any text still reaches the engine, which says what is missing.
  mxArray* text = nullptr;
  if (!input.prefs.empty() || data == nullptr) {
    text = embedded::makeString(input.prefs.empty() ? " " : input.prefs);
    inputs.push_back(text);
  }

  // The lambda keeps the progress hook in place for the engine call alone; the scope's destructor
  // restores the previous hook before anything else runs.
  embedded::CallResult call = [&] {
    ProgressScope scope(input.progress);
    return embedded::call(mexFunction, inputs, 5);
  }();
  if (data != nullptr) mxDestroyArray(data);
  if (text != nullptr) mxDestroyArray(text);
  outcome.console = call.console;
  outcome.warnings = call.warnings;
  if (call.failed) {
    outcome.error = call.error;
    embedded::clearWorkspace();
    return outcome;
  }
  outcome.results = CollectResults(call);
  // Two results under one name would leave one of them unread (JSON keeps only one).
  std::set<std::string> names;
  for (const NamedArray& r : outcome.results)
    if (!names.insert(r.name).second) {
      outcome.error = "two results would be written as \"" + r.name +
                      "\": give one of them another name";
      // The outcome is now a failure, so no partial results are handed on with it.
      outcome.results.clear();
      embedded::clearWorkspace();
      return outcome;
    }
  outcome.ok = true;
  const Formats formats = ReadFormats(input.prefs);
  outcome.format = formats.values;
  // The seed variable may carry the "workspace." prefix if its name is that of a positional
  // output, so both spellings are tried.
  for (NamedArray& result : outcome.results)
    if (!formats.seedName.empty() &&
        (result.name == formats.seedName || result.name == "workspace." + formats.seedName))
      result.format = kSeedFormat;
  embedded::clearWorkspace();
  return outcome;
}

bool RunSelfTest(std::string* console) {
  mxArray* flag = embedded::makeString("-t");
  embedded::CallResult call = embedded::call(mexFunction, {flag}, 0);
  mxDestroyArray(flag);
  if (console != nullptr) *console = call.console;
  // Success takes both a call that did not fail and the success line in the engine's report.
  return !call.failed && call.console.find("*** success! ***") != std::string::npos;
}

}  // namespace kelvora::jobs
