/*
 * Turns a table and its options into fitted groups and writes the outcome. RunStudyCommand parses
 * and checks the command line before it opens a file, then gathers the job options, reads the
 * table and silences the engine's console. There the path splits: with --part, RunPart fits one
 * chunk and writes it as a part file; otherwise RunStudy fits the groups and WriteStudyResult
 * reports failures and writes the tables and summary. A merge ends in WriteStudyResult too, so it
 * shares the same messages and exit status.
 */
#include "cli/study_command.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/descriptor_stream.h"
#include "cli/file_set.h"
#include "cli/out_of_memory.h"
#include "cli/part_files.h"
#include "host/embedded/embedded.h"
#include "jobs/parts.h"
#include "jobs/run_job.h"
#include "study/output.h"
#include "study/share.h"
#include "study/study.h"
#include "study/summary.h"

namespace kelvora::cli {

namespace {

const char kStudyUsage[] =
    "usage: kelvora study TABLE --x COL --correct COL [--trials COL | --wrong COL]\n"
    "                     [--by COL,COL...] [--compare-within COL,COL...]\n"
    "                     [--conditions COL,COL...] [--model SPEC | --model-file FILE]\n"
    "                     [--compare SPEC]... [-e TEXT]... [-p PREFSFILE]\n"
    "                     (-O DIR [--summary] | --json | --summary) [-j N]\n"
    "                     [--part K/N -O DIR]\n"
    "\n"
    "Fits every group of a table of trials or blocks (CSV, or tab-separated for .tsv; - for\n"
    "standard input) and writes tidy tables: params, thresholds, slopes, fits, blocks and\n"
    "comparisons (.csv in DIR, or one JSON object on standard output); with #psi_cuts also\n"
    "psi_thresholds and psi_slopes, with --conditions also models, model_comparisons and\n"
    "coefficients.\n"
    "\n"
    "  --x COL        stimulus levels\n"
    "  --correct COL  1/0 per trial, or with --trials/--wrong the number correct per row\n"
    "  --trials COL   number of trials per row\n"
    "  --wrong COL    number wrong per row\n"
    "  --by COLS      grouping columns, separated by commas; may be repeated\n"
    "  --compare-within COLS\n"
    "                 compare only groups that agree on these grouping columns\n"
    "  --conditions COLS\n"
    "                 columns whose levels are fitted jointly within each group\n"
    "  --model SPEC   the joint model, e.g. 'lambda=shared,beta=shared' (docs/joint.md)\n"
    "  --model-file FILE\n"
    "                 the joint model from a file, one entry per line\n"
    "  --compare SPEC a model tested against --model by likelihood ratio, given as changes\n"
    "                 to it (e.g. 'alpha=shared'); may be repeated\n"
    "  -e TEXT        job options (e.g. -e '#runs 999'); may be repeated\n"
    "  -p FILE        job options from a preference file\n"
    "  -O DIR         write the tables as CSV files into DIR\n"
    "  --json         write the tables as one JSON object on standard output\n"
    "  --summary      print a readable summary of the study on standard output\n"
    "  -j N           groups fitted at once (default: the number of cores)\n"
    "  --part K/N     fit part K of N of the groups (with conditions, of the units) only and\n"
    "                 write it as DIR/part-K-of-N.kelvora for kelvora merge (needs -O DIR\n"
    "                 and the same #random_seed in every part)\n"
    "\n"
    "Exit status: 0 every group fitted, 1 the table was refused or a group failed, 2 usage.\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "kelvora study: %s\n", message.c_str());
  std::fputs(kStudyUsage, stderr);
  return 2;
}

// Appends to out, so a repeated --by adds columns. "a,b" gives "a" at start 0 and "b" at start 2;
// for the last item the count passed to substr runs past the end and is cut there. Empty items are
// kept: "a,,b" gives three names and an empty list gives one, which lets the caller refuse them.
void SplitInto(const std::string& list, std::vector<std::string>* out) {
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    out->push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) return;
    start = comma + 1;
  }
}

// Gives "subject=s1, eye=left" for two columns and an empty string for none. key must hold at
// least as many values as by has names, in the same order.
std::string GroupName(const std::vector<std::string>& by, const std::vector<std::string>& key) {
  std::string name;
  for (size_t k = 0; k < by.size(); ++k) name += (k > 0 ? ", " : "") + by[k] + "=" + key[k];
  return name;
}

// The tables as CSV files in `dir`, replacing those of an earlier study all together.
bool WriteTables(const std::string& dir, const study::StudyResult& result, std::string* error) {
  std::vector<NewFile> files;
  for (const std::string& name : study::TableNames(result))
    files.push_back({name + ".csv", [&result, name](std::ostream& out) {
                       study::WriteTableCsv(out, result, name);
                     }});
  // An earlier study's comparisons, thresholds on psi or joint models would not belong to
  // this one.
  std::vector<std::string> retire;
  if (!result.hasComparisons) retire.push_back("comparisons.csv");
  if (result.psiCuts.empty())
    for (const char* name : {"psi_thresholds.csv", "psi_slopes.csv"}) retire.push_back(name);
  if (!result.joint)
    for (const char* name : {"models.csv", "model_comparisons.csv", "coefficients.csv"})
      retire.push_back(name);
  // New and retired names go in one call, so that the folder does not pass through a state with
  // this study's tables beside stale ones of another.
  return ReplaceFiles(dir, files, retire, error);
}

