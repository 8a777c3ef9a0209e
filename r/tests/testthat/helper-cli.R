# The command-line program of the same build, for comparisons bit for bit. scripts/test-all
# sets KELVORA_CLI (and KELVORA_SOURCE_DIR for the example jobs); without them, as under
# R CMD check, those tests are skipped.

cli_path <- function() {
  path <- Sys.getenv("KELVORA_CLI")
  if (!nzchar(path)) skip("KELVORA_CLI is not set")
  if (!file.exists(path)) stop("KELVORA_CLI names no file: ", path)
  path
}

example_job <- function(name) {
  root <- Sys.getenv("KELVORA_SOURCE_DIR")
  if (!nzchar(root)) skip("KELVORA_SOURCE_DIR is not set")
  file.path(root, "examples", name)
}

# Runs the command-line program on a job text (and a data matrix, written exactly) and reads
# its results, printed in hexadecimal so that every bit survives: a named list of matrices.
cli_results <- function(prefs, data = NULL) {
  job <- tempfile(fileext = ".job")
  on.exit(unlink(job))
  args <- c("-e", shQuote("#write_format %a"))
  writeLines(prefs, job, sep = "")
  if (is.null(data)) {
    args <- c(args, job)
  } else {
    data_file <- tempfile(fileext = ".txt")
    on.exit(unlink(data_file), add = TRUE)
    writeLines(apply(data, 1, function(row) paste(sprintf("%a", row), collapse = " ")),
               data_file)
    args <- c(args, data_file, job)
  }
  lines <- system2(cli_path(), args, stdout = TRUE, stderr = FALSE)
  status <- attr(lines, "status")
  if (!is.null(status)) stop("kelvora exited with status ", status)
  heads <- which(startsWith(lines, "#"))
  ends <- c(heads[-1] - 1L, length(lines))
  out <- list()
  for (i in seq_along(heads)) {
    rows <- if (ends[i] > heads[i]) lines[(heads[i] + 1L):ends[i]] else character()
    values <- lapply(strsplit(rows, "\t", fixed = TRUE), as.numeric)
    out[[substring(lines[heads[i]], 2L)]] <-
      if (length(values)) do.call(rbind, values) else numeric()
  }
  out
}

# The results of a fit object under the names the command-line program gives them.
fit_as_cli_results <- function(fit) {
  out <- list()
  for (name in c("est", "stats", "sim", "simstats", "ldot")) out[[name]] <- fit[[name]]
  bundles <- c(params = "kelvora_params", thresholds = "kelvora_thresholds",
               slopes = "kelvora_slopes",
               gof = "kelvora_stats")
  for (element in names(bundles))
    for (member in names(fit[[element]]))
      out[[paste0(bundles[[element]], ".", member)]] <- fit[[element]][[member]]
  out$kelvora_fisher <- fit$fisher
  out$kelvora_cov <- fit$cov
  out$kelvora_seed <- fit$seed
  if (!is.null(fit$posterior))
    for (part in c("grid", "marginals", "band", "evaluations", "dispersion", "dispersion_test"))
      out[[paste0("kelvora_post_", part)]] <- fit$posterior[[part]]
  c(out, fit$results)
}

# Every result equal bit for bit (NaN where NaN), and no result missing on either side.
expect_same_bits <- function(fit, cli) {
  ours <- fit_as_cli_results(fit)
  expect_setequal(names(ours), names(cli))
  for (name in intersect(names(ours), names(cli))) {
    a <- unname(as.vector(ours[[name]]))
    b <- as.vector(cli[[name]])
    if (length(a) > 0 && is.matrix(ours[[name]]))
      expect_identical(dim(ours[[name]]), dim(cli[[name]]), label = name)
    expect_identical(sprintf("%a", a), sprintf("%a", b), label = name)
  }
}
