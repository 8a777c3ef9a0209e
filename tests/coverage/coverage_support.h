// The coverage check of a job given as text, quietly, on four threads, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "coverage/coverage.h"
#include "host/embedded/embedded.h"

namespace kelvora::coverage {

inline CoverageReport CoverageOf(const std::string& prefs, uint32_t experiments) {
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  jobs::JobInput job;
  job.prefs = prefs;
  CoverageOptions options;
  options.experiments = experiments;
  options.threads = 4;
  CoverageReport report;
  std::string error;
  EXPECT_TRUE(RunCoverage(job, options, &report, &error)) << error;
  return report;
}

}  // namespace kelvora::coverage
