// The steps of a study that a whole run and its shares have in common: the groups are
// prepared where the table is, run wherever their share runs, and turned into the tables
// where the shares are merged.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "study/study.h"

namespace kelvora::study {

// Checks the options, reads or draws the study's seed and pools the table into groups,
// each with its key, blocks, seed and job. Sets result->studySeed, seedGiven, by,
// compareWithin and groups; false with result->error set when the table or the options are
// refused.
bool PrepareStudy(const StudyInput& input, const Options& options, StudyResult* result);

// The job of one group: one thread for its refits (the groups share the cores) unless the
// study's options say otherwise, the options, then the data layout, the group's seed and the
// write keys the tables are made from (later entries win over earlier ones).
jobs::JobInput GroupJob(const std::string& prefs, const std::vector<Block>& blocks, int32_t seed);

// Calls body(i) for i in [0, count) on `parallel` threads (0: one per core, never more than
// count), each taking the next index as it becomes free; with one, the calling thread does
// the work. Each thread silences its engine's console and warnings: they are collected with
// every job's outcome. Meanwhile the calling thread asks keepGoing() (when given) about every
// 50 ms and sets *stop when it says no.
void ParallelFor(size_t count, unsigned parallel, const std::function<void(size_t)>& body,
                 const std::function<bool()>& keepGoing, std::atomic<bool>* stop);

// Runs the jobs of `groups` on `parallel` threads (0: one per core), setting each group's
// outcome, ok and error. keepGoing as in Options.
void RunGroups(std::vector<GroupResult>* groups, unsigned parallel,
               const std::function<bool()>& keepGoing);

// Makes the tables of a study whose groups have run (in the order of result->groups), and
// adds to each group's warnings those of estimates on a bound of their prior. Everything it
// reads is in result->groups (keys, blocks, seeds, jobs and outcomes) and result->by: a
// merge of shares that carry these gives what one run gives.
void FinishStudy(StudyResult* result, unsigned parallel);

}  // namespace kelvora::study
