/*
 * Runs one study from plain values and returns its results as named tables with a few scalars, and
 * evaluates a single curve on request. RunHostStudy copies the options field by field, hands the
 * table over to RunStudy and flattens what comes back into a HostStudy. HostCurve shares no state
 * with it: it passes its arguments to the engine and fills psi and shape only on success.
 */
#include "study_run.h"

#include "jobs/curve.h"
#include "study/comparisons.h"
#include "study/job_description.h"
#include "study/study.h"
#include "study/summary.h"

namespace kelvora::study {

HostStudy RunHostStudy(Table table, const HostStudyOptions& o) {
  StudyInput input;
  input.source = "data";
  input.table = std::move(table);
  Options options;
  options.x = o.x;
  options.correct = o.correct;
  options.trials = o.trials;
  options.wrong = o.wrong;
  options.prefs = o.prefs;
  options.model = o.model;
  options.by = o.by;
  options.compareWithin = o.compareWithin;
  options.conditions = o.conditions;
  options.compare = o.compare;
  const StudyResult result = RunStudy(input, options);
  HostStudy out;
  out.ok = result.ok;
  out.error = result.error;
  if (!result.ok) return out;
  out.tables = {{"params", result.params},
                {"thresholds", result.thresholds},
                {"slopes", result.slopes}};
  // Without levels of psi these two tables are absent and the later ones move up, so a table's
  // position varies between studies; its name does not.
  if (!result.psiCuts.empty()) {
    out.tables.emplace_back("psi_thresholds", result.psiThresholds);
    out.tables.emplace_back("psi_slopes", result.psiSlopes);
  }
  out.tables.emplace_back("fits", result.fits);
  out.tables.emplace_back("blocks", result.blocks);
  if (result.hasComparisons) out.tables.emplace_back("comparisons", AllComparisons(result));
  if (result.joint) {
    out.tables.emplace_back("models", result.models);
    out.tables.emplace_back("model_comparisons", result.modelComparisons);
    out.tables.emplace_back("coefficients", result.coefficients);
  }
  out.seed = result.studySeed;
  out.seedGiven = result.seedGiven;
  out.summary = StudySummary(result);
  out.psiCuts = result.psiCuts;
  // Every group runs with the study's options: the first says how many intervals they have.
  JobDescription description;
  std::string error;
  // With no groups, or a job that cannot be described, nIntervals keeps its default of 2. The
  // message goes to a local string, so out.ok and out.error stay as RunStudy left them.
  if (!result.groups.empty() && DescribeJob(result.groups.front().job, &description, &error))
    out.nIntervals = description.nIntervals;
  for (const GroupResult& g : result.groups)
    out.groups.push_back({g.key, g.ok, g.error, g.job.prefs});
  return out;
}

bool HostCurve(const std::string& prefs, const double params[4], const std::vector<double>& x,
               std::vector<double>* psi, std::string* shape, std::string* error) {
  jobs::Curve curve;
  if (!jobs::EvaluateCurve(prefs, params, x, &curve, error)) return false;
  *psi = std::move(curve.psi);
  *shape = std::move(curve.shape);
  return true;
}

}  // namespace kelvora::study
