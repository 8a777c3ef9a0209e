# The data argument: a data frame's counts in either form, or a matrix as the engine takes it.

test_that("trials, wrong and a matrix give one and the same fit", {
  d <- blocks_2afc()
  by_trials <- kelvora_fit(d, runs = 40, seed = 2, verbose = FALSE)
  by_wrong <- kelvora_fit(data.frame(x = d$x, correct = d$correct, wrong = d$trials - d$correct),
                          runs = 40, seed = 2, verbose = FALSE)
  by_matrix <- kelvora_fit(cbind(d$x, d$correct, d$trials), matrix_format = "XRN",
                           runs = 40, seed = 2, verbose = FALSE)
  proportions <- kelvora_fit(cbind(d$x, d$correct / d$trials, d$trials), runs = 40, seed = 2,
                             verbose = FALSE)
  for (other in list(by_wrong, by_matrix, proportions)) {
    expect_identical(other$est, by_trials$est)
    expect_identical(other$thresholds, by_trials$thresholds)
  }
})

test_that("integer and logical columns are taken as numbers; other columns are ignored", {
  d <- blocks_2afc()
  d$correct <- as.integer(d$correct)
  d$subject <- "s1"
  expect_identical(kelvora_fit(d, verbose = FALSE)$est,
                   kelvora_fit(blocks_2afc(), verbose = FALSE)$est)
})
