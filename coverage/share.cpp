/*
 * Runs one part of a coverage check into a string of bytes, and turns the strings of the parts
 * back into one report. RunCoverageShare prepares the check, runs its range of experiments with
 * their estimates kept, and writes header, range, seed, truth and tallies; Decode reads them in
 * that same order, so the two must change together. MergeCoverage first decodes the pieces, then
 * checks that they fit together, and only then sorts them and appends them to emptied tallies. The
 * caller's report is written on success only.
 */
#include "coverage/share.h"

#include <algorithm>

#include "coverage/setup.h"
#include "jobs/parts.h"
#include "jobs/wire.h"

namespace kelvora::coverage {

namespace {

struct Share {
  jobs::ShareHeader header;
  uint32_t total = 0;  // experiments of the whole check
  int32_t seed = 0;
  double truth[4] = {};
  Tallies tallies;
  const CoveragePiece* piece = nullptr;
};

// The check's identity: the job (options and data) and its number of experiments.
uint64_t CheckFingerprint(const jobs::JobInput& job, uint32_t experiments) {
  // Threads, progress and keepGoing stay out of the hash, so shares run under different settings
  // of these still merge.
  jobs::WireWriter w;
  w.Text(job.prefs);
  w.Numbers(job.data);
  w.U64(job.rows);
  w.U32(experiments);
  return jobs::Fingerprint(w.bytes());
}

bool Decode(const std::string& bytes, Share* s) {
  jobs::WireReader r(bytes);
  if (!jobs::ReadShareHeader(&r, &s->header) ||
      s->header.kind != jobs::ShareKind::kCoverageShare)
    return false;
  s->total = r.U32();
  const uint32_t first = r.U32(), count = r.U32();
  s->seed = r.I32();
  for (double& t : s->truth) t = r.F64();
  s->tallies.Read(&r);
  // The range is worked out again from the header and must equal the stored one, so a share whose
  // header and experiments disagree is refused, as are bytes left over after the tallies.
  const jobs::PartRange range = jobs::RangeOfPart(s->total, s->header.part, s->header.parts);
  return r.AtEnd() && range.first == first && range.count == count;
}

// Only picks the wording of the error once Decode has failed; it reads no further than the header.
bool IsStudyPart(const std::string& bytes) {
  jobs::WireReader r(bytes);
  jobs::ShareHeader header;
  return jobs::ReadShareHeader(&r, &header) && header.kind != jobs::ShareKind::kCoverageShare;
}

}  // namespace

bool RunCoverageShare(const jobs::JobInput& job, const CoverageOptions& options, uint32_t part,
                      uint32_t parts, std::string* share, std::string* error) {
  CheckSetup setup;
  if (!PrepareCheck(job, &setup, error)) return false;
  const jobs::PartRange range = jobs::RangeOfPart(options.experiments, part, parts);
  const auto first = static_cast<uint32_t>(range.first);
  const auto count = static_cast<uint32_t>(range.count);
  Tallies tallies(setup.design, setup.truth);
  // Must come before the experiments run: without kept estimates the merge's Read refuses a share
  // in which an experiment succeeded.
  tallies.KeepEstimates();
  if (!RunExperiments(setup, options, first, count, &tallies, error)) return false;
  jobs::WireWriter w;
  jobs::WriteShareHeader(&w, {jobs::ShareKind::kCoverageShare,
                              CheckFingerprint(job, options.experiments), part, parts});
  w.U32(options.experiments);
  w.U32(first);
  w.U32(count);
  w.I32(setup.design.seed);
  for (double t : setup.truth.params) w.F64(t);
  tallies.Write(&w);
  *share = w.Take();
  return true;
}

bool MergeCoverage(const std::vector<CoveragePiece>& pieces, CoverageReport* report,
                   std::string* error) {
  // Sized once, so that `ran` can point into it while the loop goes on.
  std::vector<Share> shares(pieces.size());
  const Share* ran = nullptr;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Share& s = shares[i];
    s.piece = &pieces[i];
    // A failed piece is not decoded; its part numbers come from the caller.
    if (!pieces[i].failure.empty()) {
      s.header.part = pieces[i].part;
      s.header.parts = pieces[i].parts;
      continue;
    }
    if (!Decode(pieces[i].bytes, &s)) {
      *error = pieces[i].source + (IsStudyPart(pieces[i].bytes)
                                       ? " is a part of a study, not of a coverage check"
                                       : " is not a part of a kelvora coverage check (or a "
                                         "damaged one)");
      return false;
    }
    if (ran == nullptr) ran = &s;
  }
  if (ran == nullptr) {
    *error = pieces.empty() ? "no part to merge"
                            : "no part of the coverage check ran: " + pieces.front().failure;
    return false;
  }
  // A part that failed is taken to be of the same check as those that ran.
  std::vector<jobs::PartSeen> seen;
  for (Share& s : shares) {
    if (!s.piece->failure.empty()) s.header.fingerprint = ran->header.fingerprint;
    seen.push_back({s.piece->source, s.header});
  }
  if (!jobs::CheckParts(seen, "another job, other options or another number of experiments",
                        error))
    return false;
  // The shares' counts and estimates, in the order of their experiments, onto tallies of the
  // same check with nothing in them.
  CoverageReport merged;
  merged.experiments = ran->total;
  merged.seed = ran->seed;
  std::copy(ran->truth, ran->truth + 4, merged.truth);
  // Copied from a share for its quantities, kinds, pairs, levels and truth, so the merge needs no
  // job.
  Tallies all = ran->tallies;
  all.Clear();
  // Sorting moves the shares about, and `ran` may then point to another one; what is needed from
  // it is taken above.
  std::sort(shares.begin(), shares.end(),
            [](const Share& a, const Share& b) { return a.header.part < b.header.part; });
  for (const Share& s : shares) {
    if (!s.piece->failure.empty()) {
      const jobs::PartRange range =
          jobs::RangeOfPart(merged.experiments, s.header.part, s.header.parts);
      all.AddFailures(static_cast<uint32_t>(range.count), s.piece->failure);
    } else if (!all.Append(s.tallies)) {
      *error = s.piece->source + " is not a part of a kelvora coverage check (or a damaged one)";
      return false;
    }
  }
  all.Report(&merged);
  *report = std::move(merged);
  return true;
}

}  // namespace kelvora::coverage
