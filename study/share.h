// A study in parts: its groups split into chunks that run anywhere (other processes, the
// machines of a cluster, the tasks of a job array), and one merge that joins what they give
// into exactly what one run of the whole study gives, bit for bit, whatever the number of
// parts, the threads each part ran on and the order in which they come back.
//
//   const StudySplit split = SplitStudy(input, options, parts);  // where the table is
//   std::string share;
//   RunStudyChunk(split.chunks[k], 1, {}, &share, &error);      // anywhere, in any order
//   const StudyResult result = MergeStudy(pieces);              // where the results go
//
// The parts are made of whole units: groups, or with conditions the groups of a unit, which
// are fitted together. A chunk holds the study's options and seed and the table's rows of
// its units (with their numbers in the whole table, for messages), so a worker needs nothing
// but kelvora and runs the study of these rows as the whole study would run them. A share
// holds what that gives: every table's rows of its units, and each group's job and outcome.
// The merge joins the tables' rows in the parts' order (for every table of WholeTables());
// the comparisons between groups of different parts are made from the groups' runs as the
// merged study is written, as for one run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "study/study.h"

namespace kelvora::study {

struct StudySplit {
  bool ok = false;
  std::string error;       // the table or the options refused, as RunStudy says it
  int32_t studySeed = 0;   // #random_seed of the options, or the fresh seed drawn for all parts
  bool seedGiven = false;
  size_t groups = 0;
  std::vector<std::string> chunks;  // part K of N is chunks[K - 1]; a part may hold no unit
};

// Checks the options, pools the table and splits its units, in their order, into chunks
// whose sizes differ by at most one (jobs::RangeOfPart): `parts` of them, or with parts 0 as
// many as hold at most `chunkSize` units each (jobs::ChunksOf). A table or options that the
// study refuses are the split's error, as RunStudy says it.
StudySplit SplitStudy(const StudyInput& input, const Options& options, uint32_t parts,
                      size_t chunkSize = 0);

// Runs the groups of a chunk on `parallel` threads (0: one per core); keepGoing as in
// Options. False with `error` set when the bytes are not a chunk of a study, or when the
// study is refused (as RunStudy refuses it: the same for every chunk).
bool RunStudyChunk(const std::string& chunk, unsigned parallel,
                   const std::function<bool()>& keepGoing, std::string* share,
                   std::string* error);

// What the merge is given of one part: the share its chunk gave, or, when the chunk could
// not be run, the chunk itself with the reason, which becomes the error of each of its
// groups (they are in the tables as groups that failed; the others are merged as usual).
struct StudyPiece {
  std::string source;   // names the piece in messages: a file, "chunk 3"
  std::string bytes;    // a share, or the chunk that failed
  std::string failure;  // empty for a share
};

// The study of all parts. Not ok, with `error` naming the piece, when a piece is not a share
// (or chunk) of a study, belongs to another study, or a part is missing or given twice.
// `options`, when given, gets the options the parts ran with.
StudyResult MergeStudy(const std::vector<StudyPiece>& pieces, Options* options = nullptr);

}  // namespace kelvora::study
