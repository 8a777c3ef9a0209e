// The R side of kelvora: converts R arguments into jobs and studies for the engine's runners,
// and their outcomes back into R values. Nothing here computes anything. The R code builds
// the preference text and turns every outcome into R errors, warnings and messages once all
// C++ frames of the call have returned.
#include <Rcpp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/embedded/embedded.h"
#include "jobs/curve.h"
#include "jobs/prefs_keys.h"
#include "jobs/results.h"
#include "jobs/run_job.h"
#include "jobs/summary.h"
#include "study/comparisons.h"
#include "study/groups.h"
#include "study/job_description.h"
#include "study/share.h"
#include "study/study.h"
#include "study/summary.h"
#include "study/table.h"

using kelvora::study::Column;
using kelvora::study::Kind;
using kelvora::study::Table;

namespace {

std::string OneString(SEXP value, const char* what) {
  if (TYPEOF(value) != STRSXP || Rf_length(value) != 1 || STRING_ELT(value, 0) == NA_STRING)
    throw std::invalid_argument(std::string(what) + " must be one string");
  return CHAR(STRING_ELT(value, 0));
}

kelvora::jobs::JobInput JobOf(SEXP prefs, SEXP data) {
  kelvora::jobs::JobInput input;
  input.prefs = OneString(prefs, "prefs");
  if (!Rf_isNull(data)) {
    Rcpp::NumericMatrix m(data);
    if (m.ncol() != 3) throw std::invalid_argument("data must have three columns");
    input.rows = static_cast<size_t>(m.nrow());
    input.data.assign(m.begin(), m.end());  // R matrices are column-major, as the engine's
  }
  return input;
}

// Ctrl-C: R_CheckUserInterrupt jumps when the user has interrupted; run inside
// R_ToplevelExec the jump ends there, and we learn of it from the result. The engine calls
// this between simulations, on this (R's) thread, and ends the job when it returns false; the
// interrupt is then raised in R once every C++ frame has returned.
void CheckInterrupt(void*) { R_CheckUserInterrupt(); }

// R's own thread: the only one that may ask R anything (set when the package is loaded).
std::thread::id gRThread;

// True until the user interrupts; asked on R's thread only.
bool KeepGoing(bool* interrupted) {
  if (!*interrupted && std::this_thread::get_id() == gRThread &&
      R_ToplevelExec(CheckInterrupt, nullptr) == FALSE)
    *interrupted = true;
  return !*interrupted;
}

Rcpp::NumericMatrix ToMatrix(const kelvora::jobs::NamedArray& a) {
  Rcpp::NumericMatrix m(static_cast<int>(a.rows), static_cast<int>(a.cols));
  std::copy(a.data.begin(), a.data.end(), m.begin());
  return m;
}

// Texts as an R character vector marked as UTF-8, which every text of the runner is.
Rcpp::CharacterVector Utf8Texts(const std::vector<std::string>& texts) {
  Rcpp::CharacterVector out(texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    SET_STRING_ELT(out, static_cast<R_xlen_t>(i), Rf_mkCharCE(texts[i].c_str(), CE_UTF8));
  return out;
}

// An R string as UTF-8 ("" for NA): one marked as Latin-1 is converted; any other is taken
// as its bytes, which the runner refuses by row and column when they are not UTF-8, the same
// in every locale (R's own translation of unmarked bytes depends on the locale).
std::string Utf8Text(SEXP string) {
  if (string == NA_STRING) return std::string();
  if (Rf_getCharCE(string) == CE_LATIN1) return Rf_translateCharUTF8(string);
  return std::string(CHAR(string), static_cast<size_t>(LENGTH(string)));
}

Rcpp::List ToDataFrame(const Table& table) {
  Rcpp::List columns(table.columns.size());
  std::vector<std::string> names(table.columns.size());
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    names[i] = c.name;
    switch (c.kind) {
      case Kind::kNumber:
        if (c.whole) {  // counts and seeds
          Rcpp::IntegerVector values(c.numbers.size());
          for (size_t j = 0; j < c.numbers.size(); ++j) values[j] = static_cast<int>(c.numbers[j]);
          columns[i] = values;
        } else {
          columns[i] = Rcpp::wrap(c.numbers);
        }
        break;
      case Kind::kText: columns[i] = Utf8Texts(c.texts); break;
      case Kind::kBoolean: columns[i] = Rcpp::wrap(std::vector<bool>(c.booleans)); break;
    }
  }
  columns.attr("names") = Utf8Texts(names);
  columns.attr("class") = "data.frame";
  columns.attr("row.names") =
      Rcpp::IntegerVector::create(NA_INTEGER, -static_cast<int>(table.rows()));
  return columns;
}

// A data frame's columns as a study's table: numbers, texts (characters and factors, in
// UTF-8 whatever their encoding) and booleans; a missing value becomes NaN or an empty text,
// which the study refuses by row and column where it needs a value.
Table FromDataFrame(const Rcpp::List& frame) {
  Table table;
  const Rcpp::CharacterVector names = frame.names();
  for (R_xlen_t i = 0; i < frame.size(); ++i) {
    SEXP v = frame[i];
    const std::string name = Utf8Text(names[i]);
    if (Rf_isFactor(v)) {
      const Rcpp::IntegerVector codes(v);
      const Rcpp::CharacterVector levels = Rf_getAttrib(v, R_LevelsSymbol);
      std::vector<std::string> texts;
      for (int code : codes)
        texts.push_back(code == NA_INTEGER ? "" : Utf8Text(STRING_ELT(levels, code - 1)));
      table.columns.push_back(Column::Texts(name, texts));
    } else if (TYPEOF(v) == REALSXP || TYPEOF(v) == INTSXP) {
      const Rcpp::NumericVector numbers(v);  // NA_integer_ becomes NA_real_, a NaN
      table.columns.push_back(
          Column::Numbers(name, std::vector<double>(numbers.begin(), numbers.end())));
    } else if (TYPEOF(v) == LGLSXP && std::find(LOGICAL(v), LOGICAL(v) + Rf_xlength(v),
                                                NA_LOGICAL) == LOGICAL(v) + Rf_xlength(v)) {
      const Rcpp::LogicalVector flags(v);
      std::vector<bool> booleans;
      for (int flag : flags) booleans.push_back(flag != 0);
      table.columns.push_back(Column::Booleans(name, booleans));
    } else if (TYPEOF(v) == STRSXP || TYPEOF(v) == LGLSXP) {
      const Rcpp::CharacterVector strings(Rf_coerceVector(v, STRSXP));
      std::vector<std::string> texts;
      for (R_xlen_t j = 0; j < strings.size(); ++j) texts.push_back(Utf8Text(strings[j]));
      table.columns.push_back(Column::Texts(name, texts));
    } else {
      throw std::invalid_argument("data column " + name +
                                  " must hold numbers, texts, factors or TRUE/FALSE");
    }
  }
  return table;
}

// The levels of each grouping column that is a factor (empty for the others), which order
// the groups; none at all when no grouping column is a factor.
std::vector<std::vector<std::string>> FactorLevels(const Rcpp::List& frame,
                                                   const std::vector<std::string>& by) {
  std::vector<std::vector<std::string>> levels(by.size());
  bool any = false;
  const Rcpp::CharacterVector names = frame.names();
  for (size_t k = 0; k < by.size(); ++k)
    for (R_xlen_t i = 0; i < frame.size(); ++i) {
      SEXP v = frame[i];
      if (Utf8Text(names[i]) != by[k] || !Rf_isFactor(v)) continue;
      const Rcpp::CharacterVector values = Rf_getAttrib(v, R_LevelsSymbol);
      for (R_xlen_t j = 0; j < values.size(); ++j) levels[k].push_back(Utf8Text(values[j]));
      any = true;
      break;
    }
  return any ? levels : std::vector<std::vector<std::string>>{};
}

Rcpp::RObject JobTables(const kelvora::jobs::JobInput& job,
                     const kelvora::jobs::JobOutcome& outcome) {
  kelvora::study::JobTables tables;
  std::string error;
  if (!kelvora::study::TidyJob(job, outcome, &tables, &error)) return Rcpp::RObject();
  Rcpp::List out = Rcpp::List::create(Rcpp::Named("params") = ToDataFrame(tables.params),
                                      Rcpp::Named("thresholds") = ToDataFrame(tables.thresholds),
                                      Rcpp::Named("slopes") = ToDataFrame(tables.slopes));
  // The tables on psi only for a job with levels of psi.
  if (tables.psiThresholds.rows() > 0) {
    out["psi_thresholds"] = ToDataFrame(tables.psiThresholds);
    out["psi_slopes"] = ToDataFrame(tables.psiSlopes);
  }
  return out;
}

Rcpp::RObject Description(const kelvora::jobs::JobInput& job) {
  kelvora::study::JobDescription d;
  std::string error;
  if (!kelvora::study::DescribeJob(job, &d, &error)) return Rcpp::RObject();
  return Rcpp::List::create(
      Rcpp::Named("shape") = d.shapeName, Rcpp::Named("cuts") = Rcpp::wrap(d.cuts),
      Rcpp::Named("psi_cuts") = Rcpp::wrap(d.psiCuts), Rcpp::Named("conf") = Rcpp::wrap(d.conf),
      Rcpp::Named("fixed") = Rcpp::LogicalVector::create(d.fixed[0], d.fixed[1], d.fixed[2],
                                                         d.fixed[3]),
      Rcpp::Named("runs") = static_cast<double>(d.runs),
      Rcpp::Named("n_intervals") = static_cast<int>(d.nIntervals));
}

}  // namespace

