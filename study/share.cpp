#include "study/share.h"

#include <algorithm>

#include "jobs/parts.h"
#include "jobs/wire.h"
#include "study/run_groups.h"

namespace kelvora::study {

namespace {

// What every chunk and share of one study holds besides its groups.
struct StudyHeader {
  jobs::ShareHeader share;
  uint64_t total = 0;  // groups of the whole study
  uint64_t first = 0;  // of this part's groups
  std::vector<std::string> by, within;
  std::string prefs;
  int32_t studySeed = 0;
  bool seedGiven = false;
};

struct Decoded {
  StudyHeader header;
  std::vector<GroupResult> groups;
};

void WriteSettings(jobs::WireWriter* w, const StudyHeader& h) {
  w->Texts(h.by);
  w->Texts(h.within);
  w->Text(h.prefs);
  w->I32(h.studySeed);
  w->Bool(h.seedGiven);
}

void WriteGroupInput(jobs::WireWriter* w, const GroupResult& g) {
  w->Texts(g.key);
  w->U64(g.blocks.size());
  for (const Block& b : g.blocks) {
    w->F64(b.x);
    w->F64(b.correct);
    w->F64(b.trials);
  }
}

std::string Encode(const StudyHeader& h, const GroupResult* groups, size_t count, bool run) {
  jobs::WireWriter w;
  jobs::WriteShareHeader(&w, h.share);
  w.U64(h.total);
  w.U64(h.first);
  WriteSettings(&w, h);
  w.U64(count);
  for (size_t g = 0; g < count; ++g) {
    WriteGroupInput(&w, groups[g]);
    if (!run) continue;
    w.Bool(groups[g].ok);
    w.Text(groups[g].error);
    w.Outcome(groups[g].outcome);
  }
  return w.Take();
}

// The study's identity: its settings and every group's key and blocks.
uint64_t StudyFingerprint(const StudyHeader& h, const std::vector<GroupResult>& groups) {
  jobs::WireWriter w;
  w.U64(groups.size());
  WriteSettings(&w, h);
  for (const GroupResult& g : groups) WriteGroupInput(&w, g);
  return jobs::Fingerprint(w.bytes());
}

// A chunk or share back as groups ready to run (or run); false when the bytes are damaged,
// foreign, or disagree with themselves.
bool Decode(const std::string& bytes, Decoded* out) {
  jobs::WireReader r(bytes);
  StudyHeader& h = out->header;
  if (!jobs::ReadShareHeader(&r, &h.share)) return false;
  const bool run = h.share.kind == jobs::ShareKind::kStudyShare;
  if (!run && h.share.kind != jobs::ShareKind::kStudyChunk) return false;
  h.total = r.U64();
  h.first = r.U64();
  h.by = r.Texts();
  h.within = r.Texts();
  h.prefs = r.Text();
  h.studySeed = r.I32();
  h.seedGiven = r.Bool();
  out->groups.resize(r.Count(16));
  for (GroupResult& g : out->groups) {
    g.key = r.Texts();
    g.blocks.resize(r.Count(24));
    for (Block& b : g.blocks) {
      b.x = r.F64();
      b.correct = r.F64();
      b.trials = r.F64();
    }
    if (g.key.size() != h.by.size()) r.Fail();
    if (run) {
      g.ok = r.Bool();
      g.error = r.Text();
      g.outcome = r.Outcome();
    }
    if (!r.ok()) return false;
    g.seed = GroupSeed(h.studySeed, g.key);
    g.job = GroupJob(h.prefs, g.blocks, g.seed);
  }
  const jobs::PartRange range = jobs::RangeOfPart(h.total, h.share.part, h.share.parts);
  return r.AtEnd() && range.first == h.first && range.count == out->groups.size();
}

bool IsCoverageShare(const std::string& bytes) {
  jobs::WireReader r(bytes);
  jobs::ShareHeader header;
  return jobs::ReadShareHeader(&r, &header) && header.kind == jobs::ShareKind::kCoverageShare;
}

}  // namespace

StudySplit SplitStudy(const StudyInput& input, const Options& options, uint32_t parts,
                      size_t chunkSize) {
  StudySplit split;
  StudyResult study;
  if (!PrepareStudy(input, options, &study)) {
    split.error = study.error;
    return split;
  }
  StudyHeader h;
  h.share.kind = jobs::ShareKind::kStudyChunk;
  h.share.parts = parts > 0 ? parts : jobs::ChunksOf(study.groups.size(), chunkSize);
  h.total = study.groups.size();
  h.by = options.by;
  h.within = options.compareWithin;
  h.prefs = options.prefs;
  h.studySeed = study.studySeed;
  h.seedGiven = study.seedGiven;
  h.share.fingerprint = StudyFingerprint(h, study.groups);
  for (uint32_t k = 1; k <= h.share.parts; ++k) {
    const jobs::PartRange range = jobs::RangeOfPart(h.total, k, h.share.parts);
    h.share.part = k;
    h.first = range.first;
    split.chunks.push_back(Encode(h, study.groups.data() + range.first, range.count, false));
  }
  split.ok = true;
  split.studySeed = study.studySeed;
  split.seedGiven = study.seedGiven;
  split.groups = study.groups.size();
  return split;
}

bool RunStudyChunk(const std::string& chunk, unsigned parallel,
                   const std::function<bool()>& keepGoing, std::string* share,
                   std::string* error) {
  Decoded d;
  if (!Decode(chunk, &d) || d.header.share.kind != jobs::ShareKind::kStudyChunk) {
    *error = "not a chunk of a kelvora study (or a damaged one)";
    return false;
  }
  RunGroups(&d.groups, parallel, keepGoing);
  d.header.share.kind = jobs::ShareKind::kStudyShare;
  *share = Encode(d.header, d.groups.data(), d.groups.size(), true);
  return true;
}

StudyResult MergeStudy(const std::vector<StudyPiece>& pieces, unsigned parallel) {
  StudyResult result;
  std::vector<Decoded> decoded(pieces.size());
  std::vector<jobs::PartSeen> seen;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const StudyPiece& piece = pieces[i];
    Decoded& d = decoded[i];
    const bool failed = !piece.failure.empty();
    if (!Decode(piece.bytes, &d) ||
        (!failed && d.header.share.kind != jobs::ShareKind::kStudyShare)) {
      result.error = piece.source + (IsCoverageShare(piece.bytes)
                                         ? " is a part of a coverage check, not of a study"
                                         : " is not a part of a kelvora study (or a damaged one)");
      return result;
    }
    if (failed)
      for (GroupResult& g : d.groups) {
        g.ok = false;
        g.error = piece.failure;
        g.outcome = jobs::JobOutcome();
        g.outcome.error = piece.failure;
      }
    seen.push_back({piece.source, d.header.share});
  }
  if (!jobs::CheckParts(seen, "another table, other options or another seed", &result.error))
    return result;
  std::sort(decoded.begin(), decoded.end(), [](const Decoded& a, const Decoded& b) {
    return a.header.share.part < b.header.share.part;
  });
  const StudyHeader& h = decoded.front().header;
  result.studySeed = h.studySeed;
  result.seedGiven = h.seedGiven;
  result.by = h.by;
  result.compareWithin = h.within;
  result.groups.reserve(h.total);
  for (Decoded& d : decoded)
    std::move(d.groups.begin(), d.groups.end(), std::back_inserter(result.groups));
  FinishStudy(&result, parallel);
  return result;
}

}  // namespace kelvora::study
