# Printing and tidy tables of a fit, and the layout of tables for printing. The numbers and
# the text all come from the engine; this file only lays them out.

#' @rdname kelvora_fit
#' @param object a \code{kelvora_fit}.
#' @param row.names,optional as for \code{as.data.frame}; \code{optional} is ignored.
#' @param table which tidy table \code{as.data.frame} gives.
as.data.frame.kelvora_fit <- function(x, row.names = NULL, optional = FALSE, ...,
                                      table = c("params", "thresholds", "slopes",
                                                "psi_thresholds", "psi_slopes")) {
  table <- match.arg(table)
  out <- x$tables[[table]]
  if (is.null(out)) stop("this fit has no ", table, " table", call. = FALSE)
  if (!is.null(row.names)) row.names(out) <- row.names
  out
}

# The readable summary is the engine's own (the job runner's summary formatter, the same text
# as the command-line program's --summary); print and summary both show it.
#' @rdname kelvora_fit
print.kelvora_fit <- function(x, ...) {
  cat(x$summary)
  invisible(x)
}

#' @rdname kelvora_fit
summary.kelvora_fit <- function(object, ...) {
  structure(list(text = object$summary, tables = object$tables),
            class = "summary.kelvora_fit")
}

#' @rdname kelvora_fit
print.summary.kelvora_fit <- function(x, ...) {
  cat(x$text)
  invisible(x)
}