// One job: preference text and an R x 3 double matrix (or NULL). The engine's failures come
// back in the list (ok = FALSE, error), never as a jump out of C++ code. The job runs with
// the write keys of the readable summary added; the results only the summary asked for are
// dropped again, so the results are those of the job as given.
extern "C" SEXP kelvora_run_job(SEXP prefs, SEXP data) {
  BEGIN_RCPP
  const kelvora::jobs::JobInput job = JobOf(prefs, data);
  kelvora::jobs::JobInput run = job;
  const kelvora::jobs::SummaryRequest request = kelvora::jobs::AddSummaryKeys(&run);
  bool interrupted = false;
  run.progress = [&interrupted](uint32_t, uint32_t) { return KeepGoing(&interrupted); };
  kelvora::jobs::JobOutcome outcome = kelvora::jobs::RunJob(run);
  if (interrupted) throw Rcpp::internal::InterruptedException();
  const std::string summary = outcome.ok ? kelvora::jobs::SummaryText(outcome, request) : "";
  kelvora::jobs::DropSummaryResults(&outcome, request);
  Rcpp::List results(outcome.results.size());
  Rcpp::CharacterVector names(outcome.results.size());
  for (size_t i = 0; i < outcome.results.size(); ++i) {
    results[i] = ToMatrix(outcome.results[i]);
    names[i] = outcome.results[i].name;
  }
  results.attr("names") = names;
  return Rcpp::List::create(
      Rcpp::Named("ok") = outcome.ok, Rcpp::Named("error") = outcome.error,
      Rcpp::Named("results") = results, Rcpp::Named("console") = outcome.console,
      Rcpp::Named("warnings") = Rcpp::wrap(outcome.warnings),
      Rcpp::Named("summary") = summary,
      Rcpp::Named("tables") = outcome.ok ? JobTables(job, outcome) : Rcpp::RObject(),
      Rcpp::Named("description") = outcome.ok ? Description(job) : Rcpp::RObject());
  END_RCPP
}

