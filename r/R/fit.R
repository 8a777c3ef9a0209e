# kelvora_fit(): one job on the engine, its results as an object of class kelvora_fit.

param_names <- c("alpha", "beta", "gamma", "lambda")
stat_names <- c("D", "r_pd", "r_kd")
# The engine's names of its five outputs ($outputs) and of the members of a bundle ($members).
result_names <- function() .Call(C_kelvora_result_names)

# The write keys that deliver the bundles and the other whole results, with the variable
# each is written to and the element of the fit object it becomes; those of the grid
# posterior only for a job with a #posterior key (and of the dispersion, #overdispersion),
# those of the thresholds on psi only for a job with #psi_cuts.
result_keys <- data.frame(
  key = c("WRITE_PA", "WRITE_TH", "WRITE_SL", "WRITE_ST", "WRITE_FISHER", "WRITE_COV",
          "WRITE_RANDOM_SEED", "WRITE_POST_GRID", "WRITE_POST_MARGINALS", "WRITE_POST_BAND",
          "WRITE_POST_EVALUATIONS", "WRITE_POST_DISPERSION", "WRITE_POST_DISPERSION_TEST",
          "WRITE_PSI_TH", "WRITE_PSI_SL"),
  variable = c("kelvora_params", "kelvora_thresholds", "kelvora_slopes", "kelvora_stats",
               "kelvora_fisher", "kelvora_cov", "kelvora_seed", "kelvora_post_grid",
               "kelvora_post_marginals", "kelvora_post_band", "kelvora_post_evaluations",
               "kelvora_post_dispersion", "kelvora_post_dispersion_test",
               "kelvora_psi_thresholds", "kelvora_psi_slopes"),
  element = c("params", "thresholds", "slopes", "gof", "fisher", "cov", "seed", "post_grid",
              "post_marginals", "post_band", "post_evaluations", "post_dispersion",
              "post_dispersion_test", "psi_thresholds", "psi_slopes"),
  needs = rep(c("", "POSTERIOR", "OVERDISPERSION", "PSI_CUTS"), c(7, 4, 2, 2)),
  stringsAsFactors = FALSE)

# The job's preference text and data matrix. `dots` and `named` are lists of options.
make_job <- function(data, prefs, dots, named, verbose, columns = list()) {
  if (!is.logical(verbose) || length(verbose) != 1L || is.na(verbose))
    stop("verbose must be TRUE or FALSE", call. = FALSE)
  d <- job_data(data, columns)
  if (!is.null(d$format) && any(toupper(names(dots)) == "MATRIX_FORMAT"))
    stop("matrix_format cannot be given with a data frame: its column names say the layout",
         call. = FALSE)
  lines <- c(prefs_lines(prefs), options_text(c(dots, named)),
             if (!is.null(d$format)) paste("#matrix_format", d$format),
             if (!verbose) "#verbose FALSE")
  text <- job_text(lines)
  # A result the caller names with a write key of their own stays theirs (see `results`).
  for (i in seq_len(nrow(result_keys))) {
    needs <- result_keys$needs[i]
    if (nzchar(needs) && !prefs_have_key(text, needs)) next
    if (!prefs_have_key(text, result_keys$key[i]))
      lines <- c(lines, paste0("#", result_keys$key[i], " ", result_keys$variable[i]))
  }
  format <- d$format
  given <- toupper(names(dots)) == "MATRIX_FORMAT"
  if (is.null(format) && any(given) && is.character(dots[[which(given)[1]]]))
    format <- toupper(dots[[which(given)[1]]])
  list(prefs = job_text(lines), data = d$matrix, format = format,
       x_name = columns$x, correct_name = columns$correct)
}

# Runs a job; gives the console text, the warnings and then the error (if any) to R.
run_job <- function(job, verbose) {
  out <- .Call(C_kelvora_run_job, job$prefs, job$data)
  if (verbose && nzchar(out$console)) message(out$console, appendLF = FALSE)
  for (w in out$warnings) warning(w, call. = FALSE)
  if (!out$ok) engine_error(out$error)
  out
}

engine_error <- function(message) {
  stop(structure(class = c("kelvora_error", "error", "condition"),
                 list(message = message, call = NULL)))
}

label_columns <- function(m, names) {
  if (is.matrix(m) && ncol(m) == length(names)) colnames(m) <- names
  m
}

