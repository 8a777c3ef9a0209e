# Printing, tidy tables and plots of a fit. The numbers all come from the engine (the tidy
# tables of the study runner); this file only lays them out.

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

fit_header <- function(x) {
  runs <- if (is.null(x$sim)) 0 else nrow(x$sim)
  sprintf("kelvora fit: %s, %d simulation%s, seed %s", x$shape, runs, if (runs == 1) "" else "s",
          format(x$seed, scientific = FALSE))
}

gof_line <- function(x) {
  if (is.null(x$stats) || length(x$stats) < 3) return(NULL)
  s <- x$stats[1, ]
  cpe <- if (!is.null(x$gof$cpe) && length(x$gof$cpe) == 3) x$gof$cpe[1, ] else rep(NA, 3)
  part <- function(i) {
    if (is.na(cpe[i])) sprintf("%s = %.4g", stat_names[i], s[i])
    else sprintf("%s = %.4g (cpe %.3g)", stat_names[i], s[i], cpe[i])
  }
  paste("Goodness of fit:", paste(vapply(1:3, part, ""), collapse = ", "))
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

print.kelvora_fit <- function(x, digits = 4, ...) {
  cat(fit_header(x), "\n\n", sep = "")
  if (!is.null(x$tables)) {
    print_table("Parameters:", x$tables$params[, c("param", "est", "sd", "fixed")], digits)
    if (nrow(x$tables$thresholds) > 0)
      print_table("\nThresholds (BCa limits at each level):",
                  limits_table(x$tables$thresholds, "cut"), digits)
  }
  line <- gof_line(x)
  if (!is.null(line)) cat("\n", line, "\n", sep = "")
  invisible(x)
}

summary.kelvora_fit <- function(object, ...) {
  structure(list(fit = object), class = "summary.kelvora_fit")
}

print.summary.kelvora_fit <- function(x, digits = 4, ...) {
  fit <- x$fit
  cat(fit_header(fit), "\n", sep = "")
  t <- fit$tables
  if (!is.null(t)) {
    p <- t$params
    print_table("\nParameters (estimate, bootstrap s.d.):", p[, c("param", "est", "sd", "fixed")],
                digits)
    print_table("\nParameters, percentile limits:", limits_table(p, "param", "quant"), digits)
    print_table("\nParameters, BCa limits:", limits_table(p, "param", "lims"), digits)
    for (what in c("thresholds", "slopes")) {
      if (nrow(t[[what]]) == 0) next
      title <- paste0(toupper(substring(what, 1, 1)), substring(what, 2))
      print_table(paste0("\n", title, ", percentile limits:"),
                  limits_table(t[[what]], "cut", "quant"), digits)
      print_table(paste0("\n", title, ", BCa limits:"),
                  limits_table(t[[what]], "cut", "lims"), digits)
    }
  }
  line <- gof_line(fit)
  if (!is.null(line)) cat("\n", line, "\n", sep = "")
  invisible(x)
}