// psi at the levels x with the shape of the job's preference text and the parameters given
// (NaN where they allow none).
extern "C" SEXP kelvora_curve(SEXP prefs, SEXP params, SEXP x) {
  BEGIN_RCPP
  const Rcpp::NumericVector p(params);
  const Rcpp::NumericVector levels(x);
  if (p.size() != 4) throw std::invalid_argument("params must hold alpha, beta, gamma, lambda");
  const double values[4] = {p[0], p[1], p[2], p[3]};
  kelvora::jobs::Curve curve;
  std::string error;
  if (!kelvora::jobs::EvaluateCurve(OneString(prefs, "prefs"), values,
                                    std::vector<double>(levels.begin(), levels.end()), &curve,
                                    &error))
    throw std::invalid_argument(error);
  return Rcpp::wrap(curve.psi);
  END_RCPP
}

// The trials of a data frame (one row each, `roles` naming the x and correct columns) pooled
// into blocks by the study runner's rule: an n x 3 matrix of x, correct and trials, the blocks
// in the order of their first rows.
extern "C" SEXP kelvora_pool_trials(SEXP frame, SEXP roles) {
  BEGIN_RCPP
  kelvora::study::StudyInput input;
  input.source = "data";
  const Rcpp::List all(frame);
  const Rcpp::CharacterVector r(roles);
  Rcpp::List picked = Rcpp::List::create(all[std::string(r[0])], all[std::string(r[1])]);
  picked.attr("names") = r;
  input.table = FromDataFrame(picked);
  kelvora::study::Options options;
  options.x = std::string(r[0]);
  options.correct = std::string(r[1]);
  std::vector<kelvora::study::PooledGroup> groups;
  std::string error;
  if (!kelvora::study::PoolGroups(input, options, &groups, &error))
    return Rcpp::List::create(Rcpp::Named("ok") = false, Rcpp::Named("error") = error);
  const std::vector<kelvora::study::Block>& blocks = groups.front().blocks;
  Rcpp::NumericMatrix m(static_cast<int>(blocks.size()), 3);
  for (size_t i = 0; i < blocks.size(); ++i) {
    m(i, 0) = blocks[i].x;
    m(i, 1) = blocks[i].correct;
    m(i, 2) = blocks[i].trials;
  }
  return Rcpp::List::create(Rcpp::Named("ok") = true, Rcpp::Named("blocks") = m);
  END_RCPP
}