# The members of one bundle written to `variable` (variable.est, variable.sim, ...), in the
# engine's order.
bundle <- function(results, variable, columns = NULL) {
  prefix <- paste0(variable, ".")
  found <- results[startsWith(names(results), prefix)]
  if (length(found) == 0L) return(NULL)
  names(found) <- substring(names(found), nchar(prefix) + 1L)
  found <- found[order(match(names(found), result_names()$members))]
  if (!is.null(columns)) found <- lapply(found, label_columns, columns)
  found
}

# The grid posterior of a job that asked for one (posterior = "grid"), else NULL.
posterior_of <- function(results, levels) {
  grid <- results[["kelvora_post_grid"]]
  if (is.null(grid) || length(grid) == 0L) return(NULL)
  names <- c(param_names, "rho")[seq_len(ncol(grid))]
  dimnames(grid) <- list(c("lower", "upper", "points", "log", "lower_share", "upper_share",
                           "lower_bound", "upper_bound"), names)
  marginals <- results[["kelvora_post_marginals"]]
  colnames(marginals) <- as.vector(rbind(names, paste0(names, "_density")))
  band <- results[["kelvora_post_band"]]
  colnames(band) <- c("x", "median", levels)
  post <- list(grid = grid, marginals = marginals, band = band,
               evaluations = as.numeric(results[["kelvora_post_evaluations"]]))
  rho <- results[["kelvora_post_dispersion"]]
  if (length(rho) > 0) {
    post$dispersion <- setNames(as.vector(rho), c("mean", "median", "mode", levels))
    post$dispersion_test <- setNames(as.vector(results[["kelvora_post_dispersion_test"]]),
                                     c("statistic", "p"))
  }
  post
}

# Row names of the limits (the confidence levels) and column names of thresholds and slopes
# (the cuts), as the engine settled them.
label_levels <- function(members, columns, levels) {
  if (is.null(members)) return(NULL)
  lapply(setNames(names(members), names(members)), function(name) {
    m <- members[[name]]
    if (!is.null(columns) && ncol(m) == length(columns)) colnames(m) <- columns
    if (name %in% c("lims", "quant", "tlims", "clims", "clevels", "plims") && nrow(m) == length(levels))
      rownames(m) <- levels
    if (name == "post" && nrow(m) == length(levels) + 3L)
      rownames(m) <- c("mean", "median", "mode", levels)
    m
  })
}

fit_object <- function(out, job) {
  results <- out$results
  d <- out$description
  fit <- list()
  outputs <- result_names()$outputs
  for (name in outputs) fit[name] <- list(results[[name]])
  fit$est <- label_columns(fit$est, param_names)
  fit$sim <- label_columns(fit$sim, param_names)
  fit$ldot <- label_columns(fit$ldot, param_names)
  fit$stats <- label_columns(fit$stats, stat_names)
  fit$simstats <- label_columns(fit$simstats, stat_names)
  fit$params <- bundle(results, "kelvora_params", param_names)
  fit$thresholds <- bundle(results, "kelvora_thresholds")
  fit$slopes <- bundle(results, "kelvora_slopes")
  fit$gof <- bundle(results, "kelvora_stats", stat_names)
  levels <- sprintf("%g", d$conf)
  fit$params <- label_levels(fit$params, NULL, levels)
  fit$thresholds <- label_levels(fit$thresholds, sprintf("%g", d$cuts), levels)
  fit$slopes <- label_levels(fit$slopes, sprintf("%g", d$cuts), levels)
  fit$psi_thresholds <- label_levels(bundle(results, "kelvora_psi_thresholds"),
                                     sprintf("%g", d$psi_cuts), levels)
  fit$psi_slopes <- label_levels(bundle(results, "kelvora_psi_slopes"),
                                 sprintf("%g", d$psi_cuts), levels)
  square <- function(m) {
    if (is.matrix(m) && nrow(m) == 4L && ncol(m) == 4L) dimnames(m) <- list(param_names, param_names)
    m
  }
  fit$fisher <- square(results[["kelvora_fisher"]])
  fit$cov <- square(results[["kelvora_cov"]])
  fit$seed <- if (!is.null(results[["kelvora_seed"]])) as.integer(results[["kelvora_seed"]])
  fit$posterior <- posterior_of(results, levels)
  ours <- names(results) %in% outputs |
    startsWith(names(results), "kelvora_")
  fit$results <- results[!ours]
  fit$shape <- d$shape
  fit$cuts <- d$cuts
  fit$psi_cuts <- d$psi_cuts
  fit$conf <- d$conf
  fit$fixed <- setNames(d$fixed, param_names)
  fit$n_intervals <- d$n_intervals
  fit$tables <- out$tables
  fit$summary <- out$summary
  fit$job <- job
  structure(fit, class = "kelvora_fit")
}

