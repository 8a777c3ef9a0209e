// The readable summary of one job's results: plain text tables, numbers to five significant
// digits, "-" where a result was not produced.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "jobs/nan_reasons.h"
#include "jobs/summary.h"

namespace kelvora::jobs {

namespace {

// In the order of the columns of est and sim, which also is the order of genParams and paramFree;
// one index serves them all.
const char* const kParamNames[4] = {"alpha", "beta", "gamma", "lambda"};
const char* const kStatNames[3] = {"deviance D", "r_pd", "r_kd"};
constexpr int kNumberWidth = 10;

// An empty name stands for a result the job does not write and finds nothing. The "workspace."
// form is accepted too, since a variable named like a positional output is stored that way. The
// pointer refers into `outcome` and lives no longer than its results.
const NamedArray* Find(const JobOutcome& outcome, const std::string& name) {
  if (name.empty()) return nullptr;
  for (const NamedArray& r : outcome.results)
    if (r.name == name || r.name == "workspace." + name) return &r;
  return nullptr;
}

bool Filled(const NamedArray* a) { return a != nullptr && a->rows > 0 && a->cols > 0; }

// Element (i, j), NaN outside the array; `present` tells the two apart.
double At(const NamedArray* a, size_t i, size_t j, bool* present = nullptr) {
  const bool inside = a != nullptr && i < a->rows && j < a->cols;
  if (present != nullptr) *present = inside;
  // Data are column-major: in a 4 x 3 array element (1, 2) is at 1 + 2 * 4 = 9.
  return inside ? a->data[i + j * a->rows] : NAN;
}

std::string Number(double v) { return SummaryNumber(v); }

// Counts and seeds in full.
std::string Whole(double v) {
  char buffer[32];
  // Fifteen digits keep a count such as 1234567 whole, where Number would print 1.2346e+06.
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// Keeps two cases apart for the reader: a stored NaN prints as "NaN", while an element the array
// does not have, or a missing array, prints as "-".
std::string Cell(const NamedArray* a, size_t i, size_t j) {
  bool present = false;
  const double v = At(a, i, j, &present);
  return present ? Number(v) : "-";
}

// Text that fills or exceeds the width still gets one space in front, so neighbouring cells never
// run together; the row just grows wider.
std::string Right(const std::string& s, int width) {
  return s.size() >= static_cast<size_t>(width) ? " " + s
                                                 : std::string(width - s.size(), ' ') + s;
}

std::string Left(const std::string& s, int width) {
  return s.size() >= static_cast<size_t>(width) ? s + " " : s + std::string(width - s.size(), ' ');
}

struct Spread {
  double mean = NAN, sd = NAN;
  size_t used = 0;  // rows that are numbers: a failed refit is a row of NaN
};

// Works in two passes, the mean first and then the squared deviations from it, skipping NaN in
// both. A column of 1, NaN, 3 gives used 2, mean 2 and s.d. sqrt(2 / 1) = 1.4142. With one usable
// value the mean is set and the s.d. stays NaN; with none both stay NaN, so callers look at `used`
// before printing.
Spread SpreadOf(const NamedArray* sim, size_t column) {
  Spread s;
  if (sim == nullptr || column >= sim->cols) return s;
  double sum = 0;
  for (size_t i = 0; i < sim->rows; ++i) {
    const double v = At(sim, i, column);
    if (!std::isnan(v)) {
      sum += v;
      ++s.used;
    }
  }
  if (s.used == 0) return s;
  s.mean = sum / s.used;
  if (s.used < 2) return s;
  double squares = 0;
  for (size_t i = 0; i < sim->rows; ++i) {
    const double v = At(sim, i, column);
    if (!std::isnan(v)) squares += (v - s.mean) * (v - s.mean);
  }
  s.sd = std::sqrt(squares / (s.used - 1));
  return s;
}

// In the shift and slope form a fixed threshold or slope leaves alpha and beta both varying.
bool Fixed(const JobSettings& s, size_t p) {
  // The exception stops at alpha and beta; gamma and lambda go by their own flags in either form.
  return !s.paramFree[p] && !(s.shiftSlopeForm && p < 2);
}

// Either kind of generating input makes the job a simulation study. The sections then label their
// columns for generating values and fits instead of an estimate and its bootstrap.
bool Simulated(const JobSettings& s) { return s.genParamsGiven || s.genValuesGiven; }

std::string Trials(const JobSettings& s) {
  std::ostringstream out;
  out << s.blocks << (s.blocks == 1 ? " block" : " blocks") << " (" << Whole(s.trials)
      << " trials)";
  return out.str();
}

void Headline(std::ostringstream& out, const JobOutcome& outcome, const SummaryRequest& r) {
  const JobSettings& s = r.settings;
  const NamedArray* seed = Find(outcome, r.seed);
  // Empty when the seed did not come back, so that the headline simply ends without it.
  const std::string seedText = Filled(seed) ? ", random seed " + Whole(At(seed, 0, 0)) : "";
  if (!Simulated(s)) {
    out << s.shape << " fit to " << Trials(s) << "\n";
    if (s.runs == 0)
      out << "No simulations (#runs 0): no bootstrap s.d. and no confidence limits.\n";
    else
      out << s.runs << " bootstrap simulations drawn from the fitted curve"
          << (s.computeParams ? " and refitted" : " (not refitted: #compute_params false)")
          << seedText << "\n";
    return;
  }
  out << "Simulation study: " << s.runs << " data sets of " << Trials(s) << seedText << ",\n"
      << "  drawn ";
  if (s.genParamsGiven) {
    out << "from the " << s.genShape << " function with";
    for (int i = 0; i < 4; ++i)
      out << (i ? ", " : " ") << kParamNames[i] << " " << Number(s.genParams[i]);
    out << " (#gen_params)";
  } else {
    out << "at the probabilities of #gen_values, one per block";
  }
  if (s.computeParams)
    out << "\n  and fitted with the " << s.shape << " function\n";
  else
    out << "\n  and not fitted (#compute_params false)\n";
}

void ModelSection(std::ostringstream& out, const JobSettings& s) {
  out << "\nModel\n";
  std::istringstream lines(s.model);
  for (std::string line; std::getline(lines, line);) {
    // Cuts trailing spaces. On a line of spaces only, find_last_not_of gives npos, and npos + 1
    // wraps to 0, so the whole line is erased and then skipped.
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) out << "  " << line << "\n";
  }
}

// Whether the fit reached the maximum, and the refits that failed or stopped short of it.
void Convergence(std::ostringstream& out, const NamedArray* converged, const NamedArray* sim,
                 const NamedArray* unconverged) {
  if (Filled(converged))
    out << (At(converged, 0, 0) == 1 ? "  converged: the fit reached the maximum of the posterior\n"
                                     : "  not converged: the fit stopped short of the maximum of "
                                       "the posterior\n");
  if (!Filled(sim)) return;
  // Without the count among the results, no refit is reported as having stopped short.
  const size_t stoppedShort = Filled(unconverged) ? static_cast<size_t>(At(unconverged, 0, 0)) : 0;
  // A failed refit is recognised by NaN in the first column of sim: 1000 rows of which 998 hold
  // numbers there make 2 failures.
  for (const std::string& sentence :
       RefitSentences(sim->rows, sim->rows - SpreadOf(sim, 0).used, stoppedShort))
    out << "  " << sentence << "\n";
}

void ParameterSection(std::ostringstream& out, const JobOutcome& outcome,
                      const SummaryRequest& r) {
  const JobSettings& s = r.settings;
  out << "\nParameters";
  if (!s.computeParams) {
    out << ": not computed (#compute_params false)\n";
    return;
  }
  // These two are positional outputs with fixed names, unlike the arrays of the cut tables, whose
  // names come from the request.
  const NamedArray* est = Find(outcome, "est");
  const NamedArray* sim = Find(outcome, "sim");
  const bool simulated = Simulated(s);
  const bool spread = s.runs > 0;
  if (simulated)
    out << Right("generating", kNumberWidth + 2) << Right("mean of fits", 14)
        << Right("s.d. of fits", 14) << "\n";
  else
    out << Right("estimate", kNumberWidth + 3) << (spread ? Right("bootstrap s.d.", 16) : "")
        << "\n";
  for (size_t p = 0; p < 4; ++p) {
    // With no simulations the spread is empty (`used` 0), and the cells below turn into "-".
    const Spread sd = SpreadOf(Filled(sim) ? sim : nullptr, p);
    out << "  " << Left(kParamNames[p], 8);
    if (simulated)
      out << Right(s.genParamsGiven ? Number(s.genParams[p]) : "-", kNumberWidth + 2)
          << Right(sd.used ? Number(sd.mean) : "-", 14);
    else
      out << Right(Cell(est, 0, p), kNumberWidth + 3);
    if (spread) {
      // "fixed" goes before any spread, since the variation of a parameter that was not fitted
      // says nothing. Otherwise an s.d. needs at least two usable fits.
      const std::string text = Fixed(s, p) ? "fixed" : sd.used > 1 ? Number(sd.sd) : "-";
      out << Right(text, simulated ? 14 : 16);
    } else if (Fixed(s, p)) {
      // Without simulations there is no s.d. column to carry the word, so it follows the estimate
      // as a note.
      out << "  (fixed)";
    }
    out << "\n";
  }
  for (const BoundFlag& flag : BoundFlags(outcome, r)) out << "  " << BoundMessage(flag) << "\n";
  Convergence(out, Find(outcome, r.converged), sim, Find(outcome, r.unconverged));
}

// Each level is as wide as a limit cell, which lines the heading up with the columns below it.
std::string Levels(const std::vector<double>& conf) {
  std::string text;
  for (double c : conf) text += Right(Number(c), kNumberWidth);
  return text;
}

// The levels of one set of thresholds or slopes: the cuts on F or the levels of psi, with the
// word the summary calls them by and, on psi, what makes a level unreachable.
struct CutLevels {
  // A reference into the job's settings, not a copy: the settings must outlive this struct.
  const std::vector<double>& levels;
  const char* word;  // "cut" or "level"
  bool onPsi = false;
  double gamma = NAN, lambda = NAN;  // of the estimate
  const NamedArray* alphaSim = nullptr;  // the refits' parameters: their alpha says which worked
};

CutLevels FCuts(const JobSettings& s) { return {s.cuts, "cut"}; }

CutLevels PsiLevels(const JobOutcome& outcome, const JobSettings& s) {
  CutLevels levels{s.psiCuts, "level", true};
  const NamedArray* est = Find(outcome, "est");
  // Guess and lapse rates come from the fit when there is one with four columns, otherwise from
  // the generating parameters. A job with neither, such as one simulated from #gen_values alone,
  // leaves both NaN.
  if (Filled(est) && est->cols == 4) {
    levels.gamma = At(est, 0, 2);
    levels.lambda = At(est, 0, 3);
  } else if (s.genParamsGiven) {
    levels.gamma = s.genParams[2];
    levels.lambda = s.genParams[3];
  }
  const NamedArray* sim = Find(outcome, "sim");
  levels.alphaSim = Filled(sim) ? sim : nullptr;
  return levels;
}

// Column c's estimate, refits and BCa terms, for the reasons of its NaN limits.
LimitInputs ColumnInputs(const JobOutcome& outcome, const BundleNames& names,
                         const CutLevels& levels, size_t c) {
  const NamedArray* sim = Find(outcome, names.sim);
  const bool runs = Filled(sim) && c < sim->cols;
  // The refits are handed over as a pointer to the start of column c, at c * rows in column-major
  // data, so the inputs must not outlive `outcome`. Missing estimates or BCa terms come through as
  // NaN.
  LimitInputs in{At(Find(outcome, names.est), 0, c),
                 runs ? sim->data.data() + c * sim->rows : nullptr, runs ? sim->rows : 0,
                 At(Find(outcome, names.bc), 0, c), At(Find(outcome, names.acc), 0, c)};
  if (levels.onPsi) {
    // Alpha and threshold refits are matched row by row, so the alphas are passed only when both
    // arrays have the same number of rows. Alpha is the first column, hence data() is where it
    // starts.
    const bool alphas = levels.alphaSim != nullptr && levels.alphaSim->rows == in.runs;
    AddPsiLevel(&in, levels.levels[c], levels.gamma, levels.lambda,
                alphas ? levels.alphaSim->data.data() : nullptr);
  }
  return in;
}

// One line per reason a limit is NaN, with the cuts it holds for: "NaN percentile 0.023 at
// cuts 0.2, 0.5: level 0.023 beyond what 39 runs resolve".
void NanLines(std::ostringstream& out, const JobOutcome& outcome, const JobSettings& s,
              const BundleNames& names, const CutLevels& levels) {
  const NamedArray* clevels = Find(outcome, names.clevels);
  const std::vector<double>& cuts = levels.levels;
  const std::string word = levels.word;
  std::vector<std::pair<std::string, std::string>> lines;  // (what and why, cuts)
  // Groups cuts by message: the same text and reason again only lengthens the list of cuts, and
  // the lines keep the order in which they first came up. The first '|' separates the two halves
  // again when printing, so `what` must not contain one.
  auto add = [&](const std::string& what, const std::string& why, size_t c) {
    const std::string key = what + "|" + why;
    for (auto& [k, list] : lines)
      if (k == key) {
        list += ", " + Number(cuts[c]);
        return;
      }
    lines.emplace_back(key, Number(cuts[c]));
  };
  // A level of psi the fit never reaches has neither estimate nor limits: one line says so.
  std::vector<bool> unreached(cuts.size(), false);
  for (size_t c = 0; levels.onPsi && c < cuts.size(); ++c) {
    std::string why;
    const LimitInputs in = ColumnInputs(outcome, names, levels, c);
    // NaN and 0.5 are only a probe to have the level classified; no limit of the job is looked at
    // here. The level counts as unreached only if the reason is kOutsidePsi and the estimate is
    // NaN too.
    unreached[c] = LimitReason(NAN, 0.5, false, in, &why) == NanReason::kOutsidePsi &&
                   std::isnan(in.est);
    if (unreached[c]) add("NaN estimate and limits at " + word, why, c);
  }
  // Limits are indexed with confidence levels as rows and cuts as columns. A kind the job did not
  // produce is passed over, and profile limits are not explained here.
  for (const auto& [kind, member] : {std::pair{"percentile", names.quant},
                                     std::pair{"BCa", names.lims},
                                     std::pair{"calibrated", names.clims}}) {
    const NamedArray* values = Find(outcome, member);
    if (!Filled(values)) continue;
    for (size_t l = 0; l < s.conf.size(); ++l)
      for (size_t c = 0; c < cuts.size(); ++c) {
        // The single line added above already covers this level, so its limits need no further
        // reasons.
        if (unreached[c]) continue;
        const LimitInputs in = ColumnInputs(outcome, names, levels, c);
        std::string why;
        const double value = At(values, l, c);
        const std::string line = std::string(kind) + " " + Number(s.conf[l]) + " at " + word;
        if (std::string(kind) == "calibrated") {
          // The calibrated level differs by cut as well as by confidence level, so it is looked up
          // at the same position as the limit.
          const double level = At(clevels, l, c);
          if (OneSidedCalibrated(value, level, in, &why)) add("one-sided " + line, why, c);
          CalibratedReason(value, level, in, &why);
        } else {
          LimitReason(value, s.conf[l], std::string(kind) == "BCa", in, &why);
        }
        if (!why.empty()) add("NaN " + line, why, c);
      }
  }
  const NamedArray* sim = Find(outcome, names.sim);
  const NamedArray* censored = Find(outcome, names.ccensored);
  // Row 0 holds one count of runs per cut. Only a positive count gets a line, and the number of
  // runs it is compared with is the number of rows in sim.
  for (size_t c = 0; Filled(censored) && c < cuts.size(); ++c) {
    const double count = At(censored, 0, c);
    if (count > 0 && Filled(sim))
      add("censored inner shares at " + word,
          Whole(count) + " of " + Whole(static_cast<double>(sim->rows)) +
              " runs have every inner estimate on one side of the estimate",
          c);
  }
  for (const auto& [key, list] : lines) {
    const size_t bar = key.find('|');
    // A comma in the list means more than one cut, which decides between "cut 0.5" and "cuts 0.2,
    // 0.5".
    const bool several = list.find(',') != std::string::npos;
    out << "  " << key.substr(0, bar) << (several ? "s " : " ") << list << ": "
        << key.substr(bar + 1) << "\n";
  }
  for (size_t c = 0; levels.onPsi && c < cuts.size(); ++c) {
    const std::string text = UnreachedText(ColumnInputs(outcome, names, levels, c));
    if (!text.empty()) out << "  " << text << "\n";
  }
}

void CutSection(std::ostringstream& out, const JobOutcome& outcome, const JobSettings& s,
                const BundleNames& names, const CutLevels& levels, const std::string& title) {
  // Leaves without a heading, because the parameter section has already said that nothing was
  // fitted.
  if (!s.computeParams) return;
  out << "\n" << title << "\n";
  const std::vector<double>& cuts = levels.levels;
  if (cuts.empty()) {
    out << "  none: no cuts were asked for (#cuts NaN)\n";
    return;
  }
  const NamedArray* est = Find(outcome, names.est);
  const NamedArray* sim = Find(outcome, names.sim);
  const NamedArray* quant = Find(outcome, names.quant);
  const NamedArray* lims = Find(outcome, names.lims);
  const NamedArray* clims = Find(outcome, names.clims);
  const NamedArray* plims = Find(outcome, names.plims);
  const bool limits = (Filled(quant) || Filled(lims) || Filled(plims)) && !s.conf.empty();
  const bool spread = s.runs > 0;
  const int width = kNumberWidth + 1;
  out << "  " << Left(levels.word, 6) << Right(Simulated(s) ? "generating" : "estimate", width);
  if (spread) out << Right(Simulated(s) ? "s.d. of fits" : "boot s.d.", width + 2);
  if (limits) out << "   " << Left("limits at", 11) << Levels(s.conf);
  out << "\n";
  // As wide as everything printed before the limits: 2 + 6 + 11 + 13 = 32 with an s.d. column, 19
  // without. Further kinds of limit then start right below the first.
  const std::string indent(2 + 6 + width + (spread ? width + 2 : 0), ' ');
  for (size_t c = 0; c < cuts.size(); ++c) {
    out << "  " << Left(Number(cuts[c]), 6) << Right(Cell(est, 0, c), width);
    if (spread) {
      // The runs of a level of psi the fit never reaches spread around no estimate.
      const bool none = levels.onPsi && std::isnan(At(est, 0, c));
      const Spread sd = SpreadOf(Filled(sim) && !none ? sim : nullptr, c);
      out << Right(sd.used > 1 ? Number(sd.sd) : "-", width + 2);
    }
    if (limits) {
      // One line per kind of limit the job produced, the first beside the cut.
      bool first = true;
      for (const auto& [kind, values] :
           {std::pair{"percentile", quant}, std::pair{"BCa", lims},
            std::pair{"calibrated", clims}, std::pair{"profile", plims}}) {
        if (!Filled(values)) continue;
        // The line break belongs to every kind but the first one printed, so a missing percentile
        // table does not leave the cut's own line empty.
        if (!first) out << "\n" << indent;
        first = false;
        out << "   " << Left(kind, 11);
        for (size_t l = 0; l < s.conf.size(); ++l) out << Right(Cell(values, l, c), kNumberWidth);
      }
    }
    out << "\n";
  }
  // Comes after the whole table, so that the reasons do not break up its rows.
  NanLines(out, outcome, s, names, levels);
}

// One row of the posterior table: mean, median, mode, then the credible limits.
void PosteriorRow(std::ostringstream& out, const std::string& label, const NamedArray* post,
                  size_t column, size_t levels) {
  out << "  " << Left(label, 14);
  // Rows 0 to 2 are mean, median and mode; from row 3 on there is one credible limit per
  // confidence level, set off by a wider gap. A missing array still prints a full row of "-".
  for (size_t row = 0; row < 3 + levels; ++row) {
    if (row == 3) out << "  ";
    out << Right(Cell(post, row, column), kNumberWidth);
  }
  out << "\n";
}

void PosteriorSection(std::ostringstream& out, const JobOutcome& outcome,
                      const SummaryRequest& r) {
  const JobSettings& s = r.settings;
  if (!s.posterior || !s.computeParams) return;
  out << "\nPosterior on a grid (#posterior grid)";
  const NamedArray* params = Find(outcome, r.params.post);
  const NamedArray* grid = Find(outcome, r.postGrid);
  // Both arrays are needed: the grid is dereferenced further down without another test.
  if (!Filled(params) || !Filled(grid)) {
    out << ": none, the job fits no data\n";
    return;
  }
  std::string sizes;
  // Row 2 of the grid holds the nodes per parameter, NaN for one that is not on the grid. Columns
  // of 40 and 30 nodes print as "40 x 30 nodes".
  for (size_t p = 0; p < 4; ++p)
    if (!std::isnan(At(grid, 2, p))) sizes += (sizes.empty() ? "" : " x ") + Whole(At(grid, 2, p));
  out << ": " << (sizes.empty() ? "no free parameter" : sizes + " nodes") << ", "
      << Whole(At(Find(outcome, r.postEvaluations), 0, 0)) << " evaluations\n";
  out << "  " << Left("", 14) << Right("mean", kNumberWidth) << Right("median", kNumberWidth)
      << Right("mode", kNumberWidth) << "  " << Levels(s.conf) << "  (credible limits)\n";
  for (size_t p = 0; p < 4; ++p)
    if (!Fixed(s, p)) PosteriorRow(out, kParamNames[p], params, p, s.conf.size());
  const NamedArray* thresholds = Find(outcome, r.thresholds.post);
  const NamedArray* slopes = Find(outcome, r.slopes.post);
  // Thresholds all come before slopes, and both follow the order of the cuts on F; levels of psi
  // have no rows here.
  for (size_t c = 0; c < s.cuts.size(); ++c)
    PosteriorRow(out, "threshold " + Number(s.cuts[c]), thresholds, c, s.conf.size());
  for (size_t c = 0; c < s.cuts.size(); ++c)
    PosteriorRow(out, "slope " + Number(s.cuts[c]), slopes, c, s.conf.size());
  const NamedArray* rho = Find(outcome, r.postDispersion);
  const NamedArray* test = Find(outcome, r.postDispersionTest);
  if (Filled(rho)) PosteriorRow(out, "rho", rho, 0, s.conf.size());
  if (Filled(rho) && Filled(test))
    out << "  rho: the beta-binomial dispersion of each block's count, flat on [0, 0.2]; test "
           "of rho = 0: likelihood ratio "
        << Number(At(test, 0, 0)) << ", p = " << Number(At(test, 0, 1)) << "\n";
  // Where the grid ends: an edge of a prior, or where the mass has fallen off.
  for (size_t p = 0; p < grid->cols; ++p) {
    if (std::isnan(At(grid, 2, p))) continue;
    out << "  " << (p < 4 ? kParamNames[p] : "rho") << " on [" << Number(At(grid, 0, p)) << ", "
        << Number(At(grid, 1, p)) << "]" << (At(grid, 3, p) == 1 ? " (log scale)" : "");
    for (const bool low : {true, false}) {
      const double share = At(grid, low ? 4 : 5, p);
      const bool bound = At(grid, low ? 6 : 7, p) == 1;
      out << (low ? ": " : ", ") << (low ? "lower" : "upper") << " end "
          << (bound ? "on an edge of its prior" : "holds " + Number(share) + " of the mass");
    }
    out << "\n";
  }
}

void FitSection(std::ostringstream& out, const JobOutcome& outcome, const SummaryRequest& r) {
  const JobSettings& s = r.settings;
  out << "\nGoodness of fit";
  if (!s.computeStats) {
    out << ": not computed (#compute_stats false)\n";
    return;
  }
  const NamedArray* stats = Find(outcome, "stats");
  if (!Filled(stats)) {
    out << ": none, the data have no responses (simstats has the simulations' statistics)\n";
    return;
  }
  const NamedArray* cpe = Find(outcome, r.statsCpe);
  // Says only that cumulative probabilities came back, which a bootstrap of fitted data can have
  // as well; whether the data were generated is asked separately with Simulated.
  const bool simulated = Filled(cpe);
  out << "\n  " << Left("", 12) << Right("value", kNumberWidth);
  if (simulated) out << Right("cpe", kNumberWidth);
  out << "\n";
  for (size_t k = 0; k < 3; ++k) {
    out << "  " << Left(kStatNames[k], 12) << Right(Cell(stats, 0, k), kNumberWidth);
    if (simulated) out << Right(Cell(cpe, 0, k), kNumberWidth);
    out << "\n";
  }
  if (simulated)
    out << "  cpe: the share of the " << s.runs
        << " simulations whose statistic is at or below the value\n";
  if (Simulated(s)) out << "  (of the data under the generating distribution)\n";
}

}  // namespace

std::string SummaryNumber(double v) {
  // NaN and infinities are spelled out here because what printf writes for them varies between
  // platforms. Finite values get five significant digits, so 123456 prints as 1.2346e+05.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.5g", v);
  return buffer;
}

std::vector<BoundFlag> BoundFlags(const JobOutcome& outcome, const SummaryRequest& request) {
  const JobSettings& s = request.settings;
  const NamedArray* est = Find(outcome, "est");
  // Flags make sense only for estimates of real data, so failed, unread, simulated and unfitted
  // jobs give none. The test for four columns also guarantees that each entry copied below exists.
  if (!outcome.ok || !request.ready || Simulated(s) || !s.computeParams || !Filled(est) ||
      est->cols != 4)
    return {};
  double values[4];
  for (size_t p = 0; p < 4; ++p) values[p] = At(est, 0, p);
  return FlagBounds(s.bounds, values);
}

std::vector<std::string> RefitSentences(size_t runs, size_t failed, size_t unconverged) {
  std::vector<std::string> out;
  if (failed > 0)
    out.push_back(std::to_string(failed) + " of " + std::to_string(runs) +
                  " refits failed: their rows are NaN and are left out of the s.d.");
  if (unconverged > 0)
    out.push_back(std::to_string(unconverged) + " of " + std::to_string(runs) +
                  " refits did not converge: they stopped short of the maximum");
  return out;
}

std::string SummaryText(const JobOutcome& outcome, const SummaryRequest& request) {
  // A failed job reports its own error first, even if its options could not be read either.
  if (!outcome.ok) return "error: " + outcome.error + "\n";
  std::ostringstream out;
  if (!request.ready) {
    out << "no summary: the job's options could not be read\n";
    return out.str();
  }
  const JobSettings& s = request.settings;
  Headline(out, outcome, request);
  ModelSection(out, s);
  ParameterSection(out, outcome, request);
  CutSection(out, outcome, s, request.thresholds, FCuts(s),
             "Thresholds: x at which F reaches the cut");
  CutSection(out, outcome, s, request.slopes, FCuts(s),
             s.logSlopes ? "Slopes: dF/d(log10 x) at the thresholds"
                         : "Slopes: dF/dx at the thresholds");
  if (!s.psiCuts.empty()) {
    // Built once and used for both tables on psi, which share their levels, the guess and lapse
    // rates and the refits' alphas.
    const CutLevels psi = PsiLevels(outcome, s);
    CutSection(out, outcome, s, request.psiThresholds, psi,
               "Thresholds on psi: x at which psi, guess and lapse rates included, reaches the "
               "level");
    CutSection(out, outcome, s, request.psiSlopes, psi,
               s.logSlopes ? "Slopes on psi: dpsi/d(log10 x) at the thresholds on psi"
                           : "Slopes on psi: dpsi/dx at the thresholds on psi");
  }
  PosteriorSection(out, outcome, request);
  FitSection(out, outcome, request);
  return out.str();
}

}  // namespace kelvora::jobs
