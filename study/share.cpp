/*
 * Turns a study into independent byte chunks, runs one chunk, and joins the results into one
 * StudyResult. SplitStudy pools the table into groups, deals their units out in contiguous ranges
 * and writes each chunk with a header, the options, the seed and its rows. RunStudyChunk reads
 * such bytes, runs the rows and writes a share under the same header with another kind. MergeStudy
 * checks that the headers belong together, sorts by part number and appends groups and tables. The
 * write and read functions form pairs that must handle the same fields in the same order; readers
 * note bad input with Fail() and read on, leaving the verdict to the caller's final check.
 */
#include "study/share.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "jobs/parts.h"
#include "jobs/wire.h"
#include "study/groups.h"
#include "study/study_steps.h"

namespace kelvora::study {

namespace {

using jobs::WireReader;
using jobs::WireWriter;

// --- Records as bytes ----------------------------------------------------------------------

// Every option that changes what a study gives (not the threads, nor keepGoing).
void WriteOptions(WireWriter* w, const Options& o) {
  // These bytes also feed the fingerprint in SplitStudy. An option that changes results but is not
  // written here would be lost on the way to the worker, and two studies differing only in it
  // would look alike.
  for (const std::string* text : {&o.x, &o.correct, &o.trials, &o.wrong, &o.prefs, &o.model})
    w->Text(*text);
  w->Texts(o.by);
  w->Texts(o.compareWithin);
  w->U64(o.levels.size());
  for (const std::vector<std::string>& l : o.levels) w->Texts(l);
  w->Texts(o.conditions);
  w->Texts(o.compare);
}

// What WriteOptions leaves out keeps its default here: ReadChunk fills in the seed, and
// RunStudyChunk the threads and keepGoing.
Options ReadOptions(WireReader* r) {
  Options o;
  for (std::string* text : {&o.x, &o.correct, &o.trials, &o.wrong, &o.prefs, &o.model})
    *text = r->Text();
  o.by = r->Texts();
  o.compareWithin = r->Texts();
  o.levels.resize(r->Count(8));
  for (std::vector<std::string>& l : o.levels) l = r->Texts();
  o.conditions = r->Texts();
  o.compare = r->Texts();
  return o;
}

void WriteTable(WireWriter* w, const Table& t) {
  w->U64(t.columns.size());
  for (const Column& c : t.columns) {
    w->Text(c.name);
    w->U8(static_cast<uint8_t>(c.kind));
    w->Bool(c.whole);
    w->Numbers(c.numbers);
    w->Texts(c.texts);
    w->U64(c.booleans.size());
    for (bool b : c.booleans) w->Bool(b);
  }
}

Table ReadTable(WireReader* r) {
  Table t;
  // 34 is the size of a column with nothing in it, if each length takes 8 bytes: 8 for the name, 1
  // for the kind, 1 for whole and 8 for each of the three lists. It has to follow the fields when
  // one is added.
  t.columns.resize(r->Count(34));
  for (Column& c : t.columns) {
    c.name = r->Text();
    const uint8_t kind = r->U8();
    // kBoolean serves as the highest kind, so one with a higher value would be refused until this
    // bound moves.
    if (kind > static_cast<uint8_t>(Kind::kBoolean)) r->Fail();
    c.kind = static_cast<Kind>(kind);
    c.whole = r->Bool();
    c.numbers = r->Numbers();
    c.texts = r->Texts();
    c.booleans.resize(r->Count(1));
    for (size_t i = 0; i < c.booleans.size(); ++i) c.booleans[i] = r->Bool();
    // Only the values of its kind, as many as the table has rows.
    const size_t values = c.numbers.size() + c.texts.size() + c.booleans.size();
    // Every column is measured against the first, which is compared with itself on the first pass;
    // front() exists because the loop body needs a column to run.
    if (c.size() != values || c.size() != t.columns.front().size()) r->Fail();
  }
  return t;
}

// The job travels as its prefs, data and rows only. Its progress callback cannot be written as
// bytes, and RunStudy has cleared it by the time it returns.
void WriteGroup(WireWriter* w, const GroupResult& g) {
  w->Texts(g.key);
  w->U64(g.blocks.size());
  for (const Block& b : g.blocks) {
    w->F64(b.x);
    w->F64(b.correct);
    w->F64(b.trials);
  }
  w->I32(g.seed);
  w->Text(g.job.prefs);
  w->Numbers(g.job.data);
  w->U64(g.job.rows);
  w->Bool(g.ok);
  w->Text(g.error);
  w->Outcome(g.outcome);
}

GroupResult ReadGroup(WireReader* r) {
  GroupResult g;
  g.key = r->Texts();
  g.blocks.resize(r->Count(24));
  for (Block& b : g.blocks) {
    b.x = r->F64();
    b.correct = r->F64();
    b.trials = r->F64();
  }
  g.seed = r->I32();
  g.job.prefs = r->Text();
  g.job.data = r->Numbers();
  g.job.rows = r->U64();
  // The data holds three numbers per row: 4 rows need exactly 12.
  if (g.job.data.size() != 3 * g.job.rows) r->Fail();
  g.ok = r->Bool();
  g.error = r->Text();
  g.outcome = r->Outcome();
  return g;
}

void WriteResult(WireWriter* w, const StudyResult& s) {
  w->Bool(s.ok);
  w->Text(s.error);
  w->I32(s.studySeed);
  w->Bool(s.seedGiven);
  w->U64(s.groups.size());
  for (const GroupResult& g : s.groups) WriteGroup(w, g);
  // The tables are reached through the member pointers of WholeTables(), so a table added to that
  // list is carried without a change here. The list's order is part of the format.
  w->U64(WholeTables().size());
  for (const WholeTable& t : WholeTables()) {
    w->Text(t.name);
    WriteTable(w, s.*t.table);
  }
  w->Bool(s.hasComparisons);
  w->Texts(s.by);
  w->Texts(s.compareWithin);
  w->Numbers(s.cuts);
  w->Numbers(s.conf);
  w->Bool(s.joint);
  w->Numbers(s.psiCuts);
}

StudyResult ReadResult(WireReader* r) {
  StudyResult s;
  s.ok = r->Bool();
  s.error = r->Text();
  s.studySeed = r->I32();
  s.seedGiven = r->Bool();
  s.groups.resize(r->Count(64));
  for (GroupResult& g : s.groups) g = ReadGroup(r);
  // The tables by name: a share of another version with other tables is refused.
  if (r->U64() != WholeTables().size()) r->Fail();
  // The loop follows this program's own list, not the count just read, so a wrong count cannot
  // lead it past the end.
  for (const WholeTable& t : WholeTables()) {
    if (r->Text() != t.name) r->Fail();
    s.*t.table = ReadTable(r);
  }
  s.hasComparisons = r->Bool();
  s.by = r->Texts();
  s.compareWithin = r->Texts();
  s.cuts = r->Numbers();
  s.conf = r->Numbers();
  s.joint = r->Bool();
  s.psiCuts = r->Numbers();
  return s;
}

// What every chunk and share of one study begins with: its header and its units.
struct PartHeader {
  jobs::ShareHeader share;
  uint64_t units = 0;  // of the whole study
  uint64_t first = 0;  // of this part's units
  uint64_t count = 0;
};

void WritePartHeader(WireWriter* w, const PartHeader& h) {
  jobs::WriteShareHeader(w, h.share);
  w->U64(h.units);
  w->U64(h.first);
  w->U64(h.count);
}

bool ReadPartHeader(WireReader* r, PartHeader* h) {
  if (!jobs::ReadShareHeader(r, &h->share)) return false;
  h->units = r->U64();
  h->first = r->U64();
  h->count = r->U64();
  // The range follows from units, part and parts; a stored range that disagrees means the header
  // is not one SplitStudy wrote. The result is ok() rather than AtEnd() because the body still
  // follows.
  const jobs::PartRange range = jobs::RangeOfPart(h->units, h->share.part, h->share.parts);
  if (range.first != h->first || range.count != h->count) r->Fail();
  return r->ok();
}

// A chunk: the study's options and seed and the rows of its units' groups, with the numbers
// they have in the whole table.
struct Chunk {
  PartHeader header;
  Options options;
  StudyInput input;
};

void WriteChunkBody(WireWriter* w, const Chunk& c) {
  WriteOptions(w, c.options);
  // drawnSeed must be set before this. SplitStudy sets it even when the prefs name a seed, in
  // which case CheckStudyOptions goes by the prefs.
  w->I32(*c.options.drawnSeed);
  w->Text(c.input.source);
  WriteTable(w, c.input.table);
  w->U64(c.input.rowNumbers.size());
  for (size_t n : c.input.rowNumbers) w->U64(n);
}

bool ReadChunk(const std::string& bytes, Chunk* c) {
  WireReader r(bytes);
  if (!ReadPartHeader(&r, &c->header) || c->header.share.kind != jobs::ShareKind::kStudyChunk)
    return false;
  c->options = ReadOptions(&r);
  c->options.drawnSeed = r.I32();
  c->input.source = r.Text();
  c->input.table = ReadTable(&r);
  c->input.rowNumbers.resize(r.Count(8));
  for (size_t& n : c->input.rowNumbers) n = r.U64();
  // StudyInput::RowName falls back to the position in the table for a row without a number, so a
  // short list would make messages name the chunk's rows instead of the whole table's.
  if (c->input.rowNumbers.size() != c->input.table.rows()) r.Fail();
  return r.AtEnd();
}

// --- The split ------------------------------------------------------------------------------

// Where any grouping column has levels, groups are ordered by them, and a column without
// levels by its values' first appearance among all groups: a part, which sees some groups
// only, is given every column's complete order so that its groups keep the order they have
// in the whole study.
std::vector<std::vector<std::string>> CompleteLevels(const std::vector<std::vector<std::string>>& levels,
                                                     const std::vector<PooledGroup>& groups) {
  bool any = false;
  for (const auto& l : levels) any = any || !l.empty();
  // With no levels, groups stay in order of appearance, which a part keeps by itself because its
  // rows are in table order.
  if (!any) return levels;
  std::vector<std::vector<std::string>> complete = levels;
  // With levels {b} and {} and the keys (a, y), (b, x) in that order, the columns become {b, a}
  // and {y, x}. Each key needs an entry for every column of levels, as CheckStudyOptions ensures
  // by matching levels to the `by` columns.
  for (size_t k = 0; k < complete.size(); ++k)
    for (const PooledGroup& g : groups)
      if (std::find(complete[k].begin(), complete[k].end(), g.key[k]) == complete[k].end())
        complete[k].push_back(g.key[k]);
  return complete;
}

// The study of a chunk's rows; a chunk without units (more parts than units) gives none.
StudyResult RunChunk(const Chunk& chunk) {
  if (chunk.header.count > 0) return RunStudy(chunk.input, chunk.options);
  StudyResult none;
  // The check also fills in the seed and seedGiven, which the merge reads from part 1. The tables
  // stay without columns, which AppendTable takes as nothing to add.
  if (!CheckStudyOptions(chunk.options, &none)) return none;
  none.ok = true;
  none.by = KeyColumns(chunk.options);
  none.compareWithin = chunk.options.compareWithin;
  none.joint = !chunk.options.conditions.empty();
  return none;
}

// Reads the header only, to let MergeStudy choose the clearer of two messages for a piece it
// refuses.
bool IsCoverageShare(const std::string& bytes) {
  WireReader r(bytes);
  jobs::ShareHeader header;
  return jobs::ReadShareHeader(&r, &header) && header.kind == jobs::ShareKind::kCoverageShare;
}

// The study of a piece: a share as it was run, or a chunk that could not be run, whose
// groups fail with the piece's reason.
bool ReadPiece(const StudyPiece& piece, PartHeader* header, StudyResult* result,
               Options* options) {
  if (!piece.failure.empty()) {
    Chunk chunk;
    if (!ReadChunk(piece.bytes, &chunk)) return false;
    *header = chunk.header;
    // With notRun set, RunGroup records the reason instead of running the job, so failed groups
    // get their rows through the same code as the others.
    chunk.options.notRun = piece.failure;
    chunk.options.parallel = 1;
    *options = chunk.options;
    *result = RunChunk(chunk);
    // True means the bytes could be read. The study itself may still be refused, which MergeStudy
    // sees from result->ok.
    return true;
  }
  WireReader r(piece.bytes);
  if (!ReadPartHeader(&r, header) || header->share.kind != jobs::ShareKind::kStudyShare)
    return false;
  *options = ReadOptions(&r);
  *result = ReadResult(&r);
  return r.AtEnd();
}

// Appends the rows of `part` to `into`; false when their columns differ.
bool AppendTable(Table* into, Table* part) {
  if (part->columns.empty()) return true;
  // The first part that has columns gives the table its layout, and later parts must match it.
  if (into->columns.empty()) {
    *into = std::move(*part);
    return true;
  }
  if (into->columns.size() != part->columns.size()) return false;
  for (size_t j = 0; j < into->columns.size(); ++j) {
    Column& to = into->columns[j];
    Column& from = part->columns[j];
    // A mismatch in a later column leaves the earlier ones already lengthened, so after false the
    // caller must discard `into`, as MergeStudy does.
    if (to.name != from.name || to.kind != from.kind || to.whole != from.whole) return false;
    to.numbers.insert(to.numbers.end(), from.numbers.begin(), from.numbers.end());
    std::move(from.texts.begin(), from.texts.end(), std::back_inserter(to.texts));
    to.booleans.insert(to.booleans.end(), from.booleans.begin(), from.booleans.end());
  }
  return true;
}

}  // namespace

StudySplit SplitStudy(const StudyInput& input, const Options& options, uint32_t parts,
                      size_t chunkSize) {
  StudySplit split;
  StudyResult probe;
  // Besides checking, this settles the one seed that all parts share.
  if (!CheckStudyOptions(options, &probe)) {
    split.error = probe.error;
    return split;
  }
  // The groups as the study makes them, and their units: with conditions, the groups that
  // share the `by` columns, in order of first appearance; without, each group is a unit.
  const bool joint = !options.conditions.empty();
  Options pooling = options;
  // Pooling by the conditions too makes one group for each condition of a unit; without conditions
  // the key columns are just `by`.
  pooling.by = KeyColumns(options);
  std::vector<PooledGroup> pooled;
  if (!PoolGroups(input, pooling, &pooled, &split.error)) return split;
  Options chunkOptions = options;
  if (!joint) {
    // This must come before the sort below: CompleteLevels needs the groups in order of first
    // appearance, which OrderByLevels changes.
    chunkOptions.levels = CompleteLevels(options.levels, pooled);
    OrderByLevels(options.levels, &pooled);
  }
  const size_t unitColumns = options.by.size();
  std::map<std::vector<std::string>, size_t> unitOf;
  // emplace ignores a key it already holds, so units are numbered 0, 1, 2 by first appearance.
  // With one `by` column, the keys (s1, c1), (s1, c2), (s2, c1) give s1 = 0 and s2 = 1: two units
  // from three groups.
  for (const PooledGroup& g : pooled)
    unitOf.emplace(std::vector<std::string>(g.key.begin(), g.key.begin() + unitColumns),
                   unitOf.size());
  const size_t units = unitOf.size();
  const uint32_t n = parts > 0 ? parts : jobs::ChunksOf(units, chunkSize);

  // Each row goes to the part of its unit, in the order of the table.
  std::vector<const Column*> by;
  for (const std::string& name : options.by) by.push_back(input.table.Find(name));
  std::vector<uint32_t> partOfUnit(units);
  for (uint32_t k = 1; k <= n; ++k) {
    const jobs::PartRange range = jobs::RangeOfPart(units, k, n);
    // Parts count from 1 but index rowsOfPart from 0, hence k - 1. A part beyond the number of
    // units has count 0 and fills nothing.
    std::fill_n(partOfUnit.begin() + static_cast<std::ptrdiff_t>(range.first), range.count, k - 1);
  }
  std::vector<std::vector<size_t>> rowsOfPart(n);
  std::vector<std::string> key(unitColumns);
  for (size_t row = 0; row < input.table.rows(); ++row) {
    for (size_t k = 0; k < unitColumns; ++k) key[k] = by[k]->Text(row);
    // The text of a row's cells must equal the key PoolGroups made from them. at() throws on an
    // unknown key, where [] would quietly put the row into unit 0.
    rowsOfPart[partOfUnit[unitOf.at(key)]].push_back(row);
  }

  // Without a fixed seed here, and with none in the prefs, each chunk would draw a fresh one when
  // it runs.
  chunkOptions.drawnSeed = probe.studySeed;
  chunkOptions.notRun.clear();
  // The fingerprint covers the whole table, not the part's rows, so it is the same in every chunk
  // and ties their shares together.
  WireWriter identity;
  WriteOptions(&identity, chunkOptions);
  identity.I32(probe.studySeed);
  identity.Bool(probe.seedGiven);
  identity.Text(input.source);
  WriteTable(&identity, input.table);
  const uint64_t fingerprint = jobs::Fingerprint(identity.bytes());
  // Releases the serialized copy of the whole table before the chunks are built.
  identity = WireWriter();

  for (uint32_t k = 1; k <= n; ++k) {
    Chunk chunk;
    const jobs::PartRange range = jobs::RangeOfPart(units, k, n);
    chunk.header = {{jobs::ShareKind::kStudyChunk, fingerprint, k, n}, units, range.first,
                    range.count};
    chunk.options = chunkOptions;
    chunk.input.source = input.source;
    // Columns are copied even for a part without rows, and only the list of the column's kind is
    // filled, as ReadTable demands.
    for (const Column& c : input.table.columns) {
      Column& to = chunk.input.table.columns.emplace_back();
      to.name = c.name;
      to.kind = c.kind;
      to.whole = c.whole;
      for (size_t row : rowsOfPart[k - 1]) {
        if (c.kind == Kind::kNumber) to.numbers.push_back(c.numbers[row]);
        if (c.kind == Kind::kText) to.texts.push_back(c.texts[row]);
        if (c.kind == Kind::kBoolean) to.booleans.push_back(c.booleans[row]);
      }
    }
    // Follows the same rule as StudyInput::RowName. If a part takes rows 0 and 4 of an unnumbered
    // table, it stores 1 and 5, and a message about its second row says "row 5".
    for (size_t row : rowsOfPart[k - 1])
      chunk.input.rowNumbers.push_back(row < input.rowNumbers.size() ? input.rowNumbers[row]
                                                                     : row + 1);
    WireWriter w;
    WritePartHeader(&w, chunk.header);
    WriteChunkBody(&w, chunk);
    split.chunks.push_back(w.Take());
  }
  split.ok = true;
  split.studySeed = probe.studySeed;
  split.seedGiven = probe.seedGiven;
  // Counts groups, not units: two units with three conditions each give 6.
  split.groups = pooled.size();
  return split;
}

bool RunStudyChunk(const std::string& bytes, unsigned parallel,
                   const std::function<bool()>& keepGoing, std::string* share,
                   std::string* error) {
  Chunk chunk;
  if (!ReadChunk(bytes, &chunk)) {
    *error = "not a chunk of a kelvora study (or a damaged one)";
    return false;
  }
  chunk.options.parallel = parallel;
  chunk.options.keepGoing = keepGoing;
  const StudyResult result = RunChunk(chunk);
  // A study refused here (a joint model that the table does not allow) is refused whole.
  if (!result.ok) {
    *error = result.error;
    return false;
  }
  chunk.options.keepGoing = nullptr;
  WireWriter w;
  // Fingerprint, part and range stay those of the chunk; MergeStudy needs them to match the shares
  // and put them in order.
  PartHeader header = chunk.header;
  header.share.kind = jobs::ShareKind::kStudyShare;
  WritePartHeader(&w, header);
  WriteOptions(&w, chunk.options);
  WriteResult(&w, result);
  *share = w.Take();
  return true;
}

StudyResult MergeStudy(const std::vector<StudyPiece>& pieces, Options* options) {
  StudyResult merged;
  struct Part {
    // Points into `pieces`, so it still names the right piece after the parts are sorted.
    const std::string* source;
    PartHeader header;
    StudyResult result;
  };
  std::vector<Part> read(pieces.size());
  std::vector<jobs::PartSeen> seen;
  Options first;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Options o;
    read[i].source = &pieces[i].source;
    if (!ReadPiece(pieces[i], &read[i].header, &read[i].result, &o) ||
        (!read[i].result.ok && pieces[i].failure.empty())) {
      merged.error = pieces[i].source + (IsCoverageShare(pieces[i].bytes)
                                             ? " is a part of a coverage check, not of a study"
                                             : " is not a part of a kelvora study (or a "
                                               "damaged one)");
      return merged;
    }
    // Only a chunk given with a failure gets here, since a share that is not ok was refused above:
    // RunStudyChunk writes none for a refused study. The study's own error is the useful one.
    if (!read[i].result.ok) {
      merged.error = read[i].result.error;
      return merged;
    }
    if (i == 0) first = o;
    seen.push_back({pieces[i].source, read[i].header.share});
  }
  if (!jobs::CheckParts(seen, "another table, other options or another seed", &merged.error))
    return merged;
  // Parts hold contiguous ranges of units, so joining them by part number restores the order of
  // the groups in the whole study, however the pieces arrived.
  std::sort(read.begin(), read.end(), [](const Part& a, const Part& b) {
    return a.header.share.part < b.header.share.part;
  });
  for (size_t i = 0; i < read.size(); ++i) {
    StudyResult& part = read[i].result;
    if (i == 0) {
      merged.studySeed = part.studySeed;
      merged.seedGiven = part.seedGiven;
      merged.by = part.by;
      merged.compareWithin = part.compareWithin;
      merged.joint = part.joint;
    }
    // Part 1 may have no units, or no group whose job could be described, and then knows no cuts.
    // They come from the first part that has them.
    if (merged.psiCuts.empty()) merged.psiCuts = part.psiCuts;
    // cuts and conf are taken together from one part, so they stay a matching pair.
    if (part.hasComparisons && !merged.hasComparisons) {
      merged.hasComparisons = true;
      merged.cuts = part.cuts;
      merged.conf = part.conf;
    }
    std::move(part.groups.begin(), part.groups.end(), std::back_inserter(merged.groups));
    for (const WholeTable& t : WholeTables())
      if (!AppendTable(&(merged.*t.table), &(part.*t.table))) {
        // A fresh result, so that the groups and rows joined so far are not returned along with
        // the error.
        StudyResult refused;
        refused.error = *read[i].source + " is not a part of a kelvora study (or a damaged one)";
        return refused;
      }
  }
  if (options != nullptr) {
    *options = first;
    // A piece read as a chunk has drawnSeed set and a share does not; the reset makes this
    // independent of which came first. The seed used is in merged.studySeed.
    options->drawnSeed.reset();
  }
  merged.ok = true;
  return merged;
}

}  // namespace kelvora::study
