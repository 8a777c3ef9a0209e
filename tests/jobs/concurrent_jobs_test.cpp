// Jobs run side by side in threads of one process: each gives exactly what it gives alone,
// an error ends only its own call, and no thread leaves host memory or arrays behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "jobs/run_job.h"

namespace kelvora::jobs {
namespace {

const char kSelfTestData[] =
    "#data\n1 20 20\n4 40 0\n6 40 0\n1.6 23 17\n3.5 52 8\n1.8 35 25\n3 49 11\n2.5 40 20\n";

std::string Example(const char* name) {
  const std::filesystem::path path =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
      name;
  std::string text, error;
  EXPECT_TRUE(LoadJobText(path.string(), &text, &error)) << error;
  return text;
}

// A mix of jobs: the examples (shortened), priors, given generating parameters, the
// bootstrap-t, parallel refits inside the job, and user errors of every kind.
std::vector<std::string> JobMix() {
  const std::string fast = "\n#runs 60\n#verbose false\n";
  return {
      Example("2afc_bootstrap.job") + fast + "#threads 2\n",
      Example("yesno_lapse.job") + fast,
      Example("percent_xyn.job") + fast + "#threads 3\n",
      std::string(kSelfTestData) + "#shape logistic\n#alpha_prior gaussian 3 1\n" +
          "#beta_prior flat 0.1 10\n#random_seed 5\n#runs 40\n#write_th th\n#write_sl sl\n",
      "#shape Weibull\n#gen_params 3 2 0.5 0.01\n#runs 50\n#random_seed 11\n#threads 2\n"
      "#data\n1 1 10\n2 1 10\n3 1 10\n4 1 10\n#write_pa pa\n#write_st st\n",
      std::string(kSelfTestData) +
          "#shape Weibull\n#do_bootstrap_t true\n#runs 30\n#random_seed 3\n#write_pa pa\n",
      std::string(kSelfTestData) + "#shape Wobble\n",                         // unknown shape
      std::string(kSelfTestData) + "#runs -4\n",                              // out of range
      "#data\n1 2\n3 4\n",                                                    // bad data
      std::string(kSelfTestData) + "#lambda_prior flat 0.2 0.1\n#fix_gamma 2\n",  // bad prior and fix
      "#runs 10\n",                                                           // no data
  };
}

struct Result {
  bool ok = false;
  std::string error;
  std::vector<std::string> warnings;
  std::vector<NamedArray> results;
};

Result RunAlone(const std::string& prefs) {
  JobInput input;
  input.prefs = prefs;
  JobOutcome o = RunJob(input);
  return {o.ok, o.error, o.warnings, std::move(o.results)};
}

// Equal to the bit: names, shapes and every value's bit pattern (NaNs included).
bool SameBits(const Result& a, const Result& b, std::string* why) {
  if (a.ok != b.ok || a.error != b.error || a.warnings != b.warnings) {
    *why = "status, error or warnings: " + a.error + " / " + b.error;
    return false;
  }
  if (a.results.size() != b.results.size()) {
    *why = "number of results";
    return false;
  }
  for (size_t i = 0; i < a.results.size(); i++) {
    const NamedArray& x = a.results[i];
    const NamedArray& y = b.results[i];
    if (x.name != y.name || x.rows != y.rows || x.cols != y.cols ||
        x.data.size() != y.data.size() ||
        (!x.data.empty() &&
         std::memcmp(x.data.data(), y.data.data(), x.data.size() * sizeof(double)) != 0)) {
      *why = "result " + x.name;
      return false;
    }
  }
  return true;
}

TEST(ConcurrentJobs, SixteenThreadsGiveTheResultsOfOneThread) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  const std::vector<std::string> mix = JobMix();
  std::vector<Result> alone;
  for (const std::string& job : mix) alone.push_back(RunAlone(job));
  ASSERT_TRUE(alone[0].ok) << alone[0].error;
  for (size_t k = 0; k < mix.size(); k++)
    EXPECT_EQ(alone[k].ok, k < 6) << "job " << k << ": " << alone[k].error;

  constexpr int kThreads = 16;
  constexpr int kCalls = 50;
  std::vector<std::string> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      embedded::setConsoleSink(nullptr);
      embedded::setWarningSink(nullptr);
      const size_t blocks = embedded::liveHostBlocks();
      const size_t arrays = embedded::liveArrays();
      for (int call = 0; call < kCalls && faults[t].empty(); call++) {
        const size_t k = static_cast<size_t>(t + call) % mix.size();
        std::string why;
        if (!SameBits(RunAlone(mix[k]), alone[k], &why))
          faults[t] = "job " + std::to_string(k) + ", call " + std::to_string(call) + ": " + why;
      }
      if (faults[t].empty() &&
          (embedded::liveHostBlocks() != blocks || embedded::liveArrays() != arrays))
        faults[t] = "host memory or arrays left behind";
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(faults[t], "") << "thread " << t;
}

// A progress callback that says stop ends the job with an error, on one thread and with
// parallel refits alike; the next job on the thread runs normally.
TEST(ConcurrentJobs, ProgressCallbackCanStopAJob) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  for (const char* threads : {"#threads 1\n", "#threads 4\n"}) {
    SCOPED_TRACE(threads);
    JobInput input;
    input.prefs = std::string(kSelfTestData) + "#runs 2000\n#random_seed 4\n" + threads;
    std::vector<uint32_t> seen;
    input.progress = [&](uint32_t done, uint32_t total) {
      EXPECT_EQ(total, 2000u);
      seen.push_back(done);
      return done < 10;
    };
    const JobOutcome stopped = RunJob(input);
    EXPECT_FALSE(stopped.ok);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(stopped.error,
              "interrupted after " + std::to_string(seen.back()) + " of 2000 simulations");
    input.progress = nullptr;
    EXPECT_TRUE(RunJob(input).ok);
  }
}

// Inside a double bootstrap the hook is asked during the first run's inner refits (a billion
// of them in all: only the interrupt ends this job), so the job ends before any run is done.
TEST(ConcurrentJobs, ProgressCallbackStopsTheInnerRunsOfADoubleBootstrap) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  for (const char* threads : {"#threads 1\n", "#threads 2\n"}) {
    SCOPED_TRACE(threads);
    JobInput input;
    input.prefs = std::string(kSelfTestData) + "#runs 100000\n#calibrate 10000\n" +
                  "#random_seed 4\n" + threads;
    int asked = 0;
    input.progress = [&](uint32_t done, uint32_t) {
      EXPECT_EQ(done, 0u);
      return ++asked < 3;
    };
    const JobOutcome stopped = RunJob(input);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error, "interrupted after 0 of 100000 simulations");
  }
}

}  // namespace
}  // namespace kelvora::jobs
