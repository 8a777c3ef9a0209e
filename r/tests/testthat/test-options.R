# Options reach the engine as preference entries, one per argument, values exact.

test_that("option values become entries of the job text", {
  cases <- list(
    list(list(fix_lambda = 0), "#fix_lambda 0"),
    list(list(lambda_prior = "flat 0 0.06"), "#lambda_prior flat 0 0.06"),
    list(list(cuts = c(0.25, 0.5, 0.75)), "#cuts 0.25 0.5 0.75"),
    list(list(fix_gamma = NA), "#fix_gamma NaN"),
    list(list(x_at_chance = -Inf), "#x_at_chance -Inf"),
    list(list(do_bootstrap_t = TRUE), "#do_bootstrap_t TRUE"),
    list(list(cuts = numeric()), "#cuts"),
    list(list(shape = factor("Weibull")), "#shape Weibull"))
  for (case in cases)
    expect_identical(kelvora:::options_text(case[[1]]), case[[2]])
})

test_that("numbers are written so that they read back to the same double", {
  awkward <- c(1 / 3, 0.1 + 0.2, 2^-1074, .Machine$double.xmax, -123456789.123456789, 1e22)
  text <- strsplit(kelvora:::options_text(list(cuts = awkward)), " ")[[1]][-1]
  expect_identical(as.numeric(text), awkward)
})

test_that("named arguments, ... and the preference text combine, arguments last", {
  fit <- kelvora_fit(blocks_2afc(), prefs = c("#shape logistic", "#runs 5"), shape = "Weibull",
                     runs = 20, seed = 3, n_intervals = 2, verbose = FALSE)
  same <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 20, seed = 3, verbose = FALSE)
  expect_identical(fit$est, same$est)
  expect_identical(fit$params$sim, same$params$sim)
  expect_equal(nrow(fit$sim), 20)
  expect_identical(fit$seed, 3L)
})

test_that("a bundle holds every member the engine writes, in the engine's order", {
  fit <- kelvora_fit(blocks_2afc(), runs = 12, seed = 5, do_bootstrap_t = TRUE, calibrate = 4,
                     posterior = "grid", profile = TRUE, verbose = FALSE)
  expect_identical(names(fit$params), c("est", "sim", "cpe", "deriv", "lff", "bc", "acc", "lims",
                                        "quant", "t1", "t2", "tlims", "clims", "clevels", "ccensored",
                                        "post", "plims"))
  expect_identical(rownames(fit$thresholds$clims), sprintf("%g", fit$conf))
  expect_identical(rownames(fit$thresholds$tlims), sprintf("%g", fit$conf))
})

test_that("a write key of the caller's own keeps its result, under its own name", {
  base <- kelvora_fit(blocks_2afc(), runs = 30, seed = 5, verbose = FALSE)
  member <- kelvora_fit(blocks_2afc(), runs = 30, seed = 5, write_th_lims = "tl",
                        verbose = FALSE)
  expect_identical(unname(member$results$tl), unname(base$thresholds$lims))
  expect_null(member$thresholds$lims)
  whole <- kelvora_fit(blocks_2afc(), runs = 30, seed = 5, write_pa = "p", verbose = FALSE)
  expect_null(whole$params)
  expect_identical(unname(whole$results$p.lims), unname(base$params$lims))
})

test_that("the console text is a message, or nothing with verbose = FALSE", {
  expect_message(kelvora_fit(blocks_2afc(), runs = 10, seed = 1), "random seed: 1")
  expect_silent(kelvora_fit(blocks_2afc(), runs = 10, seed = 1, verbose = FALSE))
})

test_that("engine warnings are R warnings", {
  expect_warning(kelvora_fit(blocks_2afc(), lambda_prior = "none 1", verbose = FALSE),
                 "ignoring redundant numeric arguments to LAMBDA_PRIOR -none", fixed = TRUE)
})

test_that("threads and jobs change how the work is spread, not one bit of it", {
  one <- kelvora_fit(blocks_2afc(), runs = 200, seed = 8, threads = 1, verbose = FALSE)
  four <- kelvora_fit(blocks_2afc(), runs = 200, seed = 8, threads = 4, verbose = FALSE)
  expect_identical(four[c("est", "sim", "params", "thresholds", "slopes", "gof")],
                   one[c("est", "sim", "params", "thresholds", "slopes", "gof")])
  serial <- kelvora_study(study_trials(), x = "level", correct = "response",
                          by = "condition", runs = 50, seed = 2, jobs = 1, verbose = FALSE)
  parallel <- kelvora_study(study_trials(), x = "level", correct = "response",
                            by = "condition", runs = 50, seed = 2, jobs = 0, verbose = FALSE)
  expect_identical(parallel[c("params", "thresholds", "comparisons")],
                   serial[c("params", "thresholds", "comparisons")])
})
