# Ctrl-C during a long bootstrap ends the call with R's interrupt; the session goes on.

interrupted_session <- function(long_call) {
  skip_if_not_installed("callr")
  session <- callr::r_session$new()
  on.exit(session$close())
  session$call(function(lib, long_call) {
    .libPaths(c(lib, .libPaths()))
    library(kelvora)
    started <- Sys.time()
    what <- tryCatch({ long_call(); "finished" }, interrupt = function(e) "interrupted")
    list(what = what, seconds = as.numeric(Sys.time() - started, units = "secs"))
  }, list(lib = .libPaths(), long_call = long_call))
  Sys.sleep(2)
  session$interrupt()
  expect_equal(session$poll_process(60000), "ready")
  result <- session$read()
  expect_null(result$error)
  expect_identical(result$result$what, "interrupted")
  expect_lt(result$result$seconds, 30)
  # The same session fits again.
  after <- session$run(function() {
    kelvora::kelvora_fit(data.frame(x = 1:5, correct = c(10, 12, 15, 18, 20), trials = 20),
                         runs = 20, seed = 1, verbose = FALSE)$est
  })
  expect_equal(ncol(after), 4)
}

test_that("a long fit is interrupted", {
  interrupted_session(function() {
    blocks <- data.frame(x = 1:6, correct = c(21, 25, 30, 36, 39, 40), trials = 40)
    kelvora_fit(blocks, runs = 2000000, seed = 1, verbose = FALSE)
  })
})

test_that("a long study is interrupted", {
  interrupted_session(function() {
    trials <- expand.grid(level = 1:6, rep = 1:20, condition = c("A", "B", "C", "D"))
    trials$response <- as.integer(trials$level + trials$rep %% 3 > 3)
    kelvora_study(trials, x = "level", correct = "response", by = "condition",
                  runs = 500000, seed = 1, verbose = FALSE)
  })
})
