# Tidy tables, printing and plots of a fit and a study.

test_that("the tidy tables hold the bundles' numbers, levels in the column names", {
  fit <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 99, seed = 4,
                     conf = c(0.05, 0.95), cuts = c(0.25, 0.75), verbose = FALSE)
  t <- as.data.frame(fit, table = "thresholds")
  expect_identical(names(t), c("cut", "est", "sd", "quant_0.05", "quant_0.95", "lims_0.05",
                               "lims_0.95"))
  expect_identical(t$cut, c(0.25, 0.75))
  expect_identical(t$est, unname(fit$thresholds$est[1, ]))
  expect_identical(t$lims_0.95, unname(fit$thresholds$lims["0.95", ]))
  expect_equal(t$sd, unname(apply(fit$thresholds$sim, 2, sd)))
  p <- as.data.frame(fit)
  expect_identical(p$param, c("alpha", "beta", "gamma", "lambda"))
  expect_identical(p$fixed, c(FALSE, FALSE, TRUE, FALSE))
})

test_that("print and summary show the command-line program's summary of the job", {
  fit <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 99, seed = 4, verbose = FALSE)
  expect_output(print(fit), "Weibull fit to 8 blocks (400 trials)", fixed = TRUE)
  job <- tempfile(fileext = ".job")
  data <- tempfile(fileext = ".txt")
  on.exit(unlink(c(job, data)))
  writeLines(fit$job$prefs, job, sep = "")
  writeLines(apply(fit$job$data, 1, paste, collapse = " "), data)
  cli <- system2(cli_path(), c("--summary", data, job), stdout = TRUE, stderr = FALSE)
  expect_identical(capture.output(print(fit)), cli)
  expect_identical(capture.output(print(summary(fit))), cli)
})

test_that("a study prints its thresholds and the differences between groups", {
  study <- kelvora_study(study_trials(), x = "level", correct = "response",
                         by = "condition", runs = 20, seed = 2, verbose = FALSE)
  expect_output(print(study), "kelvora study: 2 groups by condition, study seed 2")
  expect_output(print(study), "Differences of the thresholds at 0.5")
})

test_that("the plotted thresholds lie on the curve: psi = gamma + (1 - gamma - lambda) cut", {
  fit <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 30, seed = 4, verbose = FALSE)
  parts <- kelvora:::group_figure(fit$job$prefs, fit$est[1, ],
                                  kelvora:::fit_points(fit), fit$tables$thresholds, "fit")
  e <- fit$est[1, ]
  expect_equal(parts$marks$y, e[["gamma"]] + (1 - e[["gamma"]] - e[["lambda"]]) * fit$cuts)
  expect_equal(parts$points$p, blocks_2afc()$correct / blocks_2afc()$trials)
  expect_true(all(diff(parts$curve$psi) >= 0))
})

test_that("fits and studies plot with ggplot2 and with base graphics", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- kelvora_fit(blocks_2afc(), runs = 30, seed = 4, verbose = FALSE)
  study <- kelvora_study(study_trials(), x = "level", correct = "response",
                         by = c("subject", "condition"), runs = 20, seed = 2, verbose = FALSE)
  if (requireNamespace("ggplot2", quietly = TRUE)) {
    expect_s3_class(plot(fit), "ggplot")
    figure <- plot(study)
    expect_s3_class(figure, "ggplot")
    expect_s3_class(figure$facet, "FacetWrap")
  }
  withr_base <- options(kelvora.ggplot2 = FALSE)
  on.exit(options(withr_base), add = TRUE)
  expect_null(plot(fit))
  expect_null(plot(study, colour = "subject"))
  expect_error(plot(study, colour = "level"), "colour must be one of the grouping columns")
})
