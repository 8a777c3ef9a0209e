# Every result of a fit equals the command-line program's for the same job, bit for bit.

test_that("the example jobs give the command-line program's results", {
  for (name in c("2afc_bootstrap.job", "yesno_lapse.job", "percent_xyn.job")) {
    prefs <- readLines(example_job(name))
    fit <- kelvora_fit(prefs = prefs, runs = 199, verbose = FALSE)
    expect_same_bits(fit, cli_results(fit$job$prefs))
  }
})

test_that("a data frame with options in ... gives the command-line program's results", {
  blocks <- data.frame(x = c(1, 1.6, 1.8, 2.5, 3, 3.5, 4, 6),
                       correct = c(20, 23, 35, 40, 49, 52, 40, 40),
                       wrong = c(20, 17, 25, 20, 11, 8, 0, 0))
  fit <- kelvora_fit(blocks, shape = "Weibull", runs = 299, seed = 7, cuts = c(0.25, 0.5, 0.75),
                     lambda_prior = "beta 0 0.1 2 20", do_bootstrap_t = TRUE, verbose = FALSE)
  expect_true(all(c("t1", "t2") %in% names(fit$thresholds)))
  expect_same_bits(fit, cli_results(fit$job$prefs, fit$job$data))
})
