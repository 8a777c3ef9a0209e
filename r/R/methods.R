# Printing and tidy tables of a fit, and the layout of tables for printing. The numbers and
# the text all come from the engine; this file only lays them out.

#' @rdname kelvora_fit
#' @param object a \code{kelvora_fit}.
#' @param row.names,optional as for \code{as.data.frame}; \code{optional} is ignored.
#' @param table which tidy table \code{as.data.frame} gives.
as.data.frame.kelvora_fit <- function(x, row.names = NULL, optional = FALSE, ...,
                                      table = c("params", "thresholds", "slopes")) {
  table <- match.arg(table)
  out <- x$tables[[table]]
  if (is.null(out)) stop("this fit has no ", table, " table", call. = FALSE)
  if (!is.null(row.names)) row.names(out) <- row.names
  out
}

# Columns est, sd and the limits of one tidy table, with the levels in the header.
limits_table <- function(t, first, kind = c("lims", "quant")) {
  kind <- match.arg(kind)
  keep <- c(first, "est", "sd", grep(paste0("^", kind, "_"), names(t), value = TRUE))
  t <- t[, intersect(keep, names(t)), drop = FALSE]
  names(t) <- sub(paste0("^", kind, "_"), "", names(t))
  t
}

# Each number on its own with `digits` significant digits, so that one tiny value does not
# turn a whole column into exponent form.
format_table <- function(t, digits) {
  for (name in names(t))
    if (is.double(t[[name]])) t[[name]] <- formatC(t[[name]], digits = digits, format = "g")
  t
}

print_table <- function(title, t, digits) {
  cat(title, "\n", sep = "")
  print(format_table(t, digits), row.names = FALSE, right = TRUE)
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
