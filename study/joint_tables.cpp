/*
 * Reshapes the joint run of one unit into the forms the study's output needs. ConditionOutcome
 * picks one condition's columns out of the joint layout and writes them as the named arrays of a
 * single job, while AddUnitRows appends the unit's rows to the tables of models, comparisons and
 * coefficients. Both only read the UnitRun. Its arrays over runs or levels are stored row by row,
 * with one column per quantity and the thetas first, whereas the named arrays are stored column by
 * column, so most loops here transpose.
 */
#include "study/joint_tables.h"

#include <cmath>
#include <limits>

#include "study/tidy.h"

namespace kelvora::study {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Element (r, j) of the array lies at data[r + j * rows]. Cells start as NaN, so one that is not
// written reads as missing rather than as zero.
jobs::NamedArray Array(const std::string& name, size_t rows, size_t cols) {
  jobs::NamedArray a;
  a.name = name;
  a.rows = rows;
  a.cols = cols;
  a.data.assign(rows * cols, kNaN);
  return a;
}

// One bundle of one condition in a job's tidy form: est (1 x n), sim and t1 (runs x n), quant,
// lims, tlims, clims and clevels (levels x n), from the joint layout's columns `columns`.
void AddBundle(jobs::JobOutcome* outcome, const std::string& name, const UnitRun& run,
               const std::vector<size_t>& columns, size_t levels) {
  const size_t n = columns.size();
  jobs::NamedArray est = Array(name + ".est", 1, n);
  for (size_t j = 0; j < n; j++) est.data[j] = run.estimates[columns[j]];
  outcome->results.push_back(std::move(est));
  const std::vector<double>& post = run.posterior.post;
  if (!post.empty()) {
    // The posterior has three summary rows and then one row per level, so its width follows from
    // its size: 50 values at 2 levels are 5 rows of 10 quantities.
    const size_t rows = 3 + levels, count = post.size() / rows;
    jobs::NamedArray a = Array(name + ".post", rows, n);
    for (size_t j = 0; j < n; j++)
      for (size_t r = 0; r < rows; r++) a.data[r + j * rows] = post[r * count + columns[j]];
    outcome->results.push_back(std::move(a));
  }
  const JointBootstrap& b = run.bootstrap;
  // The estimates and the posterior need no bootstrap and are already written; all that follows
  // does.
  if (b.runs == 0) return;
  // The source holds one row of b.count quantities per run, the target one column of b.runs values
  // per quantity. With 1000 runs of 20 quantities, run 2 of quantity 5 is read from 2 * 20 + 5 =
  // 45 and, if that quantity is the second of `columns`, written to 2 + 1 * 1000 = 1002.
  jobs::NamedArray sim = Array(name + ".sim", b.runs, n);
  for (size_t j = 0; j < n; j++)
    for (uint32_t r = 0; r < b.runs; r++)
      sim.data[r + j * b.runs] = b.quantities[r * b.count + columns[j]];
  outcome->results.push_back(std::move(sim));
  if (!b.tvalues.empty()) {
    jobs::NamedArray t1 = Array(name + ".t1", b.runs, n);
    for (size_t j = 0; j < n; j++)
      for (uint32_t r = 0; r < b.runs; r++)
        t1.data[r + j * b.runs] = b.tvalues[r * b.count + columns[j]];
    outcome->results.push_back(std::move(t1));
  }
  for (const char* member : {"quant", "lims", "tlims", "clims", "clevels"}) {
    const std::string m = member;
    const std::vector<double>& from = m == "quant"   ? run.limits.quant
                                      : m == "lims"  ? run.limits.lims
                                      : m == "tlims" ? run.limits.tlims
                                      : m == "clims" ? run.limits.clims
                                                     : run.limits.clevels;
    // Limits that were not computed leave their array out altogether, instead of adding one full
    // of NaN.
    if (from.empty()) continue;
    jobs::NamedArray a = Array(name + "." + member, levels, n);
    for (size_t j = 0; j < n; j++)
      for (size_t l = 0; l < levels; l++) a.data[l + j * levels] = from[l * b.count + columns[j]];
    outcome->results.push_back(std::move(a));
  }
  // One value per quantity: the BCa terms, and the censored shares of the double bootstrap.
  for (const auto& [member, from] :
       {std::pair{"bc", &run.limits.bc}, std::pair{"acc", &run.limits.acc},
        std::pair{"ccensored", &run.limits.censored}}) {
    if (from->empty()) continue;
    jobs::NamedArray a = Array(name + "." + member, 1, n);
    for (size_t j = 0; j < n; j++) a.data[j] = (*from)[columns[j]];
    outcome->results.push_back(std::move(a));
  }
}

// The share of runs whose statistic is at or below the data's, over runs + 1.
double Cpe(double data, const std::vector<double>& runs) {
  if (runs.empty()) return kNaN;
  double count = 0;
  // Runs {1, 2, 3, 4} with a statistic of 2 give 2 / 5 = 0.4. The result stays below 1 even when
  // every run is at or below the data. A NaN run would fail the comparison but still add to the
  // denominator, so callers drop such runs first.
  for (double v : runs) count += v <= data;
  return count / (runs.size() + 1.0);
}

}  // namespace

