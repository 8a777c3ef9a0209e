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

# Grouping columns go to the runner as texts: dates and date-times as a CSV file holds them
# ("2020-03-01", "2020-03-01 12:30:00"), so that a data frame gives the groups and seeds of its
# file. Each column has a restorer that turns the texts of the results back into its type:
# integer, double, logical, factor (with its levels), Date and POSIXct; characters stay.
key_restorers <- function(data, by) {
  restorers <- list()
  for (name in by) {
    v <- data[[name]]
    if (is.factor(v)) {
      restorers[[name]] <- local({
        lv <- levels(v)
        ordered <- is.ordered(v)
        function(texts) factor(texts, levels = lv, ordered = ordered)
      })
    } else if (is.logical(v)) {
      restorers[[name]] <- function(texts) texts == "true"
    } else if (is.integer(v)) {
      restorers[[name]] <- function(texts) as.integer(texts)
    } else if (is.double(v) && !inherits(v, c("Date", "POSIXct"))) {
      restorers[[name]] <- function(texts) as.double(texts)
    } else if (inherits(v, "Date")) {
      restorers[[name]] <- function(texts) as.Date(texts)
    } else if (inherits(v, "POSIXct")) {
      tz <- attr(v, "tzone")
      restorers[[name]] <- local({
        zone <- if (is.null(tz)) "" else tz[[1]]
        function(texts) as.POSIXct(texts, tz = zone)
      })
    }
  }
  restorers
}

keys_as_texts <- function(data, restorers) {
  for (name in names(restorers))
    if (inherits(data[[name]], c("Date", "POSIXct"))) data[[name]] <- format(data[[name]])
  data
}