// Each block's deviance residual against the fitted psi, by the engine's rule.
extern "C" SEXP kelvora_deviance_residuals(SEXP correct, SEXP trials, SEXP psi) {
  BEGIN_RCPP
  const auto vector = [](SEXP v) {
    const Rcpp::NumericVector values(v);
    return std::vector<double>(values.begin(), values.end());
  };
  std::vector<double> residuals;
  std::string error;
  if (!kelvora::jobs::DevianceResiduals(vector(correct), vector(trials), vector(psi), &residuals,
                                        &error))
    throw std::invalid_argument(error);
  return Rcpp::wrap(residuals);
  END_RCPP
}

// A whole study: the data frame's columns, the column roles and the job's preference text.
namespace {

// The study's options from the R call: the column roles (x, correct, trials, wrong; "" when
// not given), the grouping columns, the factors' levels, the preference text and, with
// conditions, list(conditions, model text, compared models' texts).
kelvora::study::Options StudyOptionsOf(SEXP frame, SEXP roles, SEXP by, SEXP within, SEXP prefs,
                                       SEXP parallel, SEXP joint) {
  kelvora::study::Options options;
  const Rcpp::CharacterVector r(roles);
  options.x = std::string(r[0]);
  options.correct = std::string(r[1]);
  options.trials = std::string(r[2]);
  options.wrong = std::string(r[3]);
  for (const auto& column : Rcpp::CharacterVector(by)) options.by.push_back(Utf8Text(column));
  for (const auto& column : Rcpp::CharacterVector(within))
    options.compareWithin.push_back(Utf8Text(column));
  options.levels = FactorLevels(Rcpp::List(frame), options.by);
  options.prefs = OneString(prefs, "prefs");
  options.parallel = static_cast<unsigned>(Rcpp::as<double>(parallel));
  const Rcpp::List jointOptions(joint);
  for (const auto& column : Rcpp::CharacterVector(jointOptions[0]))
    options.conditions.push_back(Utf8Text(column));
  options.model = OneString(jointOptions[1], "model");
  for (const auto& text : Rcpp::CharacterVector(jointOptions[2]))
    options.compare.push_back(Utf8Text(text));
  return options;
}

kelvora::study::StudyInput StudyInputOf(SEXP frame) {
  kelvora::study::StudyInput input;
  input.source = "data";
  input.table = FromDataFrame(Rcpp::List(frame));
  return input;
}

Rcpp::List Failed(const std::string& error) {
  return Rcpp::List::create(Rcpp::Named("ok") = false, Rcpp::Named("error") = error);
}

// A finished study as kelvora_study() takes it.
Rcpp::List StudyValue(const kelvora::study::StudyResult& result) {
  if (!result.ok) return Failed(result.error);
  Rcpp::List groups(result.groups.size());
  for (size_t g = 0; g < result.groups.size(); ++g) {
    const kelvora::study::GroupResult& group = result.groups[g];
    groups[g] = Rcpp::List::create(
        Rcpp::Named("key") = Utf8Texts(group.key), Rcpp::Named("ok") = group.ok,
        Rcpp::Named("error") = group.error, Rcpp::Named("console") = group.outcome.console,
        Rcpp::Named("warnings") = Rcpp::wrap(group.outcome.warnings),
        Rcpp::Named("prefs") = group.job.prefs);
  }
  Rcpp::List tables = Rcpp::List::create(
      Rcpp::Named("params") = ToDataFrame(result.params),
      Rcpp::Named("thresholds") = ToDataFrame(result.thresholds),
      Rcpp::Named("slopes") = ToDataFrame(result.slopes),
      Rcpp::Named("psi_thresholds") =
          result.psiCuts.empty() ? Rcpp::RObject() : Rcpp::RObject(ToDataFrame(result.psiThresholds)),
      Rcpp::Named("psi_slopes") =
          result.psiCuts.empty() ? Rcpp::RObject() : Rcpp::RObject(ToDataFrame(result.psiSlopes)),
      Rcpp::Named("fits") = ToDataFrame(result.fits),
      Rcpp::Named("blocks") = ToDataFrame(result.blocks),
      Rcpp::Named("comparisons") =
          result.hasComparisons
              ? Rcpp::RObject(ToDataFrame(kelvora::study::AllComparisons(result)))
                                : Rcpp::RObject(),
      Rcpp::Named("models") =
          result.joint ? Rcpp::RObject(ToDataFrame(result.models)) : Rcpp::RObject(),
      Rcpp::Named("model_comparisons") =
          result.joint ? Rcpp::RObject(ToDataFrame(result.modelComparisons)) : Rcpp::RObject(),
      Rcpp::Named("coefficients") =
          result.joint ? Rcpp::RObject(ToDataFrame(result.coefficients)) : Rcpp::RObject());
  // Every group runs with the study's options: the first says how many intervals they have.
  kelvora::study::JobDescription description;
  std::string error;
  if (result.groups.empty() ||
      !kelvora::study::DescribeJob(result.groups.front().job, &description, &error))
    description.nIntervals = 2;
  return Rcpp::List::create(Rcpp::Named("ok") = true, Rcpp::Named("tables") = tables,
                            Rcpp::Named("groups") = groups,
                            Rcpp::Named("n_intervals") = static_cast<int>(description.nIntervals),
                            Rcpp::Named("seed") = static_cast<int>(result.studySeed),
                            Rcpp::Named("seed_given") = result.seedGiven,
                            Rcpp::Named("psi_cuts") = Rcpp::wrap(result.psiCuts),
                            Rcpp::Named("summary") = kelvora::study::StudySummary(result));
}

Rcpp::RawVector RawOf(const std::string& bytes) {
  Rcpp::RawVector raw(bytes.size());
  std::copy(bytes.begin(), bytes.end(), raw.begin());
  return raw;
}

std::string BytesOf(SEXP raw) {
  const Rcpp::RawVector r(raw);
  return std::string(r.begin(), r.end());
}

}  // namespace

