// The table of every preference key, for the help texts and the documentation.
#include "prefs/option_table.h"

#include <cctype>
#include <string>

namespace kelvora {

namespace {

// Holds the help text for the preference keys in two constant tables and looks up the row for a
// key that someone types. kOptions has a row per key and kMembers a row per bundle member, so a
// member key such as write_th_lims has no row of its own: FindOptionHelp puts it together from a
// bundle key and a suffix when the direct search fails. Lower first brings the typed key to the
// spelling used in the tables. OptionTable and BundleMembers hand out the tables themselves with
// their lengths. Nothing here is written after start-up, so the pointers returned stay valid for
// the whole run.
constexpr char kModel[] = "Model";
// Rows under this heading come in threes, limits, prior and fix, for alpha, beta, gamma, lambda,
// shift and slope in turn. Limits are shorthand for a flat prior. Shift and slope describe the
// curve at F = 0.5, which alpha and beta also determine, so their fix_ rows exclude #fix_alpha,
// #fix_beta and their priors.
constexpr char kParams[] = "Parameters: priors and fixed values";
// Covers the starting point of the fit, whether parameters are fitted at all, and the console
// report. The fallback of est_gamma depends on #n_intervals: 4 intervals give 1/4 = 0.25, while
// yes/no starts at 0.01.
constexpr char kFit[] = "Fitting";
// Besides the keys that shape the simulated data, this group holds threads, which by its row
// changes no result, and three adaptive_ keys whose rows say that any value is refused.
constexpr char kSims[] = "Simulations";
// The overdispersion row gives a variance formula. With n = 40, psi = 0.75 and rho = 0.1 it is 40
// x 0.75 x 0.25 x (1 + 39 x 0.1) = 7.5 x 4.9 = 36.75; with rho = 0 the last factor is 1 and the
// binomial 7.5 is left.
constexpr char kStats[] = "Thresholds, slopes and statistics";
// Data can come as one text, #data, or column by column through the data_ keys. The same block of
// 20 correct and 20 wrong at x = 1 reads 1 0.5 40 as XYN, 1 20 20 as XRW and 1 20 40 as XRN, so
// the layout decides what the numbers mean.
constexpr char kData[] = "Data";
// Apart from write_format, each row here names a result to write. The six bundle rows, write_pa,
// write_th, write_sl, write_psi_th, write_psi_sl and write_st, also answer for their member keys,
// so FindOptionHelp depends on them being present.
constexpr char kOutput[] = "Output";

// Shared by the rows whose key changes the fitted curve, so that they describe the effect in the
// same words. An edit here changes the help of all of them at once.
constexpr char kAllFitted[] = "est, sim and every threshold, slope and statistic";
// Shared by the rows that decide how many data sets are simulated and from what, such as runs,
// random_seed and gen_params. The refit row has its own shorter text, because it changes only how
// the statistics of each simulated set are taken.
constexpr char kSimulated[] =
    "sim, simstats, ldot and the sim, cpe, quant, lims, bc, acc, t1, t2, tlims of every bundle";
// For the write_ keys that only send out a result: they add a workspace variable and change no
// computed number.
constexpr char kOwnResult[] = "its own workspace result";

// Fields are matched by position: group, key, value, fallback, meaning, affects, example. All
// seven are plain strings, so two swapped fields still compile, and a lost comma joins two
// literals and shifts the rest, leaving the last field null. Keys must be lower case and without
// '#', because the lookup compares them exactly with a lowered key. Rows of one group stand
// together, in the order of the heading constants above. The fallback is text for the reader, not
// a value used here, so a changed default must be changed here by hand.
const OptionHelp kOptions[] = {
    {kModel, "shape", "NAME", "logistic",
     "shape of F: cumulative Gaussian, Gumbel, logistic, Weibull or linear (a leading part "
     "of the name will do)",
     "every result", "#shape Weibull"},
    {kModel, "n_intervals", "N", "2",
     "alternatives per trial: N > 1 is N-alternative forced choice (gamma fixed at 1/N), "
     "1 is yes/no (gamma fitted)",
     "every result", "#n_intervals 4"},
    {kModel, "lambda_equals_gamma", "true|false", "false",
     "force the lapse rate lambda to equal the guess rate gamma (gamma then has lambda's prior "
     "and none of its own)",
     kAllFitted,
     "#n_intervals 1\n#lambda_equals_gamma true"},
    {kModel, "max_tail_drift", "V", "no bound",
     "bound F at #x_at_chance to [0, V] (NaN or a V of 1 or more: no bound)", kAllFitted,
     "#max_tail_drift 0.05"},
    {kModel, "x_at_chance", "X", "0", "the stimulus value without signal, where "
     "#max_tail_drift bounds F", kAllFitted, "#x_at_chance 0.5\n#max_tail_drift 0.1"},

    {kParams, "alpha_limits", "LO HI", "no prior", "flat prior confining alpha to [LO, HI]",
     kAllFitted, "#alpha_limits 1 5"},
    {kParams, "alpha_prior", "KIND ARGS", "no prior",
     "prior on alpha, one of: none | flat LO HI | cosine LO HI | beta LO HI A B | "
     "Gaussian MEAN SD | fixed V",
     kAllFitted, "#alpha_prior Gaussian 3 1"},
    {kParams, "fix_alpha", "V", "free", "hold alpha at V (NaN: free)", kAllFitted,
     "#fix_alpha 3"},
    {kParams, "beta_limits", "LO HI", "no prior", "flat prior confining beta to [LO, HI]",
     kAllFitted, "#beta_limits 1 10"},
    {kParams, "beta_prior", "KIND ARGS", "no prior", "prior on beta (kinds as #alpha_prior)",
     kAllFitted, "#beta_prior cosine 0 20"},
    {kParams, "fix_beta", "V", "free", "hold beta at V (NaN: free)", kAllFitted,
     "#fix_beta 4"},
    {kParams, "gamma_limits", "LO HI", "flat on [0, 0.05] when #n_intervals is 1",
     "flat prior confining the guess rate gamma to [LO, HI]", kAllFitted,
     "#n_intervals 1\n#gamma_limits 0 0.1"},
    {kParams, "gamma_prior", "KIND ARGS", "flat on [0, 0.05] when #n_intervals is 1",
     "prior on gamma (kinds as #alpha_prior)", kAllFitted,
     "#n_intervals 1\n#gamma_prior beta 0 0.2 2 20"},
    {kParams, "fix_gamma", "V", "1/N for N > 1 intervals, else free",
     "hold gamma at V (NaN: free)", kAllFitted, "#fix_gamma 0.45"},
    {kParams, "lambda_limits", "LO HI", "flat on [0, 0.05]",
     "flat prior confining the lapse rate lambda to [LO, HI]", kAllFitted,
     "#lambda_limits 0 0.1"},
    {kParams, "lambda_prior", "KIND ARGS", "flat on [0, 0.05]",
     "prior on lambda (kinds as #alpha_prior; none: free without prior)", kAllFitted,
     "#lambda_prior cosine 0 0.06"},
    {kParams, "fix_lambda", "V", "free (within its prior)", "hold lambda at V (NaN: free)",
     kAllFitted, "#fix_lambda 0"},
    {kParams, "shift_limits", "LO HI", "no prior",
     "flat prior confining the threshold at F = 0.5 to [LO, HI]", kAllFitted,
     "#shift_limits 2 4"},
    {kParams, "shift_prior", "KIND ARGS", "no prior",
     "prior on the threshold at F = 0.5 (kinds as #alpha_prior)", kAllFitted,
     "#shift_prior Gaussian 3 0.5"},
    {kParams, "fix_shift", "X", "not fixed",
     "hold the threshold at F = 0.5 at X (not with #fix_alpha, #fix_beta or their priors)",
     kAllFitted, "#fix_shift 2.8"},
    {kParams, "slope_limits", "LO HI", "no prior",
     "flat prior confining the slope at F = 0.5 to [LO, HI]", kAllFitted,
     "#slope_limits 0.1 1"},
    {kParams, "slope_prior", "KIND ARGS", "no prior",
     "prior on the slope at F = 0.5 (kinds as #alpha_prior)", kAllFitted,
     "#slope_prior Gaussian 0.5 0.2"},
    {kParams, "fix_slope", "S", "not fixed",
     "hold the slope at F = 0.5 at S (not with #fix_alpha, #fix_beta or their priors)",
     kAllFitted, "#fix_slope 0.5"},

    {kFit, "est_gamma", "V", "1/N, or 0.01 for yes/no",
     "starting guess for a free gamma (0 to 1)", "the starting point of the fit",
     "#n_intervals 1\n#est_gamma 0.02"},
    {kFit, "est_lambda", "V", "0.01", "starting guess for a free lambda (0 to 1)",
     "the starting point of the fit", "#est_lambda 0.02"},
    {kFit, "mesh_resolution", "N", "11",
     "grid points per parameter in the search for a starting point (at least 5)",
     "the starting point of the fit", "#mesh_resolution 21"},
    {kFit, "mesh_iterations", "N", "10", "zoom steps of that grid search (at least 3)",
     "the starting point of the fit", "#mesh_iterations 20"},
    {kFit, "compute_params", "true|false", "true",
     "fit parameters, thresholds and slopes (false: goodness of fit only)",
     "est, sim, ldot, fisher, cov and the parameter, threshold and slope bundles",
     "#compute_params false\n#gen_params 3 4 0.5 0.01\n#runs 20"},
    {kFit, "verbose", "true|false", "true",
     "print the engine's report (model, fit, seed, time) on the console", "no result",
     "#verbose false"},

    {kSims, "runs", "N", "0 (fit only)",
     "number of simulated data sets of the parametric bootstrap", kSimulated, "#runs 999"},
    {kSims, "random_seed", "N", "chosen afresh (#write_random_seed tells which)",
     "seed of the simulations, 0 to 2147483647: the same seed, the same simulations",
     kSimulated, "#runs 100\n#random_seed 12345"},
    {kSims, "threads", "N", "0 (one per core)",
     "threads the refits of the simulations run on, 0 to 1024 (1: on the calling thread); "
     "the results are the same for every N",
     "no result", "#runs 999\n#threads 4"},
    {kSims, "gen_params", "A B G L", "simulate from the fit",
     "simulate from these alpha, beta, gamma, lambda instead of the fit", kSimulated,
     "#gen_params 3 4 0.5 0.01\n#runs 100"},
    {kSims, "gen_shape", "NAME", "the fitting shape",
     "shape of F for the simulations (needs #gen_params when it is not #shape)", kSimulated,
     "#gen_shape Gumbel\n#gen_params 1 4 0.5 0.01\n#runs 100"},
    {kSims, "gen_values", "P1 P2 ...", "simulate from the fit",
     "simulate from these probabilities correct, one per block, instead of the fit",
     kSimulated, "#gen_values 0.5 0.55 0.6 0.7 0.8 0.9 1 1\n#runs 100"},
    {kSims, "refit", "true|false", "true when simulating from the fit",
     "statistics of each simulated data set from its refitted curve (false: from the "
     "generating curve)",
     "simstats, st.cpe", "#runs 100\n#refit false"},
    {kSims, "adaptive_method", "TEXT", "none",
     "adaptive procedures are not available: any value is refused", "none", ""},
    {kSims, "adaptive_params", "N1 N2 ...", "none",
     "adaptive procedures are not available: any value is refused", "none", ""},
    {kSims, "adaptive_limits", "LO HI", "none",
     "adaptive procedures are not available: any value is refused", "none", ""},

    {kStats, "cuts", "F1 F2 ...", "0.2 0.5 0.8",
     "levels of F at which thresholds and slopes are taken (percent when any is above 1; "
     "NaN: none)",
     "every threshold and slope result", "#cuts 0.25 0.5 0.75"},
    {kStats, "psi_cuts", "P1 P2 ...", "none",
     "levels of psi, guess and lapse rates included, at which thresholds and slopes dpsi/dx "
     "are taken: 0.75 is 75% correct (percent when any is above 1); a level the fitted psi "
     "never reaches gives NaN",
     "the psi threshold and slope bundles", "#psi_cuts 0.75\n#write_psi_th pth"},
    {kStats, "conf", "P1 P2 ...", "0.023 0.159 0.841 0.977",
     "confidence levels of the limits (percent when any is above 1)",
     "quant and lims of every bundle", "#runs 200\n#conf 2.5 97.5"},
    {kStats, "slope_opt", "linear x|log x", "linear x",
     "slopes per unit of x, or per log10 unit of x", "every slope result",
     "#slope_opt log x"},
    {kStats, "compute_stats", "true|false", "true",
     "compute the goodness of fit: deviance D, r_pd and r_kd",
     "stats, simstats and the statistics bundle", "#compute_stats false"},
    {kStats, "do_bootstrap_t", "true|false", "false",
     "compute the bootstrap-t terms t1 and t2 and the bootstrap-t limits tlims of every bundle",
     "t1, t2 and tlims of every bundle",
     "#runs 100\n#do_bootstrap_t true\n#write_th th"},
    {kStats, "calibrate", "R2", "0 (none)",
     "calibrated percentile limits by the double bootstrap: R2 inner data sets refitted for "
     "each simulation",
     "clims of every bundle", "#runs 99\n#calibrate 19\n#write_th_clims tc"},
    {kStats, "posterior", "none|grid", "none",
     "the posterior of the free parameters on a grid around the fit, under the job's priors (a "
     "parameter without one is flat on the grid: beta on a log scale): mean, median, mode and "
     "credible limits at the levels of #conf",
     "post of every bundle, post_grid, post_marginals, post_band, post_evaluations",
     "#posterior grid\n#write_th_post tp"},
    {kStats, "profile", "true|false", "false",
     "profile-likelihood limits of every free parameter, threshold and slope at the levels of "
     "#conf: where the signed root of twice the profile log posterior's drop reaches the "
     "level's normal quantile, the other parameters maximised again",
     "plims of every bundle", "#profile true\n#write_th_plims tp"},
    {kStats, "overdispersion", "none|beta-binomial", "none",
     "with #posterior grid: each block's count beta-binomial with mean psi and dispersion rho "
     "(variance n psi (1 - psi) (1 + (n - 1) rho)), rho flat on [0, 0.2] and marginalised on "
     "the grid",
     "post of every bundle and every post_ result, post_dispersion, post_dispersion_test",
     "#posterior grid\n#overdispersion beta-binomial\n#write_post_dispersion rho"},
    {kStats, "sens", "N", "8",
     "number of parameter sets on the boundary of the sensitivity region (0 to 16)",
     "sens_params, in_region", "#runs 200\n#sens 4\n#write_sens_params sp"},
    {kStats, "sens_coverage", "V", "0.5",
     "share of the simulations the sensitivity region holds (percent when above 1)",
     "sens_params, in_region", "#runs 200\n#sens_coverage 68\n#write_in_region inside"},

    {kData, "matrix_format", "XYN|XRW|XRN", "guessed from the numbers",
     "what the data columns are: x with proportion correct and trials, with correct and "
     "wrong, or with correct and trials",
     "every result", "#matrix_format xrw"},
    {kData, "data", "X1 C1 D1 X2 ...", "none",
     "the data as text, three numbers per block (a data argument wins)", "every result",
     "#data\n1 20 20\n2 30 10\n3 38 2\n4 40 0"},
    {kData, "data_x", "X1 X2 ...", "none", "stimulus values, one per block", "every result",
     "#data_x 1 2 3 4\n#data_y 0.5 0.75 0.95 1\n#data_n 40 40 40 40"},
    {kData, "data_y", "P1 P2 ...", "none", "proportions (or percentages) correct",
     "every result", "#data_x 1 2 3 4\n#data_y 50 75 95 100\n#data_n 40 40 40 40"},
    {kData, "data_n", "N1 N2 ...", "none", "numbers of trials", "every result",
     "#data_x 1 2 3\n#data_y 0.5 0.8 1\n#data_n 20 20 20"},
    {kData, "data_right", "R1 R2 ...", "none", "numbers correct", "every result",
     "#data_x 1 2 3 4\n#data_right 20 30 38 40\n#data_wrong 20 10 2 0\n#matrix_format xrw"},
    {kData, "data_wrong", "W1 W2 ...", "none", "numbers wrong", "every result",
     "#data_x 1 2 3\n#data_right 10 16 20\n#data_wrong 10 4 0\n#matrix_format xrw"},

    {kOutput, "write_format", "FORMAT", "%lg",
     "printf format of the numbers in text results (at most 12 characters)",
     "how text results print", "#write_format %.17g"},
    {kOutput, "write_pa", "[-a] NAME", "not written",
     "the parameter bundle as the struct NAME (NAME.est, NAME.sim, ...)", kOwnResult,
     "#write_pa fit"},
    {kOutput, "write_th", "[-a] NAME", "not written",
     "the threshold bundle as the struct NAME; #write_th_lims NAME writes one member",
     kOwnResult, "#runs 100\n#write_th th\n#write_th_lims tl"},
    {kOutput, "write_sl", "[-a] NAME", "not written",
     "the slope bundle as the struct NAME; #write_sl_est NAME writes one member", kOwnResult,
     "#write_sl sl"},
    {kOutput, "write_psi_th", "[-a] NAME", "not written",
     "the bundle of thresholds at the levels of #psi_cuts (psi, not F) as the struct NAME; "
     "#write_psi_th_lims NAME writes one member",
     kOwnResult, "#runs 100\n#psi_cuts 0.75\n#write_psi_th pth"},
    {kOutput, "write_psi_sl", "[-a] NAME", "not written",
     "the bundle of slopes dpsi/dx at the thresholds of #psi_cuts as the struct NAME", kOwnResult,
     "#psi_cuts 0.75\n#write_psi_sl psl"},
    {kOutput, "write_st", "[-a] NAME", "not written",
     "the statistics bundle (est, sim, cpe) as the struct NAME", kOwnResult,
     "#runs 100\n#write_st gof"},
    {kOutput, "write_random_seed", "[-a] NAME", "not written", "the random seed used",
     kOwnResult, "#write_random_seed seed"},
    {kOutput, "write_fisher", "[-a] NAME", "not written",
     "expected Fisher information at the estimate, 4 x 4", kOwnResult,
     "#write_fisher fisher"},
    {kOutput, "write_cov", "[-a] NAME", "not written",
     "parameter covariance, the inverse of the Fisher information, 4 x 4", kOwnResult,
     "#write_cov cov"},
    {kOutput, "write_post_grid", "[-a] NAME", "not written",
     "the grid of #posterior grid, one column per parameter (NaN where fixed): its lower and "
     "upper ends, points, log scale (1), the shares of the mass in the end nodes, and whether "
     "each end is an edge of the prior's support (1)",
     kOwnResult, "#posterior grid\n#write_post_grid grid"},
    {kOutput, "write_post_marginals", "[-a] NAME", "not written",
     "the marginal posterior of each free parameter (#posterior grid): its nodes and density in "
     "columns 2p - 1 and 2p for alpha, beta, gamma, lambda",
     kOwnResult, "#posterior grid\n#write_post_marginals marginals"},
    {kOutput, "write_post_band", "[-a] NAME", "not written",
     "the credible band of psi (#posterior grid): x over the data's range, the posterior median "
     "of psi(x), then its credible limits at the levels of #conf",
     kOwnResult, "#posterior grid\n#write_post_band band"},
    {kOutput, "write_post_evaluations", "[-a] NAME", "not written",
     "the log posterior's evaluations that #posterior grid took (the search of its ranges and "
     "every grid)",
     kOwnResult, "#posterior grid\n#write_post_evaluations evaluations"},
    {kOutput, "write_post_dispersion", "[-a] NAME", "not written",
     "the dispersion rho of #overdispersion beta-binomial: its posterior mean, median and "
     "mode, then its credible limits at the levels of #conf",
     kOwnResult, "#posterior grid\n#overdispersion beta-binomial\n#write_post_dispersion rho"},
    {kOutput, "write_post_dispersion_test", "[-a] NAME", "not written",
     "the test of rho = 0 (#overdispersion beta-binomial): the likelihood-ratio statistic from "
     "the grid and its p (half a chi-square's with one degree of freedom)",
     kOwnResult, "#posterior grid\n#overdispersion beta-binomial\n"
     "#write_post_dispersion_test test"},
    {kOutput, "write_ldot", "[-a] NAME", "not written",
     "the ldot output again: gradient of each simulation's log posterior", kOwnResult,
     "#runs 20\n#write_ldot grad"},
    {kOutput, "write_sens_params", "[-a] NAME", "not written",
     "parameter sets on the boundary of the sensitivity region, one per row", kOwnResult,
     "#runs 100\n#write_sens_params sp"},
    {kOutput, "write_failed_refits", "[-a] NAME", "not written",
     "how many simulated data sets could not be refitted (their rows are NaN and count in no "
     "statistic)",
     kOwnResult, "#runs 100\n#write_failed_refits failed"},
    {kOutput, "write_unconverged_refits", "[-a] NAME", "not written",
     "how many simulated data sets were refitted short of the maximum (the polish found no "
     "ascent before its stopping rule was met); their rows count like the others",
     kOwnResult, "#runs 100\n#write_unconverged_refits short"},
    {kOutput, "write_converged", "[-a] NAME", "not written",
     "1 when the fit of the data reached the maximum of the posterior (the polish's stopping "
     "rule met), 0 when it stopped short",
     kOwnResult, "#write_converged converged"},
    {kOutput, "write_at_bound", "[-a] NAME", "not written",
     "for alpha, beta, gamma and lambda: -1 where the fit of the data lies on (or within 1% "
     "of) the lower bound of the parameter's prior or of the steepness guard, 1 on the upper, "
     "0 on neither; the engine warns of each that an option can widen",
     kOwnResult, "#write_at_bound on"},
    {kOutput, "write_in_region", "[-a] NAME", "not written",
     "1 for each simulation inside the sensitivity region, else 0", kOwnResult,
     "#runs 100\n#write_in_region inside"},
    {kOutput, "write_y_sim", "[-a] NAME", "not written",
     "simulated proportions correct, one row per simulation, one column per block",
     kOwnResult, "#runs 20\n#write_y_sim ysim"},
    {kOutput, "write_residuals", "[-a] NAME", "not written",
     "each block's x, trials, fitted psi and deviance residual, one row per block in the "
     "order given (the goodness-of-fit figure's points)",
     kOwnResult, "#write_residuals res"},
    {kOutput, "write_r_sim", "[-a] NAME", "not written",
     "simulated numbers correct, one row per simulation, one column per block", kOwnResult,
     "#runs 20\n#write_r_sim rsim"},
    {kOutput, "write_data", "[RUN,] NAME", "not written",
     "the data set of simulation RUN, in the layout of #matrix_format", kOwnResult,
     "#runs 20\n#write_data 17, sample"},
    {kOutput, "write_adaptive_output", "[-a] NAME", "not written",
     "adaptive procedures are not available: always empty", kOwnResult,
     "#write_adaptive_output ao"},
    {kOutput, "write_adaptive_target", "[-a] NAME", "not written",
     "adaptive procedures are not available: always empty", kOwnResult,
     "#write_adaptive_target at"},
};

// Suffixes stand without the underscore, which FindOptionHelp adds. The set must match
// kBundleSuffixes in prefs/output_naming.cpp, and the rows marked true must match kStatsSuffixes
// there; a new member needs both files. Rows counted in levels follow #conf: its four default
// levels give lims 4 rows and post 3 + 4 = 7. The formula for tlims takes the opposite tail: with
// est = 3 and p = 0.977 it reads the 0.023 quantile of t1, and if that is 2.5 the limit is 2 x 3 -
// 2.5 = 3.5.
const BundleMemberHelp kMembers[] = {
    {"est", "1", "the estimate from the data (from #gen_params when simulating from them)",
     true},
    {"sim", "runs", "one row per simulated data set; NaN where a refit failed", true},
    {"cpe", "1", "share of the simulations at or below the estimate", true},
    {"deriv", "4", "derivatives with respect to alpha, beta, gamma, lambda", false},
    {"lff", "4", "least-favourable direction: cov x deriv, scaled to unit length", false},
    {"bc", "1", "BCa bias correction z0", false},
    {"acc", "1", "BCa acceleration a", false},
    {"lims", "levels", "BCa confidence limits, one row per level of #conf", false},
    {"quant", "levels", "percentile limits, one row per level of #conf", false},
    {"t1", "runs", "bootstrap-t values with the delta-method variance (#do_bootstrap_t)",
     false},
    {"t2", "runs", "bootstrap-t values with the least-favourable variance (#do_bootstrap_t)",
     false},
    {"tlims", "levels",
     "bootstrap-t limits, one row per level of #conf (#do_bootstrap_t): 2 est - Q(1 - p) of t1",
     false},
    {"clims", "levels",
     "calibrated percentile limits, one row per level of #conf (#calibrate); the extreme "
     "simulation, a one-sided limit, where the calibrated level lies beyond the runs",
     false},
    {"clevels", "levels", "the calibrated levels at which clims are read (#calibrate)", false},
    {"ccensored", "1",
     "simulations whose inner estimates all lie on one side of the estimate (#calibrate)",
     false},
    {"plims", "levels",
     "profile-likelihood limits, one row per level of #conf (#profile true); +-Inf where the "
     "profile never drops far enough", false},
    {"post", "3 + levels",
     "the grid posterior (#posterior grid): mean, median and mode, then the equal-tailed "
     "credible limits, one row per level of #conf", false},
};

// Brings a typed key to the spelling of the tables: "#Write_TH" becomes "write_th". The text must
// not be null, since a std::string is built from it. Blanks are kept, so a key with a space around
// it finds no row.
std::string Lower(const char* text) {
  std::string s = text;
  // Removes one '#' at most, so "##shape" becomes "#shape" and matches nothing. The test for an
  // empty string comes first, and a lone '#' ends up empty, which is no key either.
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  // std::tolower is defined only for EOF and values that fit an unsigned char. Where char is
  // signed, a byte above 127 would be negative, hence the cast before the call.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Gives the whole table for listing, in the order it is written. The count is stored without a
// check, so the caller must pass a valid pointer. It comes from the array's own size, so an added
// row is counted without further edits.
const OptionHelp* OptionTable(size_t* count) {
  *count = sizeof kOptions / sizeof kOptions[0];
  return kOptions;
}

// Works as OptionTable does, and count must again be valid. The list is that of a full bundle; for
// the statistics bundle a caller has to keep only the rows whose stats flag is set.
const BundleMemberHelp* BundleMembers(size_t* count) {
  *count = sizeof kMembers / sizeof kMembers[0];
  return kMembers;
}

// Searches in two steps: first the keys with a row of their own, then each bundle key joined with
// each member suffix. For "#WRITE_TH_LIMS" the first step finds nothing, the second matches
// write_th with lims, so `member` points to the lims row and the write_th row is returned. A
// caller tells a bundle from one of its members by whether `member` was set. The key must not be
// null, but `member` may be when that detail is not wanted.
const OptionHelp* FindOptionHelp(const char* key, const BundleMemberHelp** member) {
  const std::string wanted = Lower(key);
  // Cleared before the search, so that a plain key or an unknown one does not leave the caller
  // with a member from an earlier lookup.
  if (member != nullptr) *member = nullptr;
  // A plain scan with an exact comparison of contents. The first match wins, so a second row with
  // the same key would be unreachable. Unlike #shape values, keys cannot be shortened: "n_inter"
  // finds nothing.
  for (const OptionHelp& o : kOptions)
    if (wanted == o.key) return &o;
  // The bundles that have members. The five full ones take 17 suffixes each and write_st takes 3,
  // so 88 member keys are recognised without a row for each. A new bundle has to be added to this
  // list as well as to kOptions.
  for (const char* bundle :
       {"write_pa", "write_th", "write_sl", "write_psi_th", "write_psi_sl", "write_st"}) {
    for (const BundleMemberHelp& m : kMembers) {
      // The statistics bundle has only est, sim and cpe, so write_st_lims is passed over here and
      // ends as unknown, while write_th_lims is found. Making a std::string compares the
      // characters; two bare pointers would compare addresses.
      if (bundle == std::string("write_st") && !m.stats) continue;
      // Compares the whole joined name, not just its start. That keeps write_psi_th_est from
      // matching write_th, and t1 from being confused with tlims, so the order of bundles and
      // members does not affect the answer.
      if (wanted != std::string(bundle) + "_" + m.suffix) continue;
      // Points into kMembers, so the caller must not free it.
      if (member != nullptr) *member = &m;
      // The second call finds the bundle's own row in the first loop and goes no deeper, as long
      // as each bundle listed above has a row in kOptions. `member` is left out on purpose:
      // passing it on would clear the value just set.
      return FindOptionHelp(bundle);
    }
  }
  // Reached for an unknown key, an unknown suffix or an empty string. `member` is then null too,
  // if it was given.
  return nullptr;
}

}  // namespace kelvora
