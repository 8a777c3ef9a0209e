/*
 * Turns the named result arrays of a finished job into tables with one row per parameter or cut.
 * TidyWriteKeys makes the preference lines that give the results fixed names, and the table
 * builders find the arrays again by those names plus a suffix such as ".est" or ".sim", so the
 * keys must be in the preferences before the job runs. TidyJob describes the job, MakeJobTables
 * builds five tables through BundleTable, and AppendRows stacks tables under key columns. An array
 * that is absent or too small gives NaN cells, and a text column "nan" carries the notes on them.
 */
#include "study/tidy.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "jobs/nan_reasons.h"

namespace kelvora::study {

// TidyWriteKeys writes these names into the preferences and the lookups below search for them, so
// both sides must use the same constants. The extern declarations in tidy.h give the arrays
// external linkage, which a const at namespace scope would otherwise lack.
const char kParamsResult[] = "kelvora_params";
const char kThresholdsResult[] = "kelvora_thresholds";
const char kSlopesResult[] = "kelvora_slopes";
const char kPsiThresholdsResult[] = "kelvora_psi_thresholds";
const char kPsiSlopesResult[] = "kelvora_psi_slopes";
const char kStatsResult[] = "kelvora_stats";
const char kSeedResult[] = "kelvora_seed";
const char kConvergedResult[] = "kelvora_converged";

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sample standard deviation of the finite values of one column; NaN below two values.
double ColumnSd(const jobs::NamedArray* a, size_t col) {
  if (a == nullptr || col >= a->cols) return kNaN;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a->rows; ++i) {
    // Arrays are stored column by column: with 2000 rows, element (5, 3) is data[5 + 3 * 2000], or
    // data[6005].
    const double v = a->data[i + col * a->rows];
    if (std::isfinite(v)) {
      sum += v;
      ++n;
    }
  }
  if (n < 2) return kNaN;
  const double mean = sum / static_cast<double>(n);
  double squares = 0;
  for (size_t i = 0; i < a->rows; ++i) {
    const double v = a->data[i + col * a->rows];
    if (std::isfinite(v)) squares += (v - mean) * (v - mean);
  }
  // The divisor counts finite values, not rows: 2, 4, NaN, 6 has n = 3, mean 4 and squares 8, so
  // the result is sqrt(8 / 2) = 2.
  return std::sqrt(squares / static_cast<double>(n - 1));
}

// One column of a bundle for the reasons of its NaNs: the estimate, the refits and the BCa
// terms; for a bundle on psi (`psiLevels`) also its level and the runs out of its reach.
jobs::LimitInputs ColumnInputs(const jobs::JobOutcome& outcome, const std::string& bundle,
                               size_t j, const std::vector<double>* psiLevels) {
  const jobs::NamedArray* sim = FindResult(outcome, bundle + ".sim");
  // Without a refit for column j the pointer passed on is null and the run count 0. Otherwise the
  // pointer leads into the outcome's own array, so the outcome must outlive the inputs.
  const bool runs = sim != nullptr && j < sim->cols && sim->rows > 0;
  jobs::LimitInputs in{ResultAt(outcome, bundle + ".est", 0, j),
                       runs ? sim->data.data() + j * sim->rows : nullptr, runs ? sim->rows : 0,
                       ResultAt(outcome, bundle + ".bc", 0, j),
                       ResultAt(outcome, bundle + ".acc", 0, j)};
  if (psiLevels != nullptr && j < psiLevels->size()) {
    const std::string params = kParamsResult;
    const jobs::NamedArray* alpha = FindResult(outcome, params + ".sim");
    // The simulated parameters are matched with this column's refits run by run, so they are
    // passed only when there are four columns and exactly as many rows as runs; otherwise the
    // pointer is null. Columns 2 and 3 of the estimate are gamma and lambda, in the order of
    // kNames.
    const bool alphas = alpha != nullptr && alpha->cols == 4 && alpha->rows == in.runs;
    jobs::AddPsiLevel(&in, (*psiLevels)[j], ResultAt(outcome, params + ".est", 0, 2),
                      ResultAt(outcome, params + ".est", 0, 3),
                      alphas ? alpha->data.data() : nullptr);
  }
  return in;
}

