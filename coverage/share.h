// A coverage check in parts: each part runs a range of the experiments anywhere (another
// process, a machine of a cluster, a task of a job array) and gives a share; the merge of
// the shares is the report of one run of the whole check, bit for bit, whatever the number
// of parts, the threads each ran on and the order in which they come back. Each experiment's
// seeds depend on the master seed and its number only, so a part runs exactly the
// experiments one run would; a share carries their counts and their estimates, from which
// the merge makes the sums in the experiments' order.
//
//   std::string share;
//   RunCoverageShare(job, options, k, n, &share, &error);   // for k = 1..n, anywhere
//   MergeCoverage(pieces, &report, &error);                 // in any order
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coverage/coverage.h"
#include "jobs/run_job.h"

namespace kelvora::coverage {

// Runs part `part` of `parts` of the check of options.experiments experiments
// (jobs::RangeOfPart) as RunCoverage does (threads, progress of the part's experiments,
// keepGoing). False with `error` set as RunCoverage says it.
bool RunCoverageShare(const jobs::JobInput& job, const CoverageOptions& options, uint32_t part,
                      uint32_t parts, std::string* share, std::string* error);

// What the merge is given of one part: its share, or, when it could not be run, which part
// it was and why: its experiments are then counted as failed with that message.
struct CoveragePiece {
  std::string source;   // names the piece in messages: a file, "chunk 3"
  std::string bytes;    // the share; empty when the part failed
  std::string failure;  // empty for a share
  uint32_t part = 0, parts = 0;  // of a failed part
};

// The report of all parts. False with `error` naming the piece when a piece is not a share
// of a coverage check, belongs to another check, a part is missing or given twice, or no
// part ran at all.
bool MergeCoverage(const std::vector<CoveragePiece>& pieces, CoverageReport* report,
                   std::string* error);

}  // namespace kelvora::coverage