// A whole study: the data frame's columns, the column roles and the job's preference text.
extern "C" SEXP kelvora_run_study(SEXP frame, SEXP roles, SEXP by, SEXP within, SEXP prefs,
                                  SEXP parallel, SEXP joint) {
  BEGIN_RCPP
  const kelvora::study::StudyInput input = StudyInputOf(frame);
  kelvora::study::Options options = StudyOptionsOf(frame, roles, by, within, prefs, parallel, joint);
  bool interrupted = false;
  options.keepGoing = [&interrupted] { return KeepGoing(&interrupted); };
  const kelvora::study::StudyResult result = kelvora::study::RunStudy(input, options);
  if (interrupted) throw Rcpp::internal::InterruptedException();
  return StudyValue(result);
  END_RCPP
}

// The same study split into chunks of at most chunk_size units (0: the default size), for a
// cluster: list(ok, error, chunks = list of raw vectors).
extern "C" SEXP kelvora_split_study(SEXP frame, SEXP roles, SEXP by, SEXP within, SEXP prefs,
                                    SEXP joint, SEXP chunkSize) {
  BEGIN_RCPP
  const kelvora::study::StudySplit split = kelvora::study::SplitStudy(
      StudyInputOf(frame),
      StudyOptionsOf(frame, roles, by, within, prefs, Rcpp::wrap(0.0), joint), 0,
      static_cast<size_t>(Rcpp::as<double>(chunkSize)));
  if (!split.ok) return Failed(split.error);
  Rcpp::List chunks(split.chunks.size());
  for (size_t k = 0; k < split.chunks.size(); ++k) chunks[k] = RawOf(split.chunks[k]);
  return Rcpp::List::create(Rcpp::Named("ok") = true, Rcpp::Named("chunks") = chunks);
  END_RCPP
}