// est, sd, quant_<p>..., lims_<p>... (tlims_<p>... with #do_bootstrap_t; clims_<p>..., one_sided and censored with #calibrate;
// plims_<p>... with #profile true; post_mean, post_median, post_mode and post_<p>... with
// #posterior grid) of one bundle (result `bundle`), one row per column of the bundle, after a
// first column `first` (param names or cut values); a bundle on psi (`psiLevels`), which has
// no profile or posterior limits, adds `unreached`, the runs whose curve never reaches the
// level; and in `nan` the reasons of each row's NaNs.
Table BundleTable(Column first, const JobDescription& d, const jobs::JobOutcome& outcome,
                  const std::string& bundle, size_t count, Column* nan,
                  const std::vector<double>* psiLevels = nullptr) {
  Table t;
  t.columns.push_back(std::move(first));
  Column est = Column::Numbers("est");
  Column sd = Column::Numbers("sd");
  const jobs::NamedArray* sim = FindResult(outcome, bundle + ".sim");
  std::vector<jobs::NanNotes> notes(count);
  std::string text;
  auto inputs = [&](size_t j) { return ColumnInputs(outcome, bundle, j, psiLevels); };
  for (size_t j = 0; j < count; ++j) {
    est.numbers.push_back(ResultAt(outcome, bundle + ".est", 0, j));
    // The runs of a level of psi the fit never reaches spread around no estimate.
    const bool none = psiLevels != nullptr && std::isnan(est.numbers.back());
    // A NaN estimate has the reason of a spread of no estimate ("outside-psi-range" on psi).
    if (std::isnan(est.numbers.back()))
      notes[j].Add(jobs::SpreadReason(kNaN, inputs(j), &text), "est");
    sd.numbers.push_back(none ? kNaN : ColumnSd(sim, j));
    notes[j].Add(jobs::SpreadReason(sd.numbers.back(), inputs(j), &text), "sd");
  }
  t.columns.push_back(std::move(est));
  t.columns.push_back(std::move(sd));
  // Each member name serves twice, as the suffix of the result to read and as the prefix of the
  // column to write. The order here is the order of the columns.
  std::vector<const char*> members{"quant", "lims"};
  if (d.bootstrapT) members.push_back("tlims");
  if (d.calibrated) members.push_back("clims");
  const jobs::NamedArray* t1 = FindResult(outcome, bundle + ".t1");
  std::vector<std::string> oneSided(count);
  for (const char* member : members)
    for (size_t c = 0; c < d.conf.size(); ++c) {
      Column limits = Column::Numbers(LevelColumn(member, d.conf[c]));
      for (size_t j = 0; j < count; ++j) {
        // Row c of a limits array belongs to conf[c] and its column j to row j of the table, so an
        // array row becomes a table column.
        const double value = ResultAt(outcome, bundle + "." + member, c, j);
        limits.numbers.push_back(value);
        const jobs::LimitInputs in = inputs(j);
        const std::string kind = member;
        if (kind == "clims") {
          const double level = ResultAt(outcome, bundle + ".clevels", c, j);
          if (jobs::OneSidedCalibrated(value, level, in, &text))
            oneSided[j] += (oneSided[j].empty() ? "" : ", ") + limits.name;
          notes[j].Add(jobs::CalibratedReason(value, level, in, &text), limits.name);
        } else if (kind == "tlims") {
          // The terms are used only when there is one for each refit; otherwise BootstrapTReason
          // gets a null pointer.
          const bool terms = t1 != nullptr && j < t1->cols && t1->rows == in.runs;
          const double* t = terms ? t1->data.data() + j * t1->rows : nullptr;
          notes[j].Add(jobs::BootstrapTReason(value, d.conf[c], t, in, &text), limits.name);
        } else {
          // Only quant and lims get here, and the flag tells LimitReason which of the two the
          // value comes from.
          notes[j].Add(jobs::LimitReason(value, d.conf[c], kind == "lims", in, &text),
                       limits.name);
        }
      }
      t.columns.push_back(std::move(limits));
    }
  if (d.calibrated) {
    t.columns.push_back(Column::Texts("one_sided", oneSided));
    Column censored = Column::Numbers("censored");
    for (size_t j = 0; j < count; ++j)
      censored.numbers.push_back(ResultAt(outcome, bundle + ".ccensored", 0, j));
    t.columns.push_back(std::move(censored));
  }
  if (d.profile && psiLevels == nullptr)
    for (size_t c = 0; c < d.conf.size(); ++c) {
      Column limits = Column::Numbers(LevelColumn("plims", d.conf[c]));
      for (size_t j = 0; j < count; ++j)
        limits.numbers.push_back(ResultAt(outcome, bundle + ".plims", c, j));
      t.columns.push_back(std::move(limits));
    }
  if (d.posterior && psiLevels == nullptr) {
    const char* const heads[3] = {"post_mean", "post_median", "post_mode"};
    // Rows 0 to 2 of the array are the three summaries and row 3 + c belongs to conf[c]: with two
    // levels the last row is 4, named after conf[1].
    for (size_t row = 0; row < 3 + d.conf.size(); ++row) {
      Column column = Column::Numbers(row < 3 ? heads[row] : LevelColumn("post", d.conf[row - 3]));
      for (size_t j = 0; j < count; ++j)
        column.numbers.push_back(ResultAt(outcome, bundle + ".post", row, j));
      t.columns.push_back(std::move(column));
    }
  }
  if (psiLevels != nullptr) {
    Column unreached = Column::Whole("unreached");
    for (size_t j = 0; j < count; ++j)
      unreached.numbers.push_back(static_cast<double>(inputs(j).unreached));
    t.columns.push_back(std::move(unreached));
  }
  *nan = Column::Texts("nan");
  // The notes leave through `nan` instead of joining the table here, so that MakeJobTables can add
  // columns of its own and still put "nan" last.
  for (const jobs::NanNotes& n : notes) nan->texts.push_back(n.Text());
  return t;
}

}  // namespace

