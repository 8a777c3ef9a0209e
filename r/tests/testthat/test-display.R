# Tidy tables, printing and plots of a fit and a study.

test_that("the tidy tables hold the bundles' numbers, levels in the column names", {
  fit <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 99, seed = 4,
                     conf = c(0.05, 0.95), cuts = c(0.25, 0.75), verbose = FALSE)
  t <- as.data.frame(fit, table = "thresholds")
  expect_identical(names(t), c("cut", "est", "sd", "quant_0.05", "quant_0.95", "lims_0.05",
                               "lims_0.95", "nan"))
  # Every row with a NaN limit says why.
  expect_true(all(nzchar(t$nan[is.na(t$lims_0.05) | is.na(t$lims_0.95)])))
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

test_that("print and summary of a study show the command-line program's summary", {
  trials <- study_trials()
  study <- kelvora_study(trials, x = "level", correct = "response",
                         by = c("subject", "condition"), runs = 20, seed = 2)
  table <- tempfile(fileext = ".csv")
  on.exit(unlink(table))
  write.csv(table_as_text(trials), table, row.names = FALSE, quote = FALSE)
  cli <- system2(cli_path(), c("study", table, "--x", "level", "--correct", "response",
                               "--by", "subject,condition", "-e", shQuote("#runs 20"), "-e",
                               shQuote("#random_seed 2"), "--summary"),
                 stdout = TRUE, stderr = FALSE)
  expect_identical(capture.output(print(study)), cli)
  expect_identical(capture.output(print(summary(study))), cli)
  expect_identical(cli[1], "kelvora study: 6 groups by subject, condition, 6 fitted; study seed 2")
})

test_that("the plotted thresholds lie on the curve: psi = gamma + (1 - gamma - lambda) cut", {
  fit <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 30, seed = 4, verbose = FALSE)
  parts <- kelvora:::group_figure(fit$job$prefs, fit$est[1, ],
                                  kelvora:::fit_points(fit), fit$tables$thresholds, "fit",
                                  logx = FALSE)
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

test_that("figures are labelled from the data and the task, on one size scale", {
  skip_if_not_installed("ggplot2")
  pdf(NULL)
  on.exit(dev.off())
  trials <- study_trials()
  one <- trials[trials$subject == "s1", ]
  yes_no <- kelvora_fit(one, x = "level", correct = "response", n_intervals = 1, runs = 20,
                        seed = 1, verbose = FALSE)
  two_afc <- kelvora_fit(one, x = "level", correct = "response", runs = 20, seed = 1,
                         verbose = FALSE)
  cases <- list(list(yes_no, list(), "level", "proportion of response"),
                list(two_afc, list(), "level", "proportion correct"),
                list(kelvora_fit(blocks_2afc(), runs = 0, verbose = FALSE), list(),
                     "stimulus level x", "proportion correct"),
                list(yes_no, list(xlab = "contrast", ylab = "P(yes)"), "contrast", "P(yes)"))
  for (case in cases) {
    figure <- do.call(plot, c(list(case[[1]]), case[[2]]))
    expect_identical(c(figure$labels$x, figure$labels$y), c(case[[3]], case[[4]]))
  }
  figure <- plot(two_afc, logx = TRUE)
  expect_identical(figure$scales$get_scales("x")$trans$name, "log-10")
  # The curve, the data, the thresholds' marks and their limits drawn last, on top.
  expect_identical(vapply(figure$layers, function(l) class(l$geom)[1], ""),
                   c("GeomLine", "GeomPoint", "GeomPoint", "GeomErrorbarh"))
  curve <- figure$layers[[1]]$data$x
  span <- diff(log10(range(one$level)))
  expect_equal(log10(range(curve)), log10(range(one$level)) + c(-0.04, 0.04) * span)
  expect_error(plot(kelvora_fit(data.frame(x = c(0, 1, 2), correct = c(5, 8, 10),
                                           trials = 10), verbose = FALSE), logx = TRUE),
               "logx = TRUE needs every stimulus level above 0", fixed = TRUE)

  # One size scale for all panels, whatever each panel's blocks hold.
  fewer <- trials[trials$subject != "s3" | seq_len(nrow(trials)) %% 2 == 0, ]
  study <- kelvora_study(fewer, x = "level", correct = "response", by = c("subject", "condition"),
                         runs = 0, seed = 2)
  figure <- plot(study, colour = "condition", marker_scale = 2)
  size <- figure$scales$get_scales("size")
  expect_identical(size$limits, c(0, max(study$blocks$trials)))
  expect_identical(size$breaks, kelvora:::nice_sizes(study$blocks$trials))
  expect_identical(figure$labels$size, "trials")
  expect_identical(c(figure$labels$x, figure$labels$y), c("level", "proportion correct"))
})

test_that("the goodness-of-fit figure: residuals by the engine's rule and the simulated D", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 50, seed = 4, verbose = FALSE)
  drawn <- plot(fit, type = "gof")
  expect_equal(sum(drawn$residuals^2), fit$stats[[1, "D"]], tolerance = 1e-12)
  p <- blocks_2afc()$correct / blocks_2afc()$trials
  expect_identical(sign(drawn$residuals), sign(p - drawn$psi))
  expect_identical(drawn$simulated, fit$simstats[, "D"])
  expect_identical(drawn$D, fit$stats[[1, "D"]])
})