# The grouping columns of a result table (with `suffixes`: "_1" and "_2" for the
# comparisons) in the types of the input's columns.
restore_keys <- function(table, restorers, suffixes = "") {
  if (is.null(table) || nrow(table) == 0) return(table)
  for (name in names(restorers))
    for (column in paste0(name, suffixes))
      if (column %in% names(table)) table[[column]] <- restorers[[name]](table[[column]])
  table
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
#' and column: a missing value (\code{NA}) in a grouping column is one. Texts are handed over
#' as UTF-8 (a string marked as Latin-1 is converted; unmarked bytes that are not UTF-8 are
#' refused). Grouping columns come back in the tables with their type: integer, double,
#' logical, character, factor (with its levels), \code{Date} and \code{POSIXct}. Groups, and
#' so the rows of every table, the comparisons (second minus first) and the panels and colours
#' of \code{plot}, follow a factor's levels, else the order of their first rows. Counts
#' (\code{blocks}, \code{trials}, \code{correct}) and seeds are integers.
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
#' @param compare_within grouping columns on which compared groups must agree: with
#'   \code{by = c("subject", "condition")} and \code{compare_within = "subject"}, each
#'   subject's conditions are compared and no two subjects.
#' @param verbose \code{TRUE}: each group's report through \code{message()}; by default a
#'   study is quiet.
#' @param conditions the names of the columns whose levels are fitted jointly within each
#'   group of \code{by} (a unit), under one model (docs/joint.md).
#' @param model the joint model: a named list, one entry per parameter (\code{alpha},
#'   \code{beta}, \code{gamma}, \code{lambda}), each \code{"free"}, \code{"shared"},
#'   \code{"fixed"}, a number or a named numeric vector (fixed, by condition), a matrix (one
#'   column per condition: the parameter is theta times it) or \code{"~ column"} (a linear
#'   model over a numeric column); or its text, \code{"lambda=shared,beta=shared"}.
#' @param compare a model, or a list of them, given as its differences from \code{model}, each
#'   tested against it by likelihood ratio.
#' @param cl a cluster of the \pkg{parallel} package (\code{makePSOCKcluster},
#'   \code{makeForkCluster}, ...) whose workers have kelvora installed: the groups (with
#'   \code{conditions}, the units) are split into chunks that its workers run, and the results
#'   are the same bits as without it. A chunk whose worker reports an error runs once more; if
#'   it fails again, its groups are in the tables as groups that could not be fitted, with the
#'   reason in \code{fits$status}. A worker that dies ends the call with an error that says
#'   so: the cluster is then unusable. \code{jobs} is then the number of groups each chunk fits at
#'   once on its worker (0: one per core).
#' @param chunk_size with \code{cl}: groups (units) per chunk; by default about 64 chunks of 1
#'   to 16 each.
#' @return A list of class \code{kelvora_study} with its readable \code{summary} and the data frames \code{params},
#' \code{thresholds}, \code{slopes}, \code{fits}, \code{blocks} and \code{comparisons}
#' (\code{NULL} without runs), with \code{psi_cuts} also \code{psi_thresholds} and
#' \code{psi_slopes} (the thresholds and slopes at levels of psi, guess and lapse rates
#' included; \code{NULL} without), with the columns of the kelvora study tables;
#' \code{psi_cuts}, \code{by}, the
#' study \code{seed}, \code{seed_given}, and \code{prefs}, the preference text each group was
#' run with. With \code{conditions}, also \code{models}, \code{model_comparisons} and
#' \code{coefficients}, and \code{conditions}; \code{by} then ends with the conditions' columns.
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
                          threads, jobs = 0, compare_within = NULL, verbose = FALSE,
                          conditions = NULL, model = NULL, compare = NULL, cl = NULL,
                          chunk_size = NULL) {
  if (!is.data.frame(data))
    stop("data must be a data frame with one row per trial or per block", call. = FALSE)
  if (!is.logical(verbose) || length(verbose) != 1L || is.na(verbose))
    stop("verbose must be TRUE or FALSE", call. = FALSE)
  if (!is.numeric(jobs) || length(jobs) != 1L || is.na(jobs) || jobs < 0 || jobs != floor(jobs))
    stop("jobs must be the number of groups to run at once (0: one per core)", call. = FALSE)
  if (!is.null(by) && (!is.character(by) || anyNA(by)))
    stop("by must name the grouping columns (a character vector)", call. = FALSE)
  if (!is.null(compare_within) && (!is.character(compare_within) || anyNA(compare_within)))
    stop("compare_within must name grouping columns (a character vector)", call. = FALSE)
  if (!is.null(conditions) && (!is.character(conditions) || anyNA(conditions)))
    stop("conditions must name the columns of the conditions (a character vector)", call. = FALSE)
  if (is.null(conditions) && (!is.null(model) || !is.null(compare)))
    stop("model and compare need conditions", call. = FALSE)
  if (!is.null(compare) && (is.character(compare) || !is.list(compare) || !is.null(names(compare))))
    compare <- list(compare)
  joint <- list(as.character(conditions), model_text(model),
                vapply(compare, model_text, ""))
  roles <- c(column_name(if (missing(x)) NULL else x, "x", data),
             column_name(if (missing(correct)) NULL else correct, "correct", data),
             column_name(trials, "trials", data, optional = TRUE),
             column_name(wrong, "wrong", data, optional = TRUE))
  named <- named_options(match.call(), environment())
  # The engine's report of each group is shown with verbose = TRUE only; the job itself is
  # the same either way.
  text <- job_text(c(prefs_lines(prefs), options_text(c(list(...), named))))

  if (!is.null(chunk_size) && (!is.numeric(chunk_size) || length(chunk_size) != 1L ||
                              is.na(chunk_size) || chunk_size < 1 ||
                              chunk_size != floor(chunk_size)))
    stop("chunk_size must be a whole number of groups, at least 1", call. = FALSE)
  if (!is.null(cl) && !inherits(cl, "cluster"))
    stop("cl must be a cluster of the parallel package (makePSOCKcluster, makeForkCluster)",
         call. = FALSE)

  restorers <- key_restorers(data, c(by, conditions))
  frame <- keys_as_texts(data, restorers)
  out <- if (is.null(cl)) {
    .Call(C_kelvora_run_study, frame, roles, as.character(by), as.character(compare_within),
          text, as.double(jobs), joint)
  } else {
    study_on_cluster(cl, frame, roles, as.character(by), as.character(compare_within), text,
                     joint, if (is.null(chunk_size)) 0 else chunk_size, jobs)
  }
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
  study <- lapply(out$tables, restore_keys, restorers)
  if (!is.null(study$comparisons))
    study$comparisons <- restore_keys(study$comparisons, restorers, c("_1", "_2"))
  study$by <- c(as.character(by), as.character(conditions))
  study$conditions <- as.character(conditions)
  study$x <- roles[1]
  study$correct <- roles[2]
  study$psi_cuts <- out$psi_cuts
  study$n_intervals <- out$n_intervals
  study$seed <- out$seed
  study$seed_given <- out$seed_given
  study$summary <- out$summary
  study$prefs <- vapply(out$groups, function(g) g$prefs, "")
  structure(study, class = "kelvora_study")
}