// The first match wins, and the pointer leads into outcome.results, so it is good only while that
// list is unchanged.
const jobs::NamedArray* FindResult(const jobs::JobOutcome& outcome, const std::string& name) {
  for (const jobs::NamedArray& a : outcome.results)
    if (a.name == name) return &a;
  return nullptr;
}

// A caller cannot tell a missing element from a stored NaN: both come back as NaN.
double ResultAt(const jobs::JobOutcome& outcome, const std::string& name, size_t row, size_t col) {
  const jobs::NamedArray* a = FindResult(outcome, name);
  if (a == nullptr || row >= a->rows || col >= a->cols) return kNaN;
  return a->data[row + col * a->rows];
}

// %g keeps six significant digits, so 0.97724987 with the prefix "lims" gives "lims_0.97725", and
// levels that agree to six digits share a column name.
std::string LevelColumn(const std::string& prefix, double level) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", level);
  return prefix + "_" + buffer;
}

JobTables MakeJobTables(const JobDescription& d, const jobs::JobOutcome& outcome) {
  JobTables tables;
  static const char* const kNames[4] = {"alpha", "beta", "gamma", "lambda"};
  Column paramsNan, thresholdsNan, slopesNan;
  tables.params = BundleTable(Column::Texts("param", {kNames, kNames + 4}), d, outcome,
                              kParamsResult, 4, &paramsNan);
  tables.params.columns.push_back(
      Column::Booleans("fixed", {d.fixed[0], d.fixed[1], d.fixed[2], d.fixed[3]}));
  // Simulated data (#gen_params) have no fit whose estimate a prior could hold.
  Column atBound = Column::Texts("at_bound");
  // AtBound takes all four estimates at once, so they are gathered before the loop over
  // parameters. They come from the result named plain "est", not from the params bundle.
  double est[4];
  for (size_t p = 0; p < 4; ++p) est[p] = ResultAt(outcome, "est", 0, p);
  for (int p = 0; p < 4; ++p)
    atBound.texts.push_back(d.simulated ? "" : AtBound(d.bounds, est, p));
  tables.params.columns.push_back(std::move(atBound));
  tables.params.columns.push_back(std::move(paramsNan));
  // One row per cut; a job without cuts still gets every column, with no rows in them.
  tables.thresholds = BundleTable(Column::Numbers("cut", d.cuts), d, outcome, kThresholdsResult,
                                  d.cuts.size(), &thresholdsNan);
  tables.thresholds.columns.push_back(std::move(thresholdsNan));
  tables.slopes = BundleTable(Column::Numbers("cut", d.cuts), d, outcome, kSlopesResult,
                              d.cuts.size(), &slopesNan);
  tables.slopes.columns.push_back(std::move(slopesNan));
  // Passing the address of psiCuts is what makes BundleTable treat these two bundles as bundles on
  // psi.
  for (auto [table, bundle] : {std::pair{&tables.psiThresholds, kPsiThresholdsResult},
                               std::pair{&tables.psiSlopes, kPsiSlopesResult}}) {
    Column nan;
    *table = BundleTable(Column::Numbers("psi_cut", d.psiCuts), d, outcome, bundle,
                         d.psiCuts.size(), &nan, &d.psiCuts);
    table->columns.push_back(std::move(nan));
  }
  return tables;
}

