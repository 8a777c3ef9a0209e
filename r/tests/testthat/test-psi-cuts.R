# Thresholds on psi (psi_cuts): bundles and tables of a fit, tables of a study, and figures that
# tell the two kinds of threshold apart.

test_that("a fit's thresholds on psi lie where psi reaches each level", {
  fit <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 99, seed = 4,
                     psi_cuts = c(0.4, 0.75, 0.95), verbose = FALSE)
  expect_identical(fit$psi_cuts, c(0.4, 0.75, 0.95))
  est <- fit$psi_thresholds$est[1, ]
  expect_identical(names(est), c("0.4", "0.75", "0.95"))
  expect_true(is.nan(est[["0.4"]]))  # below the guess rate 0.5
  psi <- .Call(kelvora:::C_kelvora_curve, fit$job$prefs, fit$est[1, ], est[2:3])
  expect_equal(psi, c(0.75, 0.95), tolerance = 1e-12)
  t <- as.data.frame(fit, table = "psi_thresholds")
  expect_identical(t$psi_cut, c(0.4, 0.75, 0.95))
  expect_true(startsWith(t$nan[1], "outside-psi-range: est, sd, quant_0.023"))
  expect_type(t$unreached, "integer")
  expect_output(print(fit), "Thresholds on psi: x at which psi", fixed = TRUE)

  plain <- kelvora_fit(blocks_2afc(), runs = 9, seed = 4, verbose = FALSE)
  expect_null(plain$psi_thresholds)
  expect_null(plain$tables$psi_thresholds)
  expect_false(grepl("PSI", plain$job$prefs))
  expect_error(as.data.frame(plain, table = "psi_thresholds"),
               "this fit has no psi_thresholds table")
})

test_that("a study has tables and comparisons on psi, and none without psi_cuts", {
  study <- suppressWarnings(kelvora_study(study_trials(), x = "level", correct = "response",
                                          by = c("subject", "condition"), shape = "Weibull",
                                          runs = 20, seed = 2, psi_cuts = 0.75))
  expect_identical(study$psi_cuts, 0.75)
  expect_identical(nrow(study$psi_thresholds), nrow(study$fits))
  expect_true(is.factor(study$psi_thresholds$subject) || is.character(study$psi_thresholds$subject))
  expect_setequal(unique(study$comparisons$quantity),
                  c("threshold", "slope", "psi_threshold", "psi_slope"))
  expect_output(print(study), "Thresholds on psi", fixed = TRUE)
  plain <- suppressWarnings(kelvora_study(study_trials(), x = "level", correct = "response",
                                          by = "subject", runs = 0, seed = 2))
  expect_null(plain$psi_thresholds)
})

test_that("figures mark thresholds on psi as squares and name both kinds", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- kelvora_fit(blocks_2afc(), shape = "Weibull", runs = 30, seed = 4,
                     psi_cuts = c(0.75, 0.95), verbose = FALSE)
  parts <- kelvora:::group_figure(fit$job$prefs, fit$est[1, ], kelvora:::fit_points(fit),
                                  fit$tables$thresholds, "fit", FALSE,
                                  fit$tables$psi_thresholds)
  on_psi <- parts$marks[parts$marks$kind == "psi", ]
  expect_identical(on_psi$y, c(0.75, 0.95))
  expect_identical(on_psi$est, unname(fit$psi_thresholds$est[1, ]))
  kinds <- kelvora:::threshold_kinds(parts$marks)
  expect_identical(unname(kinds$label), c("at F = 0.2, 0.5, 0.8", "at psi = 0.75, 0.95"))
  expect_null(kelvora:::threshold_kinds(parts$marks[parts$marks$kind == "F", ]))
  if (requireNamespace("ggplot2", quietly = TRUE)) {
    figure <- plot(fit)
    shape <- figure$scales$get_scales("shape")
    expect_identical(shape$labels, c("at F = 0.2, 0.5, 0.8", "at psi = 0.75, 0.95"))
    built <- ggplot2::layer_data(figure, 3)
    expect_setequal(unique(built$shape), c(18, 15))
  }
  old <- options(kelvora.ggplot2 = FALSE)
  on.exit(options(old), add = TRUE)
  expect_null(plot(fit))
  study <- suppressWarnings(kelvora_study(study_trials(), x = "level", correct = "response",
                                          by = c("subject", "condition"), runs = 10, seed = 2,
                                          psi_cuts = 0.75))
  expect_null(plot(study))
})