#' Fit a psychometric function and bootstrap its confidence limits
#'
#' Runs one kelvora job: fits psi(x) = gamma + (1 - gamma - lambda) F(x; alpha, beta) to
#' blocks of trials by maximum likelihood (optionally with Bayesian priors) and, with
#' \code{runs > 0}, refits that many data sets simulated from the fit to give percentile and
#' BCa confidence limits of the parameters, thresholds and slopes, and the cumulative
#' probabilities of the goodness-of-fit statistics. The results equal those of the kelvora
#' command-line program for the same job bit for bit.
#'
#' Options given as arguments come after \code{prefs} in the job's preference text, so they
#' override the same keys there. An option given twice among the arguments is an error.
#'
#' Errors of the engine (a bad option, bad data, an impossible fit) are R errors of class
#' \code{kelvora_error} with the engine's message; its warnings are R warnings.
#'
#' \code{plot} draws the blocks as proportions correct (when the layout of the data is known:
#' a data frame, or \code{matrix_format} XRN or XRW), the fitted curve and each threshold with
#' its outermost confidence limits (BCa, or percentile where BCa has none). It uses ggplot2 when
#' it is installed and \code{getOption("kelvora.ggplot2", TRUE)} is true, base graphics
#' otherwise. The axis labels come from the data: the \code{x} column's name, and
#' "proportion correct" for a forced-choice task or "proportion of" the \code{correct}
#' column for a yes/no task. \code{plot(fit, type = "gof")} draws, in base graphics, each
#' block's deviance residual against x and against the fitted psi and a histogram of the
#' simulated deviances with the observed D marked, and returns what it drew (\code{x},
#' \code{psi}, \code{residuals}, \code{D}, \code{simulated}).
#'
#' @param data a data frame: with the columns that \code{x}, \code{correct} and
#'   \code{trials} or \code{wrong} name, or without them the columns \code{x} (stimulus
#'   level), \code{correct} (number correct) and either \code{trials} (number of trials) or
#'   \code{wrong} (number wrong), one row per block; or a numeric matrix of three columns,
#'   handed to the engine as it is (its layout is guessed unless \code{matrix_format} says
#'   it); or \code{NULL} when \code{prefs} holds the data (\code{#data} entries).
#' @param x,correct,trials,wrong for \code{kelvora_fit}: the names of the data frame's
#'   columns of the stimulus levels, the number correct and the number of trials or wrong of
#'   each block; with \code{x} and \code{correct} alone every row is one trial
#'   (\code{correct} 1/0 or TRUE/FALSE), and the rows are pooled into one block per stimulus
#'   level, in the order of their first rows. For the methods, \code{x} is a
#'   \code{kelvora_fit}.
#' @param prefs preference text: a character vector of lines such as
#'   \code{"#shape Weibull"}, or the lines of a job file.
#' @param ... further options, each named by its preference key and mapped one to one onto an
#'   entry \code{#key value}: \code{lambda_prior = "flat 0 0.06"}, \code{fix_lambda = 0},
#'   \code{do_bootstrap_t = TRUE}, \code{write_th_lims = "tl"}. Values are strings, numbers
#'   or numeric vectors (written exactly; \code{NA} as NaN) and \code{TRUE}/\code{FALSE}.
#' @param shape the shape of F: \code{"cumulative Gaussian"}, \code{"Gumbel"},
#'   \code{"linear"}, \code{"logistic"} (the default) or \code{"Weibull"}, or an
#'   abbreviation.
#' @param n_intervals 1 for a yes/no design, n for n-alternative forced choice (default 2).
#' @param runs number of simulated data sets (default 0: no bootstrap).
#' @param seed the random seed (preference key \code{random_seed}).
#' @param cuts performance levels (values of F) of the thresholds and slopes.
#' @param conf confidence levels of the limits.
#' @param threads threads for the refits of the simulations, where the engine offers them
#'   (preference key \code{threads}).
#' @param verbose \code{TRUE}: the engine's report is given through \code{message()};
#'   \code{FALSE}: no report (and \code{#verbose FALSE} is added to the job).
#' @return An object of class \code{kelvora_fit}, a list with
#' \item{est, stats, sim, simstats, ldot}{the engine's five outputs: the estimated parameters
#'   (alpha, beta, gamma, lambda), the deviance D and the correlations r_pd and r_kd of the
#'   data, the parameters and statistics of every simulated data set, and the log-likelihood
#'   gradients of the simulations.}
#' \item{params, thresholds, slopes, gof}{the bundles: lists of matrices named by their
#'   members (\code{est}, \code{sim}, \code{cpe}, \code{deriv}, \code{lff}, \code{bc},
#'   \code{acc}, \code{lims}, \code{quant}, \code{t1}, \code{t2}, \code{tlims} with the
#'   bootstrap-t, and
#'   \code{clims}, \code{clevels}, \code{ccensored} with \code{calibrate}, \code{post}
#'   with \code{posterior = "grid"}, \code{plims} with \code{profile = TRUE}); threshold and slope columns are named by the cuts, the
#'   rows of \code{lims}, \code{quant}, \code{tlims}, \code{clims} and \code{clevels} by the confidence
#'   levels, those of \code{post} \code{mean}, \code{median}, \code{mode} and the levels.}
#' \item{posterior}{with \code{posterior = "grid"}: the grid posterior, a list of
#'   \code{grid} (per parameter its ends, points, log scale, the mass in the end nodes and
#'   whether each end is an edge of its prior), \code{marginals} (nodes and density of each
#'   parameter), \code{band} (x, the median of psi(x) and its credible limits) and
#'   \code{evaluations}, with \code{overdispersion = "beta-binomial"} also
#'   \code{dispersion} (the mean, median, mode and credible limits of rho) and
#'   \code{dispersion_test} (the likelihood-ratio statistic of rho = 0 and its p); else
#'   \code{NULL}.}
#' \item{psi_thresholds, psi_slopes}{with \code{psi_cuts}: the same bundles of the thresholds
#'   and slopes dpsi/dx at levels of psi, the whole curve with its guess and lapse rates
#'   (\code{psi_cuts = 0.75} is 75\% correct in 2AFC), without \code{post} and
#'   \code{plims}; \code{NULL} without \code{psi_cuts}. A level the fitted psi never reaches
#'   is NaN.}
#' \item{fisher, cov}{the expected Fisher information and the parameter covariance (4 x 4).}
#' \item{seed}{the random seed of the run.}
#' \item{results}{results of write keys given by the caller, under their own names.}
#' \item{shape, cuts, psi_cuts, conf, fixed}{the shape, cuts, levels of psi and confidence
#'   levels as the engine settled them, and which parameters were fixed.}
#' \item{summary}{the readable summary that \code{print} and \code{summary} show: the
#'   model, the parameters with their bootstrap s.d., thresholds and slopes with percentile and
#'   BCa limits at every level, and the goodness of fit with its cumulative probabilities (the
#'   text of the command-line program's \code{--summary}).}
#' \item{tables}{the tidy tables \code{params}, \code{thresholds} and \code{slopes}, and with
#'   \code{psi_cuts} \code{psi_thresholds} and \code{psi_slopes} (\code{as.data.frame}).}
#' \item{job}{the preference text and data matrix that were run.}
#' @examples
#' blocks <- data.frame(x = c(1, 1.6, 1.8, 2.5, 3, 3.5, 4, 6),
#'                      correct = c(20, 23, 35, 40, 49, 52, 40, 40),
#'                      trials = c(40, 40, 60, 60, 60, 60, 40, 40))
#' fit <- kelvora_fit(blocks, shape = "Weibull", runs = 199, seed = 1, verbose = FALSE)
#' fit
#' as.data.frame(fit, table = "thresholds")
kelvora_fit <- function(data, prefs = NULL, ..., x = NULL, correct = NULL, trials = NULL,
                        wrong = NULL, shape, n_intervals, runs, seed, cuts, conf, threads,
                        verbose = TRUE) {
  named <- named_options(match.call(), environment())
  if (missing(data)) data <- NULL
  columns <- Filter(Negate(is.null), list(x = x, correct = correct, trials = trials,
                                           wrong = wrong))
  job <- make_job(data, prefs, list(...), named, verbose, columns)
  fit_object(run_job(job, verbose), job)
}