test_that("a study is quiet unless verbose = TRUE", {
  trials <- study_trials()
  expect_silent(kelvora_study(trials, x = "level", correct = "response", by = "condition",
                              runs = 0, seed = 2))
  expect_message(kelvora_study(trials, x = "level", correct = "response", by = "condition",
                               runs = 0, seed = 2, verbose = TRUE), "== A")
})

test_that("an estimate on a bound of its prior is flagged and warned of", {
  blocks <- data.frame(x = 1:6, correct = c(12, 14, 30, 62, 90, 99), trials = 100)
  expect_warning(fit <- kelvora_fit(blocks, n_intervals = 1, runs = 0, verbose = FALSE),
                 "is on the upper bound 0.05 of its prior: #gamma_limits or #gamma_prior widens it",
                 fixed = TRUE)
  expect_identical(as.data.frame(fit)$at_bound, c("", "", "upper", "lower"))  # lambda at 0
  expect_output(print(fit), "upper bound 0.05 of its prior", fixed = TRUE)
  wide <- kelvora_fit(blocks, n_intervals = 1, runs = 0, gamma_limits = c(0, 0.3),
                      verbose = FALSE)
  expect_identical(as.data.frame(wide)$at_bound[3], "")  # gamma; lambda may sit at 0
})

test_that("a grid posterior has its marginals, its band and its own figure", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- kelvora_fit(blocks_2afc(), runs = 0, posterior = "grid", verbose = FALSE)
  expect_null(kelvora_fit(blocks_2afc(), verbose = FALSE)$posterior)
  post <- fit$posterior
  expect_identical(colnames(post$band), c("x", "median", sprintf("%g", fit$conf)))
  expect_identical(rownames(fit$thresholds$post), c("mean", "median", "mode", sprintf("%g", fit$conf)))
  expect_true(is.na(post$grid["points", "gamma"]))
  drawn <- plot(fit, type = "posterior")
  expect_identical(names(drawn), c("alpha", "beta", "lambda"))
  for (d in drawn) {  # each marginal density integrates to one
    expect_equal(sum(diff(d$x) * (head(d$density, -1) + tail(d$density, -1)) / 2), 1,
                 tolerance = 2e-3)
  }
  if (requireNamespace("ggplot2", quietly = TRUE)) expect_s3_class(plot(fit), "ggplot")
  old <- options(kelvora.ggplot2 = FALSE)
  on.exit(options(old), add = TRUE)
  expect_null(plot(fit))
  expect_error(plot(kelvora_fit(blocks_2afc(), verbose = FALSE), type = "posterior"),
               "no grid posterior")
})

test_that("a beta-binomial posterior has its dispersion and its test", {
  fit <- kelvora_fit(blocks_2afc(), posterior = "grid", overdispersion = "beta-binomial",
                     verbose = FALSE)
  rho <- fit$posterior$dispersion
  expect_identical(names(rho), c("mean", "median", "mode", sprintf("%g", fit$conf)))
  expect_true(rho[["median"]] > 0 && rho[["median"]] < 0.2)
  expect_identical(names(fit$posterior$dispersion_test), c("statistic", "p"))
  expect_identical(colnames(fit$posterior$grid), c("alpha", "beta", "gamma", "lambda", "rho"))
  expect_null(kelvora_fit(blocks_2afc(), posterior = "grid", verbose = FALSE)$posterior$dispersion)
  expect_error(kelvora_fit(blocks_2afc(), overdispersion = "beta-binomial", verbose = FALSE),
               "OVERDISPERSION: the beta-binomial counts are marginalised on the grid posterior")
})