// Columns after the key columns are matched by position, not by name, so every part appended to
// one table must have the same columns in the same order. `key` needs at least as many entries as
// `names`.
void AppendRows(Table* into, const std::vector<std::string>& names,
                const std::vector<std::string>& key, const Table& part) {
  if (into->columns.empty()) {
    for (const std::string& name : names) into->columns.push_back(Column::Texts(name));
    for (const Column& c : part.columns) {
      // Copying the column and then emptying it keeps its name, kind and `whole` flag.
      Column empty = c;
      empty.numbers.clear();
      empty.texts.clear();
      empty.booleans.clear();
      into->columns.push_back(std::move(empty));
    }
  }
  const size_t rows = part.rows();
  for (size_t k = 0; k < names.size(); ++k)
    into->columns[k].texts.insert(into->columns[k].texts.end(), rows, key[k]);
  for (size_t j = 0; j < part.columns.size(); ++j) {
    const Column& from = part.columns[j];
    Column& to = into->columns[names.size() + j];
    // A column fills only the vector of its kind, so all three can be appended without a test of
    // the kind: the empty ones add nothing.
    to.numbers.insert(to.numbers.end(), from.numbers.begin(), from.numbers.end());
    to.texts.insert(to.texts.end(), from.texts.begin(), from.texts.end());
    to.booleans.insert(to.booleans.end(), from.booleans.begin(), from.booleans.end());
  }
}

// The psi lines are added only on request, and every line ends in a newline so that more text can
// follow.
std::string TidyWriteKeys(bool psiCuts) {
  return std::string("#write_pa ") + kParamsResult + "\n#write_th " + kThresholdsResult +
         "\n#write_sl " + kSlopesResult + "\n#write_st " + kStatsResult + "\n#write_random_seed " +
         kSeedResult + "\n#write_converged " + kConvergedResult + "\n" +
         (psiCuts ? std::string("#write_psi_th ") + kPsiThresholdsResult + "\n#write_psi_sl " +
                        kPsiSlopesResult + "\n"
                  : "");
}

// The newline in between keeps the first key off the last line of `prefs`, which may not end in
// one.
std::string AddTidyWriteKeys(const std::string& prefs) {
  return prefs + "\n" + TidyWriteKeys(HasPsiCuts(prefs));
}

std::vector<std::string> BoundWarnings(const JobDescription& d, const jobs::JobOutcome& outcome) {
  if (d.simulated) return {};
  double est[4];
  for (size_t p = 0; p < 4; ++p) est[p] = ResultAt(outcome, "est", 0, p);
  // The qualified name picks the function of the outer namespace, which turns the flags into
  // messages, not this one.
  return kelvora::BoundWarnings(FlagBounds(d.bounds, est));
}

// When DescribeJob fails, `tables` is left as it was and the message is whatever DescribeJob put
// in `error`.
bool TidyJob(const jobs::JobInput& job, const jobs::JobOutcome& outcome, JobTables* tables,
             std::string* error) {
  JobDescription description;
  if (!DescribeJob(job, &description, error)) return false;
  *tables = MakeJobTables(description, outcome);
  return true;
}

}  // namespace kelvora::study
