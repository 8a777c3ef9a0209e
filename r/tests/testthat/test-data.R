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

test_that("x and correct pick the columns of a frame; without trials or wrong, a row a trial", {
  d <- blocks_2afc()
  blocks <- data.frame(level = d$x, right = d$correct, n = d$trials, w = d$trials - d$correct)
  by_block <- kelvora_fit(blocks, x = "level", correct = "right", trials = "n", runs = 40,
                          seed = 2, verbose = FALSE)
  by_wrong <- kelvora_fit(blocks, x = "level", correct = "right", wrong = "w", runs = 40,
                          seed = 2, verbose = FALSE)
  # One row per trial, shuffled after a first trial of each block in the blocks' order: the
  # rows are pooled into the same blocks in the same order.
  rows <- do.call(rbind, lapply(seq_len(nrow(d)), function(i)
    data.frame(level = d$x[i], response = rep(c(1L, 0L), c(d$correct[i], d$trials[i] - d$correct[i])))))
  set.seed(3)
  firsts <- !duplicated(rows$level)
  trials <- rbind(rows[firsts, ], rows[!firsts, ][sample(sum(!firsts)), ])
  by_trial <- kelvora_fit(trials, x = "level", correct = "response", runs = 40, seed = 2,
                          verbose = FALSE)
  expect_identical(by_trial$job$data, unname(as.matrix(blocks[c("level", "right", "n")])))
  for (other in list(by_wrong, by_trial)) {
    expect_identical(other$est, by_block$est)
    expect_identical(other$sim, by_block$sim)
  }
  expect_identical(by_block$est, kelvora_fit(d, runs = 40, seed = 2, verbose = FALSE)$est)
})

test_that("picked columns that cannot be used are refused by name", {
  trials <- data.frame(level = c(1, 2, 2), response = c(1, 0, 2), n = 3)
  cases <- list(
    list(list(x = "level", correct = "nope"),
         'correct = "nope": data has no column nope (its columns: level, response, n)'),
    list(list(x = "level", correct = "response", trials = "n", wrong = "n"),
         "give trials or wrong, not both"),
    list(list(correct = "response"), "columns of a data frame are picked with x and correct"),
    list(list(x = "level", correct = "response"),
         'data: row 3, column "response": "2" is not the outcome of a trial'))
  for (case in cases) {
    expect_error(do.call(kelvora_fit, c(list(trials, verbose = FALSE), case[[1]])),
                 case[[2]], fixed = TRUE)
  }
  expect_error(kelvora_fit(as.matrix(trials), x = "level", correct = "response"),
               "x, correct, trials and wrong pick columns of a data frame", fixed = TRUE)
})