// One chunk, on a worker of the cluster: list(ok, error, share raw vector).
extern "C" SEXP kelvora_run_study_chunk(SEXP chunk, SEXP parallel) {
  BEGIN_RCPP
  std::string share, error;
  bool interrupted = false;
  const bool ok = kelvora::study::RunStudyChunk(
      BytesOf(chunk), static_cast<unsigned>(Rcpp::as<double>(parallel)),
      [&interrupted] { return KeepGoing(&interrupted); }, &share, &error);
  if (interrupted) throw Rcpp::internal::InterruptedException();
  if (!ok) return Failed(error);
  return Rcpp::List::create(Rcpp::Named("ok") = true, Rcpp::Named("share") = RawOf(share));
  END_RCPP
}

// The study of its pieces: list(source, share or chunk raw vector, failure) each.
extern "C" SEXP kelvora_merge_study(SEXP pieces) {
  BEGIN_RCPP
  std::vector<kelvora::study::StudyPiece> all;
  for (const auto& p : Rcpp::List(pieces)) {
    const Rcpp::List piece(p);
    all.push_back(
        {OneString(piece[0], "source"), BytesOf(piece[1]), OneString(piece[2], "failure")});
  }
  return StudyValue(kelvora::study::MergeStudy(all));
  END_RCPP
}

// The engine's names of its five outputs and of the members of every bundle.
extern "C" SEXP kelvora_result_names() {
  BEGIN_RCPP
  return Rcpp::List::create(Rcpp::Named("outputs") = kelvora::jobs::OutputNames(),
                            Rcpp::Named("members") = kelvora::jobs::MemberNames());
  END_RCPP
}

extern "C" SEXP kelvora_prefs_have_key(SEXP prefs, SEXP key) {
  BEGIN_RCPP
  return Rcpp::wrap(
      kelvora::jobs::PrefsHaveKey(OneString(prefs, "prefs"), OneString(key, "key")));
  END_RCPP
}

// Numbers as option text: the shortest decimal that reads back to the same double, and NaN,
// Inf and -Inf as the engine spells them.
extern "C" SEXP kelvora_format_numbers(SEXP x) {
  BEGIN_RCPP
  const Rcpp::NumericVector values(x);
  Rcpp::CharacterVector out(values.size());
  for (R_xlen_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    if (std::isnan(v)) {
      out[i] = "NaN";
    } else if (std::isinf(v)) {
      out[i] = v > 0 ? "Inf" : "-Inf";
    } else {
      char buffer[32];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
      out[i] = std::string(buffer, end);
    }
  }
  return out;
  END_RCPP
}

// At load, on R's thread: the engine's text is collected and given to R's own message and
// warning functions, never written to the terminal.
extern "C" SEXP kelvora_quiet_host() {
  BEGIN_RCPP
  gRThread = std::this_thread::get_id();
  kelvora::embedded::setConsoleSink(nullptr);
  kelvora::embedded::setWarningSink(nullptr);
  return R_NilValue;
  END_RCPP
}