bool WriteJsonOutput(const study::StudyResult& result, std::string* error) {
  DescriptorStream out(STDOUT_FILENO, "standard output");
  study::WriteJson(out, result);
  // The result comes from Finish and not from WriteJson, so output that could not be written
  // reaches the caller as a failure with its message.
  return out.Finish(error);
}

// Part K of N of the study, written for kelvora merge.
int RunPart(const study::StudyInput& input, const study::Options& options, uint32_t part,
            uint32_t parts, const std::string& outDir) {
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "kelvora: error: %s\n", message.c_str());
    return 1;
  };
  const study::StudySplit split =
      While("splitting the groups", [&] { return study::SplitStudy(input, options, parts); });
  if (!split.ok) return fail(split.error);
  // Each part would draw a seed of its own.
  if (!split.seedGiven)
    return fail("--part needs the study's seed, the same in every part: add -e '#random_seed S'");
  std::string share, error;
  if (!While("fitting the groups", [&] {
        // part counts from 1 and chunks from 0, so part 1 of 4 takes chunks[0]. ParsePart has
        // already refused a K outside 1 to N.
        return study::RunStudyChunk(split.chunks[part - 1], options.parallel, nullptr, &share,
                                    &error);
      }))
    return fail(error);
  // Reached only after the fit succeeded, so a failed fit writes no part file.
  if (!While("writing the part", [&] { return WritePartFile(outDir, part, parts, share, &error); }))
    return fail(error);
  return 0;
}

}  // namespace

