// Every setting of a job travels with the job's records to the threads that refit: a job
// with a setting away from its default gives on 4 threads the bits it gives on 1, and other
// results than the same job without the setting (so that the setting was not lost on the
// way, on either thread count).
#include <cstdint>
#include <cstring>
#include <map>

#include "engine_support.h"

namespace kelvora::enginetest {
namespace {

const char kJob[] =
    "#shape Weibull\n#runs 200\n#random_seed 4711\n#verbose false\n#cuts 0.2 0.5 0.8\n"
    "#write_pa pa\n#write_th th\n#write_sl sl\n#write_st st\n#write_data 7, sample\n";

// Every output and workspace result of a call: its dimensions and the bits of its values.
using Results = std::map<std::string, std::vector<uint64_t>>;

void Collect(const std::string& name, const mxArray* a, Results& out) {
  if (a == nullptr) return;
  if (mxIsStruct(a)) {
    for (const std::string& field : embedded::fieldNames(a))
      Collect(name + "." + field, mxGetField(a, 0, field.c_str()), out);
    return;
  }
  std::vector<uint64_t>& bits = out[name];
  for (size_t d : embedded::dims(a)) bits.push_back(d);
  for (double v : embedded::values(a)) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    bits.push_back(b);
  }
}

struct JobRun {
  embedded::CallResult call;
  Results results;
};

// The job with `extra` on `threads` threads, on the self-test data in the layout `format`.
JobRun JobOn(const std::string& extra, unsigned threads, const char* format = "XRW") {
  std::vector<double> columns = kSelfTestX;
  for (size_t i = 0; i < kSelfTestRight.size(); i++) columns.push_back(kSelfTestRight[i]);
  for (size_t i = 0; i < kSelfTestWrong.size(); i++)
    columns.push_back(std::strcmp(format, "XRN") == 0 ? kSelfTestRight[i] + kSelfTestWrong[i]
                                                     : kSelfTestWrong[i]);
  const std::string prefs = kJob + extra + "#threads " + std::to_string(threads) + "\n";
  JobRun run{Call({embedded::makeMatrix(8, 3, columns), embedded::makeString(prefs)}, 5), {}};
  for (size_t i = 0; i < run.call.outputs.size(); i++)
    Collect("output" + std::to_string(i + 1), run.call.outputs[i], run.results);
  for (const std::string& name : embedded::variableNames())
    Collect(name, embedded::variable(name), run.results);
  embedded::clearWorkspace();
  return run;
}

TEST_F(EngineTest, SettingsAwayFromTheirDefaultsGiveTheSameBitsOnEveryThreadCount) {
  struct Row {
    const char* name;
    std::string prefs;
    const char* format;
  } rows[] = {
      {"tied asymptotes", "#n_intervals 1\n#lambda_equals_gamma true\n", "XRW"},
      {"slopes per log10 x", "#slope_opt log x\n", "XRW"},
      {"guessed gamma", "#n_intervals 1\n#est_gamma 0.3\n", "XRW"},
      {"guessed lambda", "#est_lambda 0.04\n", "XRW"},
      {"coarser grid", "#mesh_resolution 6\n#mesh_iterations 3\n", "XRW"},
      {"bootstrap-t", "#do_bootstrap_t true\n", "XRW"},
      {"fixed slope", "#fix_slope 1.5\n", "XRW"},
      {"data layout", "#matrix_format XRN\n", "XRN"},
      {"thresholds on psi",
       "#n_intervals 1\n#psi_cuts 0.3 0.6 0.97\n#do_bootstrap_t true\n#calibrate 4\n"
       "#write_psi_th pth\n#write_psi_sl psl\n",
       "XRW"},
  };
  const Results plain = JobOn("", 1).results;
  const Results plainTied = JobOn("#n_intervals 1\n", 1).results;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const JobRun one = JobOn(row.prefs, 1, row.format);
    ASSERT_FALSE(one.call.failed) << one.call.error;
    const JobRun four = JobOn(row.prefs, 4, row.format);
    ASSERT_FALSE(four.call.failed) << four.call.error;
    EXPECT_EQ(four.results, one.results);
    const bool yesNo = row.prefs.find("#n_intervals 1") != std::string::npos;
    EXPECT_NE(one.results, yesNo ? plainTied : plain);
  }
}

// An error raised while the generating distribution is approximated carries its context, on
// every thread count.
TEST_F(EngineTest, ErrorContextOfTheGeneratingDistributionOnEveryThreadCount) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const JobRun run = JobOn("#gen_shape logistic\n#gen_params -5 1 0.5 0\n", threads);
    ASSERT_TRUE(run.call.failed);
    EXPECT_EQ(run.call.error,
              "failed to approximate generating distribution with the specified model:\n"
              "Weibull function cannot approximate generating distribution");
  }
}

}  // namespace
}  // namespace kelvora::enginetest
