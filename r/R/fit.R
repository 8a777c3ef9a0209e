# kelvora_fit(): one job on the engine, its results as an object of class kelvora_fit.

param_names <- c("alpha", "beta", "gamma", "lambda")
stat_names <- c("D", "r_pd", "r_kd")
output_names <- c("est", "stats", "sim", "simstats", "ldot")
bundle_members <- c("est", "sim", "cpe", "deriv", "lff", "bc", "acc", "lims", "quant",
                    "t1", "t2")

# The write keys that deliver the bundles and the other whole results, with the variable
# each is written to and the element of the fit object it becomes.
result_keys <- data.frame(
  key = c("WRITE_PA", "WRITE_TH", "WRITE_SL", "WRITE_ST", "WRITE_FISHER", "WRITE_COV",
          "WRITE_RANDOM_SEED"),
  variable = c("kelvora_params", "kelvora_thresholds", "kelvora_slopes", "kelvora_stats",
               "kelvora_fisher", "kelvora_cov", "kelvora_seed"),
  element = c("params", "thresholds", "slopes", "gof", "fisher", "cov", "seed"),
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
# order of bundle_members.
bundle <- function(results, variable, columns = NULL) {
  prefix <- paste0(variable, ".")
  found <- results[startsWith(names(results), prefix)]
  if (length(found) == 0L) return(NULL)
  names(found) <- substring(names(found), nchar(prefix) + 1L)
  found <- found[order(match(names(found), bundle_members))]
  if (!is.null(columns)) found <- lapply(found, label_columns, columns)
  found
}

# Row names of the limits (the confidence levels) and column names of thresholds and slopes
# (the cuts), as the engine settled them.
label_levels <- function(members, columns, levels) {
  if (is.null(members)) return(NULL)
  lapply(setNames(names(members), names(members)), function(name) {
    m <- members[[name]]
    if (!is.null(columns) && ncol(m) == length(columns)) colnames(m) <- columns
    if (name %in% c("lims", "quant") && nrow(m) == length(levels)) rownames(m) <- levels
    m
  })
}

fit_object <- function(out, job) {
  results <- out$results
  d <- out$description
  fit <- list()
  for (name in output_names) fit[name] <- list(results[[name]])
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
  square <- function(m) {
    if (is.matrix(m) && nrow(m) == 4L && ncol(m) == 4L) dimnames(m) <- list(param_names, param_names)
    m
  }
  fit$fisher <- square(results[["kelvora_fisher"]])
  fit$cov <- square(results[["kelvora_cov"]])
  fit$seed <- if (!is.null(results[["kelvora_seed"]])) as.numeric(results[["kelvora_seed"]])
  ours <- names(results) %in% output_names |
    startsWith(names(results), "kelvora_")
  fit$results <- results[!ours]
  fit$shape <- d$shape
  fit$cuts <- d$cuts
  fit$conf <- d$conf
  fit$fixed <- setNames(d$fixed, param_names)
  fit$n_intervals <- d$n_intervals
  fit$tables <- out$tables
  fit$summary <- out$summary
  fit$job <- job
  structure(fit, class = "kelvora_fit")
}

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