int RunStudyCommand(int argc, char** argv) {
  study::Options options;
  std::string table;
  std::string prefsFile;
  std::vector<std::string> extra;
  std::string outDir;
  std::string model, modelFile;
  bool json = false;
  bool summary = false;
  bool haveTable = false;
  // parts stays 0 unless --part was given, and the code below uses parts > 0 as the sign of a part
  // run.
  uint32_t part = 0, parts = 0;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kStudyUsage, stdout);
      return 0;
    }
    if (arg == "--json") {
      json = true;
      continue;
    }
    if (arg == "--summary") {
      summary = true;
      continue;
    }
    // Keep this list in step with the tests below: an option missing here is refused as unknown,
    // and one listed here without a test would have its value swallowed silently.
    const bool takesValue = arg == "--x" || arg == "--correct" || arg == "--trials" ||
                            arg == "--wrong" || arg == "--by" || arg == "--compare-within" ||
                            arg == "-e" || arg == "-p" || arg == "-O" || arg == "-j" ||
                            arg == "--conditions" || arg == "--model" || arg == "--model-file" ||
                            arg == "--compare" || arg == "--part";
    if (takesValue) {
      if (i + 1 >= argc) return Usage("option " + arg + " needs a value");
      // The next argument is taken whatever it looks like, so a value may begin with a dash. Given
      // twice, an option that holds one value keeps the last, while --by, --compare-within,
      // --conditions, --compare and -e collect them all.
      const std::string v = argv[++i];
      if (arg == "--x") options.x = v;
      if (arg == "--correct") options.correct = v;
      if (arg == "--trials") options.trials = v;
      if (arg == "--wrong") options.wrong = v;
      if (arg == "--by") SplitInto(v, &options.by);
      if (arg == "--compare-within") SplitInto(v, &options.compareWithin);
      if (arg == "--conditions") SplitInto(v, &options.conditions);
      if (arg == "--model") model = v;
      if (arg == "--model-file") modelFile = v;
      if (arg == "--compare") options.compare.push_back(v);
      if (arg == "-e") extra.push_back(v);
      if (arg == "-p") prefsFile = v;
      if (arg == "-O") outDir = v;
      if (arg == "--part" && !jobs::ParsePart(v, &part, &parts))
        return Usage("--part needs K/N, part K of N parts (1 <= K <= N <= 100000)");
      if (arg == "-j") {
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        // An empty value has no digits to stop at, so it is tested apart. "4x" leaves end at the x
        // and is refused; a number too large for long comes back as LONG_MAX or LONG_MIN and fails
        // the range test.
        if (v.empty() || *end != '\0' || n < 1 || n > 1024)
          return Usage("-j needs a number of groups from 1 to 1024");
        options.parallel = static_cast<unsigned>(n);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (haveTable) {
      return Usage("more than one table given");
    } else {
      table = arg;
      haveTable = true;
    }
  }
  // These checks wait until the loop is done, so the order of the options on the command line does
  // not matter.
  if (!haveTable) return Usage("no table given");
  if (options.x.empty() || options.correct.empty()) return Usage("--x and --correct are needed");
  if (!options.trials.empty() && !options.wrong.empty())
    return Usage("--trials and --wrong cannot be used together");
  if (json && summary) return Usage("--json and --summary both write to standard output");
  if (json && !outDir.empty()) return Usage("give either -O DIR or --json");
  if (!json && !summary && outDir.empty()) return Usage("give -O DIR, --json or --summary");
  // A part is only a piece of the result, with no tables or summary to show yet. -O with --summary
  // is fine for a whole study but not here.
  if (parts > 0 && (json || summary || outDir.empty()))
    return Usage("--part writes a part file: give -O DIR, without --json or --summary");
  // Catches the empty items that SplitInto keeps, such as the one after the comma in "subject,".
  for (const std::string& name : options.by)
    if (name.empty()) return Usage("--by has an empty column name");
  for (const std::string& name : options.compareWithin)
    if (name.empty()) return Usage("--compare-within has an empty column name");
  for (const std::string& name : options.conditions)
    if (name.empty()) return Usage("--conditions has an empty column name");
  if (!model.empty() && !modelFile.empty()) return Usage("give either --model or --model-file");
  // A joint model describes how the levels of the condition columns share parameters, so without
  // such columns these options would have nothing to act on.
  if (options.conditions.empty() &&
      (!model.empty() || !modelFile.empty() || !options.compare.empty()))
    return Usage("--model, --model-file and --compare need --conditions");

  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "kelvora: error: %s\n", message.c_str());
    return 1;
  };
  std::string error;
  if (!prefsFile.empty() && !jobs::LoadPrefsText(prefsFile, &options.prefs, &error))
    return fail(error);
  // The file's text comes first, then each -e in the order given. The leading newline keeps an
  // option from running into a last line of the file that has no newline of its own.
  for (const std::string& e : extra) options.prefs += "\n" + e;
  options.model = model;
  if (!modelFile.empty()) {
    std::ifstream in(modelFile, std::ios::binary);
    // A file that cannot be opened yields an empty text here, and the stream's failed state on the
    // next line tells it from a file that is really empty, which is accepted as an empty model.
    options.model.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return fail("cannot read the model file \"" + modelFile + "\"");
  }

  study::StudyInput input;
  input.source = study::SourceName(table);
  if (!While("reading the table", [&] { return study::ReadTableFile(table, &input.table, &error); }))
    return fail(error);

  // The engine's reports of many groups would drown the terminal; warnings go to fits.csv.
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  // The sinks are switched off before this branch because RunPart fits groups as well.
  if (parts > 0) return RunPart(input, options, part, parts, outDir);
  const study::StudyResult result =
      While("fitting the groups", [&] { return study::RunStudy(input, options); });
  if (!result.ok) return fail(result.error);
  // A seed that was not given is printed so the study can be repeated. It goes to standard error,
  // which keeps JSON or a summary on standard output unmixed.
  if (!result.seedGiven)
    std::fprintf(stderr, "kelvora: study seed %d (-e '#random_seed %d' repeats this study)\n",
                 static_cast<int>(result.studySeed), static_cast<int>(result.studySeed));
  return WriteStudyResult(result, options.by, outDir, json, summary);
}

// A failed group does not stop the output: failures are listed first, the tables and summary are
// still written, and only then does the status become 1. Output that cannot be written also
// returns 1, and after failed tables no summary is printed.
int WriteStudyResult(const study::StudyResult& result, const std::vector<std::string>& by,
                     const std::string& outDir, bool json, bool summary) {
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "kelvora: error: %s\n", message.c_str());
    return 1;
  };
  // With conditions a unit fails as a whole: its message once, under the unit's name.
  std::string last;
  for (const study::GroupResult& g : result.groups) {
    if (g.ok) continue;
    // Without grouping columns there is no name, so the ": " goes too and the line starts with
    // "error: ".
    const std::string line =
        GroupName(by, g.key) + (by.empty() ? "" : ": ") + "error: " + g.error;
    // Compares with the line before only, so a unit's repeated message is dropped when its groups
    // stand next to each other in the result.
    if (line != last) std::fprintf(stderr, "kelvora: %s\n", line.c_str());
    last = line;
  }
  std::string error;
  if (json || !outDir.empty()) {
    const bool written = While("writing the tables", [&] {
      // json wins over outDir here; the callers have already refused the two together.
      return json ? WriteJsonOutput(result, &error) : WriteTables(outDir, result, &error);
    });
    if (!written) return fail(error);
  }
  if (summary) {
    DescriptorStream out(STDOUT_FILENO, "standard output");
    out << study::StudySummary(result);
    if (!out.Finish(&error)) return fail(error);
  }
  return result.AnyGroupFailed() ? 1 : 0;
}

}  // namespace kelvora::cli
