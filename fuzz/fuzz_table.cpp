// Target 4: any table text as a study reads it, with the first columns as the study's
// columns. Reading and pooling must end in groups or in one message; small tables are run as
// whole studies, whose tables must read back from their CSV with every row.
//
// Input: one control byte, then the table text.
//   bit 0: block level (the fourth column holds the number of trials)
//   bit 1: the third column groups the rows
//   bit 2: tab-separated
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/harness.h"
#include "study/csv_reader.h"
#include "study/groups.h"
#include "study/output.h"

namespace {

using namespace kelvora::study;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "=== finding: %s\n", what.c_str());
  std::abort();
}

void CheckReadsBack(const Table& table, const std::string& name) {
  std::ostringstream csv;
  WriteCsv(csv, table);
  Table back;
  std::string error;
  if (!ParseDelimited(csv.str(), ',', name, &back, &error))
    Finding(name + " does not read back: " + error);
  if (back.rows() != table.rows() || back.columns.size() != table.columns.size())
    Finding(name + " reads back with another shape");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return -1;
  kelvora::fuzz::QuietHost();
  const uint8_t control = bytes[0];
  StudyInput input;
  input.source = "fuzz.csv";
  const std::string text(reinterpret_cast<const char*>(bytes + 1), size - 1);
  std::string error;
  if (!ParseDelimited(text, (control & 4) ? '\t' : ',', input.source, &input.table, &error)) {
    if (error.empty()) Finding("a refused table without a message");
    return 0;
  }
  const size_t width = (control & 1) ? 4 : 2;
  if (input.table.columns.size() < std::max<size_t>(width, (control & 2) ? 3 : 0)) return 0;
  Options options;
  options.x = input.table.columns[0].name;
  options.correct = input.table.columns[1].name;
  if (control & 1) options.trials = input.table.columns[3].name;
  if (control & 2) options.by = {input.table.columns[2].name};
  if (options.x.empty() || options.correct.empty()) return 0;  // the study needs their names
  options.prefs = "#runs 2\n#random_seed 1";
  options.parallel = 1;

  std::vector<PooledGroup> groups;
  if (!PoolGroups(input, options, &groups, &error)) {
    if (error.rfind(input.source + ": ", 0) != 0) Finding("a message without the table: " + error);
    return 0;
  }
  double trials = 0;
  size_t blocks = 0;
  for (const PooledGroup& g : groups)
    for (const Block& b : g.blocks) {
      if (!(b.correct >= 0 && b.correct <= b.trials)) Finding("a block with impossible counts");
      trials += b.trials;
      ++blocks;
    }
  if (!(control & 1) && trials != static_cast<double>(input.table.rows()))
    Finding("trials lost or gained in pooling");
  if (groups.size() > 3 || blocks > 40) return 0;

  const size_t hostBlocks = kelvora::embedded::liveHostBlocks();
  const size_t arrays = kelvora::embedded::liveArrays();
  const StudyResult result = RunStudy(input, options);
  if (!result.ok) Finding("a pooled table refused by the study: " + result.error);
  if (result.fits.rows() != groups.size()) Finding("a group without its row in fits");
  for (const GroupResult& g : result.groups)
    if (!g.ok && g.error.empty()) Finding("a failed group without a message");
  if (kelvora::embedded::liveHostBlocks() != hostBlocks ||
      kelvora::embedded::liveArrays() != arrays)
    Finding("host memory or arrays left behind by a study");
  CheckReadsBack(result.params, "params");
  CheckReadsBack(result.fits, "fits");
  CheckReadsBack(result.blocks, "blocks");
  return 0;
}