#' @rdname kelvora_study
#' @order 2
#' @details \code{print} and \code{summary} show the study runner's readable summary, the
#'   text of \code{kelvora study --summary}: the groups, the thresholds with their outermost
#'   limits, the differences of the thresholds, the estimates on a bound of their prior, the
#'   groups that could not be fitted and the reasons of NaN limits.
print.kelvora_study <- function(x, ...) {
  cat(x$summary)
  invisible(x)
}

#' @rdname kelvora_study
#' @order 3
#' @param object a \code{kelvora_study}.
summary.kelvora_study <- function(object, ...) {
  structure(list(text = object$summary), class = "summary.kelvora_study")
}

print.summary.kelvora_study <- function(x, ...) {
  cat(x$text)
  invisible(x)
}

# The text of a joint model given as a named list of entries (or as text already).
model_text <- function(model) {
  if (is.null(model)) return("")
  if (is.character(model) && length(model) == 1L && is.null(names(model))) return(model)
  if (!is.list(model) || is.null(names(model)) || any(!nzchar(names(model))))
    stop("a model is a named list of entries (e.g. list(lambda = \"shared\")) or its text",
         call. = FALSE)
  number <- function(v) sprintf("%.17g", as.double(v))
  entries <- mapply(function(name, value) {
    if (is.matrix(value) && is.numeric(value))
      return(sprintf("%s=[%s]", name, paste(apply(value, 1, function(row)
        paste(number(row), collapse = " ")), collapse = "; ")))
    if (is.character(value) && length(value) == 1L) {
      value <- trimws(value)
      return(if (startsWith(value, "~")) paste0(name, value) else paste0(name, "=", value))
    }
    if (is.numeric(value) && length(value) == 1L && is.null(names(value)))
      return(sprintf("%s=fixed(%s)", name, number(value)))
    if (is.numeric(value) && !is.null(names(value)))
      return(sprintf("%s=fixed(%s)", name,
                     paste(names(value), number(value), sep = "=", collapse = ", ")))
    stop(name, ": not an entry of a model (\"free\", \"shared\", \"fixed\", a number, ",
         "a named numeric vector, a matrix or \"~ column\")", call. = FALSE)
  }, names(model), model)
  paste(entries, collapse = ",")
}

# One chunk of a study on a worker of a cluster: its share, or the reason it gave none. An
# error is handed back as a value, so that the other chunks go on and this one can run again.
study_chunk <- function(chunk, jobs) {
  tryCatch(.Call(C_kelvora_run_study_chunk, chunk, as.double(jobs)),
           error = function(e) list(ok = NA, error = conditionMessage(e)))
}

# The chunks run on the cluster's workers. A chunk's error comes back as its value; an error
# of the cluster itself (a worker died, its connection broke) leaves the cluster unusable, and
# parallel's message ("error reading from connection", "ignoring SIGPIPE signal") says
# nothing of that.
on_cluster <- function(cl, chunks, jobs) {
  tryCatch(parallel::clusterApplyLB(cl, chunks, study_chunk, jobs), error = function(e)
    stop("the cluster failed (", conditionMessage(e), "): a worker may have died; stop the ",
         "cluster (parallel::stopCluster) and run the study on a new one", call. = FALSE))
}

# The study in chunks on the cluster's workers, each run once more if it fails, merged in the
# order one run has them; what kelvora_run_study gives.
study_on_cluster <- function(cl, frame, roles, by, within, text, joint, chunk_size, jobs) {
  split <- .Call(C_kelvora_split_study, frame, roles, by, within, text, joint,
                 as.double(chunk_size))
  if (!split$ok) return(split)
  chunks <- split$chunks
  outcomes <- on_cluster(cl, chunks, jobs)
  again <- which(vapply(outcomes, function(o) is.na(o$ok), TRUE))
  if (length(again))
    outcomes[again] <- on_cluster(cl, chunks[again], jobs)
  n <- length(chunks)
  pieces <- vector("list", n)
  for (k in seq_len(n)) {
    o <- outcomes[[k]]
    # A study refused (a joint model the table does not allow) is refused by every chunk.
    if (isFALSE(o$ok)) return(o)
    failure <- if (is.na(o$ok)) sprintf("its chunk (%d of %d) failed twice: %s", k, n, o$error)
               else ""
    pieces[[k]] <- list(sprintf("chunk %d of %d", k, n), if (nzchar(failure)) chunks[[k]]
                        else o$share, failure)
  }
  .Call(C_kelvora_merge_study, pieces)
}
