# Joint fits of conditions: the command-line program's tables, and R's glm with psyphy's
# mafc.logit link as an independent fit of a 2AFC logistic model.

test_that("a joint study gives the tables of kelvora study --conditions, every number exact", {
  trials <- study_trials()
  study <- kelvora_study(trials, x = "level", correct = "response", by = "subject",
                         conditions = "condition",
                         model = list(lambda = "shared", beta = "shared"),
                         compare = list(alpha = "shared"), shape = "Weibull", runs = 49, seed = 7)
  expect_equal(study$by, c("subject", "condition"))
  expect_tables_of_the_program(
    study, trials,
    c("--by", "subject", "--conditions", "condition",
      "--model", shQuote("lambda=shared,beta=shared"), "--compare", shQuote("alpha=shared"),
      "-e", shQuote("#runs 49"), "-e", shQuote("#random_seed 7"), "-e", shQuote("#shape Weibull")),
    c("params", "thresholds", "fits", "comparisons", "models", "model_comparisons",
      "coefficients"))
})

test_that("a joint grid posterior gives the tables of kelvora study --conditions", {
  trials <- study_trials()
  study <- kelvora_study(trials, x = "level", correct = "response", by = "subject",
                         conditions = "condition",
                         model = list(lambda = "shared", beta = "shared"),
                         runs = 0, posterior = "grid", cuts = 0.5)
  expect_tables_of_the_program(
    study, trials,
    c("--by", "subject", "--conditions", "condition",
      "--model", shQuote("lambda=shared,beta=shared"),
      "-e", shQuote("#runs 0"), "-e", shQuote("#posterior grid"), "-e", shQuote("#cuts 0.5")),
    c("params", "thresholds", "models", "coefficients"))
  expect_true("post_0.977" %in% names(study$coefficients))
})

test_that("thresholds shared against free agree with glm's mafc.logit(2) fits", {
  skip_if_not_installed("psyphy")
  # Three conditions of a 2AFC experiment, 40 trials a block (the blocks of the engine's
  # joint-fit test).
  d <- data.frame(condition = rep(c("a", "b", "c"), each = 6),
                  x = rep(c(1, 1.5, 2, 3, 4, 6), 3),
                  k = c(21, 24, 29, 36, 38, 38, 20, 22, 25, 31, 36, 39, 20, 20, 23, 27, 33, 37),
                  n = 40)
  study <- kelvora_study(d, x = "x", correct = "k", trials = "n", conditions = "condition",
                         model = list(beta = "shared"), compare = list(alpha = "shared"),
                         shape = "logistic", n_intervals = 2, fix_lambda = 0, runs = 0)
  link <- binomial(psyphy::mafc.logit(2))
  control <- glm.control(epsilon = 1e-14, maxit = 100)
  fuller <- glm(cbind(k, n - k) ~ x + condition, family = link, data = d, control = control)
  lesser <- glm(cbind(k, n - k) ~ x, family = link, data = d, control = control)
  expect_equal(study$model_comparisons$tlr, deviance(lesser) - deviance(fuller),
               tolerance = 1e-7)
  expect_equal(study$model_comparisons$df, 2)
  # psi = 1/2 + 1/2 logistic((x - alpha_c) / beta): beta = 1 / b_x, alpha_c = -b_c / b_x.
  b <- coef(fuller)
  alpha <- -(b[["(Intercept)"]] + c(0, b[["conditionb"]], b[["conditionc"]])) / b[["x"]]
  p <- study$params
  expect_equal(p$est[p$param == "alpha"], alpha, tolerance = 1e-6)
  expect_equal(p$est[p$param == "beta"], rep(1 / b[["x"]], 3), tolerance = 1e-6)
  m <- study$models
  expect_equal(m$loglik[1], as.numeric(logLik(fuller)), tolerance = 1e-9)
  expect_equal(m$aic[1:2], c(AIC(fuller), AIC(lesser)), tolerance = 1e-9)
  expect_equal(m$bic[2], -2 * as.numeric(logLik(lesser)) + 2 * log(sum(d$n)), tolerance = 1e-9)
})

test_that("a linear model over a column and a model matrix agree with the same glm fits", {
  skip_if_not_installed("psyphy")
  d <- data.frame(condition = rep(c("a", "b", "c"), each = 6),
                  x = rep(c(1, 1.5, 2, 3, 4, 6), 3),
                  k = c(21, 24, 29, 36, 38, 38, 20, 22, 25, 31, 36, 39, 20, 20, 23, 27, 33, 37),
                  n = 40)
  d$z <- c(a = 0, b = 0.5, c = 2)[d$condition]
  d$pair <- ifelse(d$condition == "c", "c", "ab")
  link <- binomial(psyphy::mafc.logit(2))
  control <- glm.control(epsilon = 1e-14, maxit = 100)
  # alpha_c = theta_0 + theta_1 z_c with beta shared is eta = b0 + b1 x + b2 z; the matrix
  # gives conditions a and b one threshold and c its own: eta = b_pair + b1 x.
  cases <- list(list(model = list(alpha = "~ z", beta = "shared"), formula = ~ x + z),
                list(model = list(alpha = matrix(c(1, 1, 0, 0, 0, 1), 2, byrow = TRUE),
                                  beta = "shared"), formula = ~ x + pair))
  for (case in cases) {
    study <- kelvora_study(d, x = "x", correct = "k", trials = "n", conditions = "condition",
                           model = case$model, shape = "logistic", n_intervals = 2,
                           fix_lambda = 0, runs = 0)
    fit <- glm(update(case$formula, cbind(k, n - k) ~ .), family = link, data = d,
               control = control)
    expect_equal(study$models$loglik[1], as.numeric(logLik(fit)), tolerance = 1e-9)
    expect_equal(study$models$free_params[1], length(coef(fit)))
    p <- study$params
    eta <- predict(fit, newdata = data.frame(x = 0, z = c(0, 0.5, 2), pair = c("ab", "ab", "c")))
    expect_equal(p$est[p$param == "alpha"], unname(-eta / coef(fit)[["x"]]), tolerance = 1e-6)
  }
})

test_that("bad joint models are R errors naming what is wrong", {
  d <- study_trials()
  expect_error(kelvora_study(d, x = "level", correct = "response", by = "subject",
                             conditions = "condition", model = list(delta = "free")),
               "unknown parameter \"delta\"", fixed = TRUE)
  expect_error(kelvora_study(d, x = "level", correct = "response", model = list(alpha = "free")),
               "model and compare need conditions", fixed = TRUE)
  expect_error(kelvora_study(d, x = "level", correct = "response", by = "subject",
                             conditions = "condition", model = list(alpha = TRUE)),
               "alpha: not an entry of a model", fixed = TRUE)
})

test_that("the figure of a joint study has a panel per unit and names the shared parameters", {
  skip_if_not_installed("ggplot2")
  study <- kelvora_study(study_trials(), x = "level", correct = "response", by = "subject",
                         conditions = "condition",
                         model = list(lambda = "shared", beta = "shared"), runs = 0)
  figure <- plot(study)
  expect_identical(figure$labels$title,
                   "kelvora study: beta shared, lambda shared across the condition conditions")
  expect_identical(figure$labels$colour, "condition")
})