// Builds the outcome of condition `c`, its position within the unit. The layout is rebuilt from
// the run's map and the cuts in `d`, so `d` must describe the job that made the run; with other
// cuts the column numbers would point at other quantities. Messages, console text and job warnings
// are left to the caller.
jobs::JobOutcome ConditionOutcome(const UnitRun& run, uint16_t c, const JobDescription& d) {
  jobs::JobOutcome outcome;
  outcome.ok = true;
  JointLayout layout{run.model.map.nTheta, run.model.map.conditions, d.cuts};
  std::vector<size_t> params, thresholds, slopes;
  for (int k = 0; k < 4; k++) params.push_back(layout.Param(c, k));
  for (size_t i = 0; i < d.cuts.size(); i++) {
    thresholds.push_back(layout.Threshold(c, i));
    slopes.push_back(layout.Slope(c, i));
  }
  jobs::NamedArray fitted = Array("est", 1, 4);  // the fit, as a job's first output
  for (int k = 0; k < 4; k++) fitted.data[k] = run.estimates[params[k]];
  outcome.results.push_back(std::move(fitted));
  // Convergence belongs to the joint fit, so the conditions of a unit all carry the same flag.
  jobs::NamedArray converged = Array(kConvergedResult, 1, 1);
  converged.data[0] = run.converged ? 1 : 0;
  outcome.results.push_back(std::move(converged));
  AddBundle(&outcome, kParamsResult, run, params, d.conf.size());
  AddBundle(&outcome, kThresholdsResult, run, thresholds, d.conf.size());
  AddBundle(&outcome, kSlopesResult, run, slopes, d.conf.size());
  jobs::NamedArray est = Array(std::string(kStatsResult) + ".est", 1, 3);
  // The goodness of fit is the condition's own, taken from `each` and not from the unit-wide
  // `all`.
  const FitStatistics& s = run.each[c];
  est.data = {s.deviance, s.rpd, s.rkd};
  jobs::NamedArray cpe = Array(std::string(kStatsResult) + ".cpe", 1, 3);
  const JointBootstrap& b = run.bootstrap;
  std::vector<double> D, rpd, rkd;
  for (uint32_t r = 0; r < b.runs; r++) {
    // Each run holds one entry per condition, side by side: with 3 conditions, run 2 of condition
    // 1 is entry 2 * 3 + 1 = 7.
    const FitStatistics& sim = b.each[r * run.model.map.conditions + c];
    // A run with a NaN deviance is dropped from all three lists, so the three shares are taken
    // over the same runs and their denominators count only the runs kept. Without any runs the
    // shares come out as NaN.
    if (std::isnan(sim.deviance)) continue;
    D.push_back(sim.deviance);
    rpd.push_back(sim.rpd);
    rkd.push_back(sim.rkd);
  }
  cpe.data = {Cpe(s.deviance, D), Cpe(s.rpd, rpd), Cpe(s.rkd, rkd)};
  outcome.results.push_back(std::move(est));
  outcome.results.push_back(std::move(cpe));
  return outcome;
}

