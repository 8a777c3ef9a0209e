# The R package side by side with the command-line program, in one run: the same 999-run
# job (the example 2afc_bootstrap.job: self-test data, Weibull, seed 20261223) through
# kelvora_fit() and through build/kelvora, and a study of 6 groups (3 subjects x 2 conditions
# x 8 levels, one row per trial, tests/data/study_trials.csv) with 999 runs per group, its
# groups one at a time and on all cores.
# Medians of REPS repetitions, interleaved so that load on a shared machine hits both alike.
#
#   R_LIBS=build/r-lib Rscript bench/r_bench.R [BUILD_DIR [REPS]]
library(kelvora)

args <- commandArgs(trailingOnly = TRUE)
build <- if (length(args) >= 1) args[1] else "build"
reps <- if (length(args) >= 2) as.integer(args[2]) else 11
cli <- file.path(build, "kelvora")
job <- c(readLines("examples/2afc_bootstrap.job"), "#threads 1")
trials <- read.csv("tests/data/study_trials.csv")

elapsed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  force(expr)
  proc.time()[["elapsed"]] - start
}
study <- function(jobs) {
  kelvora_study(trials, x = "level", correct = "response", by = c("subject", "condition"),
                runs = 999, seed = 1, shape = "Weibull", jobs = jobs, verbose = FALSE)
}
# The engine call alone: the job runner on the text kelvora_fit() sends (its write keys and
# summary included), without the R code around it.
sent <- kelvora_fit(prefs = job, verbose = FALSE)$job$prefs
engine_call <- function() .Call(kelvora:::C_kelvora_run_job, sent, NULL)
times <- list(engine = numeric(), r_fit = numeric(), cli = numeric(), r_study_1 = numeric(),
              r_study = numeric())
for (i in seq_len(reps)) {
  times$engine <- c(times$engine, elapsed(engine_call()))
  times$r_fit <- c(times$r_fit, elapsed(kelvora_fit(prefs = job, verbose = FALSE)))
  times$cli <- c(times$cli,
                 elapsed(system2(cli, c("-e", shQuote("#threads 1"), "-o", "/dev/null",
                                        "examples/2afc_bootstrap.job"),
                                 stdout = FALSE, stderr = FALSE)))
  times$r_study_1 <- c(times$r_study_1, elapsed(study(1)))
  times$r_study <- c(times$r_study, elapsed(study(0)))
}
medians <- vapply(times, median, 0)
cat(sprintf("%-48s %8.3f s\n", c("engine call alone, 999 runs, #threads 1", "kelvora_fit(), same job",
                                 "build/kelvora, same job",
                                 "kelvora_study(), 6 groups x 999 runs, jobs = 1",
                                 "kelvora_study(), 6 groups x 999 runs, all cores"), medians),
    sep = "")
cat(sprintf("kelvora_fit() / engine call: %.3f\n", medians[["r_fit"]] / medians[["engine"]]))
cat(sprintf("kelvora_fit() / command-line program: %.2f\n", medians[["r_fit"]] / medians[["cli"]]))
