// Target 5: any preference text with the self-test data, run with the readable summary. The
// write keys the summary adds must never change how the job ends or what it writes itself:
// the job succeeds with them exactly when it succeeds without, and then, once the summary's
// own results are dropped, gives the same results under the same names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/harness.h"
#include "jobs/run_job.h"
#include "jobs/summary.h"

namespace {

[[noreturn]] void Finding(const std::string& what, const std::string& prefs) {
  std::fprintf(stderr, "=== finding: %s\n--- preference text:\n%s\n", what.c_str(), prefs.c_str());
  std::abort();
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(a[i] != a[i] && b[i] != b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace kelvora::jobs;
  const std::string prefs(reinterpret_cast<const char*>(bytes), size);
  if (!kelvora::fuzz::WithinWorkLimits(prefs)) return -1;
  // A clock seed would differ between the two runs; the seed is part of what is compared.
  const std::string text = prefs + "\n#random_seed 1";
  kelvora::fuzz::QuietHost();

  const JobInput plain{text,
                       {1.0, 4.0, 6.0, 1.6, 3.5, 1.8, 3.0, 2.5, 20, 40, 40, 23, 52, 35, 49,
                        40, 20, 0, 0, 17, 8, 25, 11, 20},
                       8};
  JobInput input = plain;
  const SummaryRequest request = AddSummaryKeys(&input);
  JobOutcome summarised = RunJob(input);
  const std::string summary = SummaryText(summarised, request);
  const JobOutcome alone = RunJob(plain);

  if (summarised.ok != alone.ok)
    Finding(std::string("the job ") + (alone.ok ? "fails" : "succeeds") +
                " only with the summary's keys: " + summarised.error + alone.error,
            prefs);
  if (summary.empty()) Finding("an empty summary", prefs);
  if (!alone.ok) {
    if (summarised.error != alone.error) Finding("another error with the summary's keys", prefs);
    return 0;
  }
  if (!request.ready) Finding("a job that runs but whose options could not be read", prefs);
  DropSummaryResults(&summarised, request);
  if (summarised.results.size() != alone.results.size())
    Finding("the summary's keys change the number of results", prefs);
  for (size_t i = 0; i < alone.results.size(); ++i) {
    const NamedArray& a = summarised.results[i];
    const NamedArray& b = alone.results[i];
    if (a.name != b.name || a.rows != b.rows || a.cols != b.cols || !SameBits(a.data, b.data))
      Finding("the summary's keys change the result " + b.name, prefs);
  }
  return 0;
}