// Fills a local table for each kind of row and appends it under the unit's key, so the rows of
// earlier units stay in place. Every column of a local table must receive exactly one value per
// row; a column added to a heading list needs its push in the matching loop, and the fixed column
// offsets after it must move.
void AddUnitRows(JointTables* tables, const std::vector<std::string>& by,
                 const std::vector<std::string>& unitKey, const UnitRun& run,
                 const JobDescription& d) {
  // models.csv: the study's model, each compared model, and the saturated model.
  Table models;
  models.columns = {Column::Texts("model"), Column::Numbers("free_params"),
                    Column::Numbers("loglik"), Column::Numbers("deviance"),
                    Column::Numbers("aic"),     Column::Numbers("bic"),
                    Column::Numbers("r_pd"),    Column::Numbers("r_kd"),
                    Column::Numbers("D_cpe"),   Column::Numbers("r_pd_cpe"),
                    Column::Numbers("r_kd_cpe"), Column::Booleans("converged"),
                    Column::Numbers("runs"),    Column::Numbers("failed"),
                    Column::Numbers("unconverged")};
  // With the grid posterior, its grid: points per axis, nodes, the evaluations of the scans and
  // grids together, and the largest share of the mass at an open end of an axis.
  if (d.posterior)
    for (const char* name : {"post_points", "post_nodes", "post_evaluations", "post_edge"})
      models.columns.push_back(Column::Numbers(name));
  // `gof`: the study's model, whose runs are the bootstrap's.
  auto addModel = [&](const std::string& name, double k, double ll, const FitStatistics* gof,
                      bool converged) {
    // In order: free parameters, log likelihood, deviance from the saturated model, AIC and BIC.
    // For k = 5, ll = -100, a saturated value of -90 and 400 trials, the deviance is 20, the AIC
    // 210 and the BIC 200 + 5 * ln 400, about 229.96. The saturated model itself gets a deviance
    // of 0.
    const double values[] = {k, ll, 2 * (run.saturated - ll), -2 * ll + 2 * k,
                             -2 * ll + k * std::log(run.trials)};
    // Column 0 is the name, 1 to 5 the values above, 6 to 10 the goodness of fit, 11 the
    // convergence flag, 12 to 14 the counts of refits, and from 15 the grid columns when there are
    // any.
    models.columns[0].texts.push_back(name);
    for (size_t i = 0; i < 5; i++) models.columns[1 + i].numbers.push_back(values[i]);
    std::vector<double> D, rpd, rkd;
    for (const FitStatistics& s : run.bootstrap.all)
      if (!std::isnan(s.deviance)) {
        D.push_back(s.deviance);
        rpd.push_back(s.rpd);
        rkd.push_back(s.rkd);
      }
    // A null `gof` marks a compared or saturated model. The bootstrap runs and the posterior grid
    // belong to the study's model, so these columns are NaN in the other rows.
    const double gofs[] = {gof ? gof->rpd : kNaN, gof ? gof->rkd : kNaN,
                           gof ? Cpe(gof->deviance, D) : kNaN, gof ? Cpe(gof->rpd, rpd) : kNaN,
                           gof ? Cpe(gof->rkd, rkd) : kNaN};
    for (size_t i = 0; i < 5; i++) models.columns[6 + i].numbers.push_back(gofs[i]);
    models.columns[11].booleans.push_back(converged);
    const JointBootstrap& b = run.bootstrap;
    const double refits[] = {gof ? b.runs : kNaN, gof ? b.failed : kNaN,
                             gof ? b.unconverged : kNaN};
    for (size_t i = 0; i < 3; i++) models.columns[12 + i].numbers.push_back(refits[i]);
    const JointPosterior& p = run.posterior;
    const double grid[] = {static_cast<double>(p.points), static_cast<double>(p.nodes),
                           static_cast<double>(p.evaluations), p.edgeShare};
    // The four grid columns exist only with d.posterior, so the loop tests it before it touches
    // column 15.
    for (size_t i = 0; d.posterior && i < 4; i++)
      models.columns[15 + i].numbers.push_back(gof != nullptr ? grid[i] : kNaN);
  };
  // The study's model gives the unit's first row, and the only one with goodness of fit. Its
  // parameter count is the number of thetas, however many conditions share them.
  addModel(run.model.name, run.model.map.nTheta, run.logLik, &run.all, run.converged);
  for (const UnitRun::Compared& other : run.compared)
    addModel(other.model.name, other.model.map.nTheta, other.logLik, nullptr, other.converged);
  // The saturated model's fit is each block's proportion, exactly.
  addModel("saturated", run.cells, run.saturated, nullptr, true);
  AppendRows(&tables->models, by, unitKey, models);

  Table comparisons;
  comparisons.columns = {Column::Texts("lesser"), Column::Texts("fuller"), Column::Numbers("tlr"),
                         Column::Numbers("df"),   Column::Numbers("p_chisq"),
                         Column::Numbers("p_boot"), Column::Numbers("runs"),
                         Column::Numbers("failed"), Column::Numbers("unconverged")};
  for (const UnitRun::Compared& o : run.compared) {
    // The names are stored in nesting order, so the study's model may stand on either side,
    // depending on whether the compared model restricts or extends it.
    comparisons.columns[0].texts.push_back(o.lesser);
    comparisons.columns[1].texts.push_back(o.fuller);
    const double values[] = {o.tlr, o.df, o.pChisq, o.pBoot, static_cast<double>(o.runs),
                             static_cast<double>(o.failed), static_cast<double>(o.unconverged)};
    for (size_t i = 0; i < 7; i++) comparisons.columns[2 + i].numbers.push_back(values[i]);
  }
  // Without compared models nothing is appended, so a study that compares nothing leaves this
  // table without columns too.
  if (!run.compared.empty()) AppendRows(&tables->modelComparisons, by, unitKey, comparisons);

  // coefficients.csv: theta, with the same limits as the parameters.
  Table coefficients;
  coefficients.columns = {Column::Texts("coefficient"), Column::Numbers("est"),
                          Column::Numbers("sd")};
  const size_t levels = d.conf.size();
  // `limits` and `members` must grow in step, because a heading made from members[i] stands over
  // values read from limits[i].
  std::vector<const std::vector<double>*> limits = {&run.limits.quant, &run.limits.lims};
  std::vector<std::string> members = {"quant", "lims"};
  // The columns follow the flags of the description, not whether this unit's arrays are filled, so
  // units described alike get the same columns; an empty array shows as NaN below.
  if (d.bootstrapT) {
    limits.push_back(&run.limits.tlims);
    members.push_back("tlims");
  }
  if (d.calibrated) {
    limits.push_back(&run.limits.clims);
    members.push_back("clims");
  }
  for (const std::string& member : members)
    for (double level : d.conf)
      coefficients.columns.push_back(Column::Numbers(LevelColumn(member, level)));
  const std::vector<double>& post = run.posterior.post;
  // Taken before the posterior headings are added, so it is the index of the first of them: with
  // quant and lims at 2 levels, 3 + 4 = 7.
  const size_t postColumn = coefficients.columns.size();
  if (d.posterior) {
    for (const char* head : {"post_mean", "post_median", "post_mode"})
      coefficients.columns.push_back(Column::Numbers(head));
    for (double level : d.conf)
      coefficients.columns.push_back(Column::Numbers(LevelColumn("post", level)));
  }
  const JointBootstrap& b = run.bootstrap;
  for (size_t j = 0; j < run.model.thetaNames.size(); j++) {
    coefficients.columns[0].texts.push_back(run.model.thetaNames[j]);
    // Theta j is also quantity j of the joint layout, so `j` indexes the runs, limits and
    // posterior below directly.
    coefficients.columns[1].numbers.push_back(run.theta[j]);
    // The standard deviation is taken in two passes, first the mean and then the squared distances
    // from it, over finite values only. It divides by n - 1 and is NaN with fewer than two finite
    // values; the runs 1, 2, 3 give 1. Without any finite value the mean's division by zero is not
    // reached.
    double sum = 0, squares = 0, n = 0;
    for (uint32_t r = 0; r < b.runs; r++) {
      const double v = b.quantities[r * b.count + j];
      if (std::isfinite(v)) sum += v, n++;
    }
    for (uint32_t r = 0; r < b.runs; r++) {
      const double v = b.quantities[r * b.count + j];
      if (std::isfinite(v)) squares += (v - sum / n) * (v - sum / n);
    }
    coefficients.columns[2].numbers.push_back(n >= 2 ? std::sqrt(squares / (n - 1)) : kNaN);
    // Walks the limit columns in the order of their headings, all levels of one kind before the
    // next. With 2 levels, l = 3 picks limits[1], which is lims, at level 1, and goes to column 6.
    for (size_t l = 0; l < limits.size() * levels; l++) {
      const std::vector<double>& from = *limits[l / levels];
      coefficients.columns[3 + l].numbers.push_back(
          from.empty() ? kNaN : from[(l % levels) * b.count + j]);
    }
    // The rows of the posterior are in the order of its headings: mean, median and mode, then the
    // levels. The quotient is again the number of quantities per row.
    for (size_t r = 0; d.posterior && r < 3 + levels; r++)
      coefficients.columns[postColumn + r].numbers.push_back(
          post.empty() ? kNaN : post[r * (post.size() / (3 + levels)) + j]);
  }
  AppendRows(&tables->coefficients, by, unitKey, coefficients);
}

}  // namespace kelvora::study
