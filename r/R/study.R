# kelvora_study(): a whole experiment from one data frame, through the study runner.

column_name <- function(value, what, data, optional = FALSE) {
  if (is.null(value)) {
    if (optional) return("")
    stop(what, " must name a column of data", call. = FALSE)
  }
  if (!is.character(value) || length(value) != 1L || is.na(value) || !nzchar(value))
    stop(what, " must be one column name", call. = FALSE)
  value
}

#' Fit every group of an experiment and compare the conditions
#'
#' Pools the rows of a data frame (one row per trial, or per block) into blocks per group,
#' fits and bootstraps each group as one kelvora job, and gives tidy tables of the parameters,
#' thresholds, slopes, fits and blocks, and the differences between groups that differ in one
#' grouping column.
#'
#' With \code{seed}, each group's seed is derived from it and the group's values of the
#' grouping columns, so adding or removing groups leaves the others' results unchanged.
#' A group that cannot be fitted has its message in \code{fits$status}; the others go on, and
#' one warning says how many failed. A table that cannot be read is an R error naming the row
#' and column.
#'
#' @param data a data frame.
#' @param x for \code{kelvora_study}: the name of the column of stimulus levels; for the
#'   methods: a \code{kelvora_study}.
#' @param correct the name of the column of outcomes: with neither \code{trials} nor
#'   \code{wrong}, one trial per row (1/0, TRUE/FALSE, yes/no, correct/incorrect); otherwise
#'   the number correct of the row's block.
#' @param trials,wrong the name of the column of the number of trials, or of the number
#'   wrong, of each row's block (at most one of the two).
#' @param by the names of the grouping columns; one fit per combination of their values.
#' @param prefs,...,shape,n_intervals,runs,seed,cuts,conf,threads the job's options,
#'   as for \code{\link{kelvora_fit}}; they apply to every group. \code{#data...},
#'   \code{#matrix_format} and \code{#write_...} keys are refused.
#' @param jobs groups fitted at once (0: one per core); the results do not depend on it.
#' @param verbose \code{TRUE}: each group's report through \code{message()}; by default a
#'   study is quiet.
#' @return A list of class \code{kelvora_study} with the data frames \code{params},
#' \code{thresholds}, \code{slopes}, \code{fits}, \code{blocks} and \code{comparisons}
#' (\code{NULL} without runs), with the columns of the kelvora study tables; \code{by}, the
#' study \code{seed}, \code{seed_given}, and \code{prefs}, the preference text each group was
#' run with.
#' @examples
#' set.seed(1)
#' trials <- expand.grid(level = c(1, 2, 3, 4, 5), rep = 1:20, condition = c("A", "B"))
#' shift <- ifelse(trials$condition == "A", 2.5, 3)
#' trials$response <- as.integer(runif(nrow(trials)) <
#'                               0.5 + 0.5 / (1 + exp(-(trials$level - shift) / 0.5)))
#' study <- kelvora_study(trials, x = "level", correct = "response", by = "condition",
#'                        runs = 99, seed = 3, verbose = FALSE)
#' study
#' @order 1
kelvora_study <- function(data, x, correct, trials = NULL, wrong = NULL, by = NULL,
                          prefs = NULL, ..., shape, n_intervals, runs, seed, cuts, conf,
                          threads, jobs = 0, verbose = FALSE) {
  if (!is.data.frame(data))
    stop("data must be a data frame with one row per trial or per block", call. = FALSE)
  if (!is.logical(verbose) || length(verbose) != 1L || is.na(verbose))
    stop("verbose must be TRUE or FALSE", call. = FALSE)
  if (!is.numeric(jobs) || length(jobs) != 1L || is.na(jobs) || jobs < 0 || jobs != floor(jobs))
    stop("jobs must be the number of groups to run at once (0: one per core)", call. = FALSE)
  if (!is.null(by) && (!is.character(by) || anyNA(by)))
    stop("by must name the grouping columns (a character vector)", call. = FALSE)
  roles <- c(column_name(if (missing(x)) NULL else x, "x", data),
             column_name(if (missing(correct)) NULL else correct, "correct", data),
             column_name(trials, "trials", data, optional = TRUE),
             column_name(wrong, "wrong", data, optional = TRUE))
  named <- named_options(match.call(), environment())
  # The engine's report of each group is shown with verbose = TRUE only; the job itself is
  # the same either way.
  text <- job_text(c(prefs_lines(prefs), options_text(c(list(...), named))))

  out <- .Call(C_kelvora_run_study, data, roles, as.character(by), text, as.double(jobs))
  if (!out$ok) engine_error(out$error)
  failed <- 0L
  for (group in out$groups) {
    label <- if (length(group$key)) paste(group$key, collapse = "/") else "all rows"
    if (verbose && nzchar(group$console))
      message("== ", label, "\n", group$console, appendLF = FALSE)
    for (w in group$warnings) warning(label, ": ", w, call. = FALSE)
    if (!group$ok) failed <- failed + 1L
  }
  if (failed > 0L)
    warning(sprintf("%d of %d groups could not be fitted: their messages are in fits$status",
                    failed, length(out$groups)), call. = FALSE)
  study <- out$tables
  study$by <- as.character(by)
  study$x <- roles[1]
  study$correct <- roles[2]
  study$n_intervals <- out$n_intervals
  study$seed <- out$seed
  study$seed_given <- out$seed_given
  study$prefs <- vapply(out$groups, function(g) g$prefs, "")
  structure(study, class = "kelvora_study")
}

#' @rdname kelvora_study
#' @order 2
#' @param digits significant digits of the printed numbers.
print.kelvora_study <- function(x, digits = 4, ...) {
  cat(sprintf("kelvora study: %d group%s%s, study seed %s\n", nrow(x$fits),
              if (nrow(x$fits) == 1) "" else "s",
              if (length(x$by)) paste0(" by ", paste(x$by, collapse = ", ")) else "",
              format(x$seed, scientific = FALSE)))
  failed <- x$fits$status != "ok"
  if (any(failed)) cat(sprintf("%d group(s) could not be fitted (see $fits$status)\n", sum(failed)))
  # The middle cut stands for the rest here; the tables hold every cut.
  cuts <- unique(x$thresholds$cut)
  mid <- if (length(cuts)) cuts[which.min(abs(cuts - 0.5))] else NA
  print_table(sprintf("\nThresholds at %g (BCa limits at each level):", mid),
              limits_table(x$thresholds[x$thresholds$cut == mid, , drop = FALSE],
                           c(x$by, "cut")), digits)
  if (!is.null(x$comparisons) && nrow(x$comparisons) > 0) {
    cmp <- x$comparisons
    cmp <- cmp[cmp$quantity == "threshold" & cmp$cut == mid, , drop = FALSE]
    shown <- limits_table(cmp, c(grep("_[12]$", names(cmp), value = TRUE), "difference"),
                          "quant")
    shown$p_two_sided <- cmp$p_two_sided
    print_table(sprintf("\nDifferences of the thresholds at %g (percentile limits):", mid),
                shown, digits)
  }
  cat("\nTables: params, thresholds, slopes, fits, blocks",
      if (!is.null(x$comparisons)) ", comparisons", "\n", sep = "")
  invisible(x)
}
