#include "jobs/run_job.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "engine/entry.h"
#include "prefs/batch.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora::jobs {

namespace {

// Everything the engine code below does happens inside one host call, so that its errors
// unwind cleanly and its memory is reclaimed.
bool InHostCall(const std::function<void()>& body, std::string* error) {
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    body();
  });
  if (r.failed) *error = r.error;
  return !r.failed;
}

std::string BatchText(Batch* batch) {
  if (batch == nullptr) return "";
  std::string text(batch->text, batch->length);
  DisposeBatch(batch);
  return text;
}

// The job's WRITE_FORMAT, when it names one.
std::string WriteFormat(const std::string& prefs) {
  std::string format = "%lg";
  std::string ignored;
  InHostCall(
      [&] {
        char* copy = New<char>(static_cast<uint32_t>(prefs.size() + 1));
        std::memcpy(copy, prefs.data(), prefs.size());
        Batch* batch = BatchString(copy, static_cast<uint32_t>(prefs.size()), true);
        if (batch != nullptr && IdentifierAppearsInBatch(batch, "WRITE_FORMAT")) {
          uint32_t length = 0;
          const char* value = FindVariableInBatch(batch, "WRITE_FORMAT", &length, kLast);
          format.assign(value, length);
        }
        DisposeBatch(batch);
      },
      &ignored);
  return IsValueFormat(format.c_str()) ? format : "%lg";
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
        const char* p = text.c_str();
        for (;;) {
          while (*p != '\0' && std::strchr(" \t\r\n\v\f", *p) != nullptr) ++p;
          if (*p == '\0') break;
          char* end = nullptr;
          const double v = improved_strtod(p, &end);
          if (end == p || errno == ERANGE)
            VekError("bad number in data file \"%.150s\" at entry %zu", path.c_str(),
                     numbers->size() + 1);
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

  embedded::CallResult call = embedded::call(mexFunction, inputs, 5);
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
      outcome.results.clear();
      embedded::clearWorkspace();
      return outcome;
    }
  outcome.ok = true;
  outcome.format = WriteFormat(input.prefs);
  embedded::clearWorkspace();
  return outcome;
}

bool RunSelfTest(std::string* console) {
  mxArray* flag = embedded::makeString("-t");
  embedded::CallResult call = embedded::call(mexFunction, {flag}, 0);
  mxDestroyArray(flag);
  if (console != nullptr) *console = call.console;
  return !call.failed && call.console.find("*** success! ***") != std::string::npos;
}

}  // namespace kelvora::jobs
