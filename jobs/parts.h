// Work split into parts that run anywhere and are merged again: which items a part holds,
// the header every share of work starts with, and the check that a merge has every part
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/wire.h"

namespace kelvora::jobs {

// Items [first, first + count) of `total` make part K of N (K from 1): the parts tile the
// items in order, and their sizes differ by at most one.
struct PartRange {
  size_t first = 0;
  size_t count = 0;
};
PartRange RangeOfPart(size_t total, uint32_t part, uint32_t parts);

// Items per chunk when an executor's user gives none: about 64 chunks, enough to keep the
// workers of a cluster busy to the end, each of 1 to 16 items so that a chunk's results stay
// small and a chunk run again costs little.
size_t DefaultChunkSize(size_t items);
// The chunks of at most `chunkSize` items (0: DefaultChunkSize) that hold `items`; at least 1.
uint32_t ChunksOf(size_t items, size_t chunkSize);

// "K/N" with 1 <= K <= N <= 100000: false when `text` is not such a part.
bool ParsePart(const std::string& text, uint32_t* part, uint32_t* parts);

enum class ShareKind : uint8_t {
  kStudyChunk = 1,     // the groups of a study's part, not yet run
  kStudyShare = 2,     // the same groups run
  kCoverageShare = 3,  // a range of a coverage check's experiments, counted
};

struct ShareHeader {
  ShareKind kind = ShareKind::kStudyChunk;
  uint64_t fingerprint = 0;  // of the whole work: the same in every part of it
  uint32_t part = 1, parts = 1;
};

void WriteShareHeader(WireWriter* w, const ShareHeader& header);
// False (the reader failed) when the bytes do not start with a share header of this version.
bool ReadShareHeader(WireReader* r, ShareHeader* header);

// A share as a merge sees it: where it came from (for messages) and its header.
struct PartSeen {
  std::string source;
  ShareHeader header;
};

// Every part of 1..N exactly once, all of one work (one fingerprint and one N). False with
// `error` naming what is wrong: "part 3 of 4 is missing" (or "parts 2, 3 of 4 are
// missing"), "part 2 of 4 is given twice: A and B", "B belongs to other work than A (WHAT)",
// "B is part 1 of 3 but A is one of 4 parts". `otherWork` says what makes work other
// ("another table, other options or another seed").
bool CheckParts(const std::vector<PartSeen>& parts, const std::string& otherWork,
                std::string* error);

}  // namespace kelvora::jobs
