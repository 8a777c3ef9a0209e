# The study fixture of the repository (3 subjects x 2 conditions x 8 levels, one row per
# trial), or a small one made here when the repository is not around (R CMD check).
study_trials <- function() {
  root <- Sys.getenv("KELVORA_SOURCE_DIR")
  path <- file.path(root, "tests", "data", "study_trials.csv")
  if (nzchar(root) && file.exists(path)) return(read.csv(path, stringsAsFactors = FALSE))
  set.seed(11)
  d <- expand.grid(level = c(0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4), rep = 1:30,
                   condition = c("A", "B"), subject = c("s1", "s2"), stringsAsFactors = FALSE)
  shift <- ifelse(d$condition == "A", 1.8, 2.5)
  d$response <- as.integer(runif(nrow(d)) < 0.5 + 0.5 / (1 + exp(-(d$level - shift) / 0.4)))
  d[c("subject", "condition", "level", "response")]
}

# A table as the text of its CSV file: numbers in their shortest exact form, booleans as
# true/false.
table_as_text <- function(t) {
  for (name in names(t)) {
    v <- t[[name]]
    t[[name]] <- if (is.double(v)) kelvora:::format_numbers(v)
                 else if (is.logical(v)) ifelse(v, "true", "false") else as.character(v)
  }
  t
}

# Runs `kelvora study` on the trials (levels in `level`, outcomes in `response`) with the
# further arguments `args`, and holds each of the named tables of `study` to the program's
# CSV file of that name, every character.
expect_tables_of_the_program <- function(study, trials, args, tables) {
  table <- tempfile(fileext = ".csv")
  out <- tempfile()
  on.exit(unlink(c(table, out), recursive = TRUE))
  write.csv(trials, table, row.names = FALSE)
  status <- system2(cli_path(), c("study", table, "--x", "level", "--correct", "response",
                                  args, "-O", out), stdout = FALSE, stderr = FALSE)
  expect_equal(status, 0)
  for (name in tables) {
    cli <- read.csv(file.path(out, paste0(name, ".csv")), colClasses = "character",
                    check.names = FALSE, na.strings = character())
    expect_identical(table_as_text(study[[name]]), cli, label = name)
  }
}
