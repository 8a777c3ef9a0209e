/*
 * Reads part files, tells from the first whether they hold a coverage check or a study, merges
 * them and passes the result to the writer for that kind. Options are checked in two steps:
 * clashes between them before anything is read, and the rules that depend on the kind of work once
 * the first header is known. Wrong use returns 2, a failed read or merge returns 1, and after a
 * merge the writer's own status is returned.
 */
#include "cli/merge_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/coverage_command.h"
#include "cli/out_of_memory.h"
#include "cli/part_files.h"
#include "cli/study_command.h"
#include "coverage/share.h"
#include "jobs/parts.h"
#include "jobs/wire.h"
#include "study/share.h"

namespace kelvora::cli {

namespace {

const char kUsage[] =
    "usage: kelvora merge DIR... [-O DIR [--summary] | --json | --summary]\n"
    "\n"
    "Joins the parts that kelvora study --part K/N or kelvora coverage --part K/N wrote\n"
    "(DIR/part-K-of-N.kelvora; a part file may also be named itself) into exactly what one\n"
    "run writes. Every part must be there once.\n"
    "\n"
    "  -O DIR     a study's tables as CSV files in DIR, or a coverage check's CSV files in\n"
    "             DIR besides its table on standard output\n"
    "  --json     one JSON object on standard output\n"
    "  --summary  a study's readable summary on standard output\n"
    "\n"
    "Exit status: 0 merged (and every group fitted), 1 a part missing, given twice, damaged\n"
    "or of other work, or a group failed, 2 usage.\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "kelvora merge: %s\n", message.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kelvora: error: %s\n", message.c_str());
  return 1;
}

// Decodes no more than the header. One that cannot be read counts as not coverage, so such a file
// goes on to MergeStudy. Call this before the bytes are moved into a piece.
bool IsCoverage(const PartFile& file) {
  jobs::WireReader r(file.bytes);
  jobs::ShareHeader header;
  return jobs::ReadShareHeader(&r, &header) && header.kind == jobs::ShareKind::kCoverageShare;
}

}  // namespace

int MergeCommand(int argc, char** argv) {
  std::vector<std::string> places;
  std::string outDir;
  bool json = false;
  bool summary = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--summary") {
      summary = true;
    } else if (arg == "-O") {
      if (i + 1 >= argc) return Usage("option -O needs a value");
      outDir = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      places.push_back(arg);
    }
  }
  if (places.empty()) return Usage("no part given");
  if (json && !outDir.empty()) return Usage("-O and --json cannot be used together");
  if (json && summary) return Usage("--json and --summary both write to standard output");

  std::vector<PartFile> files;
  std::string error;
  if (!While("reading the parts", [&] { return ReadPartFiles(places, &files, &error); }))
    return Fail(error);

  // front() is valid here: places is not empty, and ReadPartFiles fails on a folder without parts.
  // The first file alone decides which merge the whole list goes to.
  if (IsCoverage(files.front())) {
    if (summary) return Usage("--summary is for the parts of a study");
    std::vector<coverage::CoveragePiece> pieces;
    for (PartFile& f : files) pieces.push_back({f.path, std::move(f.bytes), "", 0, 0});
    coverage::CoverageReport report;
    if (!While("merging the parts",
               [&] { return coverage::MergeCoverage(pieces, &report, &error); }))
      return Fail(error);
    return WriteCoverageReport(report, outDir, json);
  }
  // This can be asked only now that the kind is known: coverage parts are accepted without an
  // output option, the parts of a study are not.
  if (!json && !summary && outDir.empty())
    return Usage("the parts of a study need -O DIR, --json or --summary");
  std::vector<study::StudyPiece> pieces;
  for (PartFile& f : files) pieces.push_back({f.path, std::move(f.bytes), ""});
  files.clear();
  // The merge command has no --by of its own, so options starts empty and goes to MergeStudy by
  // pointer; its by names the failed groups in WriteStudyResult.
  study::Options options;
  const study::StudyResult result =
      While("merging the parts", [&] { return study::MergeStudy(pieces, &options); });
  if (!result.ok) return Fail(result.error);
  return WriteStudyResult(result, options.by, outDir, json, summary);
}

}  // namespace kelvora::cli
